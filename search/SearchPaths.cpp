/*
 * Keeps the paths of grep and the shell behind one mutex, and chooses, makes and removes the
 * folder a search writes in. A base folder is picked from the environment first, then mkdtemp
 * makes a fresh one inside it. The caller empties that folder before handing it back for removal.
 */
#include "search/SearchPaths.h"

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Guards both strings below; the getters copy under it, so a later setter cannot change a path
// already handed out.
std::mutex sPathLock;
std::string sGrepPath = "/bin/grep";
std::string sShellPath = "/bin/sh";

// A folder that only we can enter: a real folder (not a link), ours, without group or other
// permissions. Anything else could let another user see or redirect our files.
bool is_private_folder(const std::string& path)
{
	struct stat st;
	if (lstat(path.c_str(), &st) != 0)
		return false;
	// For mode 0750 the mask leaves 050, so the folder is refused; 0700 leaves 0.
	return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

bool runtime_folder(std::string* folder)
{
	const char* runtime = getenv("XDG_RUNTIME_DIR");
	if (runtime == nullptr || runtime[0] != '/')
		return false;
	std::string path = std::string(runtime) + "/rummixfinder";
	// EEXIST is usual after the first run, but says nothing about what stands there, so the check
	// below decides.
	if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
		return false;
	if (!is_private_folder(path))
		return false;
	*folder = path;
	return true;
}

std::string system_temp_folder()
{
	const char* tmp = getenv("TMPDIR");
	if (tmp != nullptr && tmp[0] == '/')
		return tmp;
	return "/tmp";
}

} // namespace

std::string grep_path()
{
	std::lock_guard<std::mutex> lock(sPathLock);
	return sGrepPath;
}

void set_grep_path_for_testing(const char* path)
{
	std::lock_guard<std::mutex> lock(sPathLock);
	sGrepPath = path != nullptr ? path : "/bin/grep";
}

std::string shell_path()
{
	std::lock_guard<std::mutex> lock(sPathLock);
	return sShellPath;
}

void set_shell_path_for_testing(const char* path)
{
	std::lock_guard<std::mutex> lock(sPathLock);
	sShellPath = path != nullptr ? path : "/bin/sh";
}

std::string temporary_base_folder()
{
	std::string folder;
	if (runtime_folder(&folder))
		return folder;
	return system_temp_folder();
}

status_t make_search_folder(std::string* folder)
{
	if (folder == nullptr)
		return B_BAD_VALUE;
	std::string base = temporary_base_folder();
	std::string templ = base + "/rummixfinder-XXXXXX";
	// mkdtemp overwrites the X's in place, so it needs a writable, terminated copy.
	std::vector<char> buffer(templ.begin(), templ.end());
	buffer.push_back('\0');
	if (mkdtemp(buffer.data()) == nullptr)
		return B_FROM_POSIX_ERROR(errno);
	*folder = buffer.data();
	return B_OK;
}

void remove_search_folder(const std::string& folder)
{
	// The path is still empty when make_search_folder failed.
	if (folder.empty())
		return;
	(void)rmdir(folder.c_str()); // ignored: nothing is lost if it stays
}
