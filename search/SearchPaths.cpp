#include "search/SearchPaths.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ftw.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "search/ShellCommand.h"

namespace {

std::mutex sPathLock;
std::string sGrepPath = "/bin/grep";
std::string sShellPath = "/bin/sh";

// The holding folder of this process's search folders, and how many of those exist in it.
struct Holder {
	std::string path;
	pid_t owner = 0;
	dev_t device = 0;
	ino_t inode = 0;
	int searches = 0;
};

std::mutex sHolderLock;
Holder sHolder;

// Makes a folder from a template ending in XXXXXX with mkdtemp (mode 0700).
status_t make_private_folder(const std::string& templ, std::string* folder)
{
	std::vector<char> buffer(templ.begin(), templ.end());
	buffer.push_back('\0');
	if (mkdtemp(buffer.data()) == nullptr)
		return B_FROM_POSIX_ERROR(errno);
	*folder = buffer.data();
	return B_OK;
}

int remove_one(const char* path, const struct stat*, int, struct FTW*)
{
	(void)remove(path); // ignored: the rest is still removed
	return 0;
}

// The folder is private and holds only our files; links in it are removed, not followed.
void remove_tree(const std::string& folder)
{
	(void)nftw(folder.c_str(), remove_one, 8, FTW_DEPTH | FTW_PHYS);
}

// A program that ends while searches still run (exit without closing its windows) leaves no
// grep and no temporary file behind. Normally the holding folder is gone by then.
void end_searches_at_exit()
{
	ShellCommand::KillAll();
	std::unique_lock<std::mutex> lock(sHolderLock, std::try_to_lock);
	// A child made by fork that exits must not remove its parent's folder.
	if (lock.owns_lock() && !sHolder.path.empty() && sHolder.owner == getpid())
		remove_tree(sHolder.path);
}

// Makes the holding folder unless there is one; sHolderLock is held.
status_t open_holder()
{
	if (!sHolder.path.empty())
		return B_OK;
	std::string path;
	status_t status = make_private_folder(temporary_base_folder() + "/rummixfinder-XXXXXX", &path);
	if (status != B_OK)
		return status;
	struct stat st;
	if (lstat(path.c_str(), &st) != 0) {
		status = B_FROM_POSIX_ERROR(errno);
		(void)rmdir(path.c_str());
		return status;
	}
	static bool sExitHookSet = (atexit(end_searches_at_exit), true);
	(void)sExitHookSet;
	sHolder.path = path;
	sHolder.owner = getpid();
	sHolder.device = st.st_dev;
	sHolder.inode = st.st_ino;
	return B_OK;
}

// Removes the holding folder once no search uses it; sHolderLock is held.
void close_holder_if_unused()
{
	if (sHolder.searches > 0 || sHolder.path.empty())
		return;
	(void)rmdir(sHolder.path.c_str()); // ignored: an empty folder left behind loses nothing
	sHolder = Holder();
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
	const char* tmp = getenv("TMPDIR");
	if (tmp != nullptr && tmp[0] == '/')
		return tmp;
	return "/var/tmp";
}

status_t make_search_folder(std::string* folder)
{
	if (folder == nullptr)
		return B_BAD_VALUE;
	std::lock_guard<std::mutex> lock(sHolderLock);
	status_t status = open_holder();
	if (status != B_OK)
		return status;
	status = make_private_folder(sHolder.path + "/search-XXXXXX", folder);
	if (status != B_OK) {
		close_holder_if_unused();
		return status;
	}
	sHolder.searches++;
	return B_OK;
}

void remove_search_folder(const std::string& folder)
{
	if (folder.empty())
		return;
	remove_tree(folder);
	std::lock_guard<std::mutex> lock(sHolderLock);
	if (sHolder.searches > 0 && folder.compare(0, sHolder.path.size() + 1, sHolder.path + "/") == 0)
		sHolder.searches--;
	close_holder_if_unused();
}

bool is_temporary_holder(dev_t device, ino_t inode)
{
	std::lock_guard<std::mutex> lock(sHolderLock);
	return !sHolder.path.empty() && sHolder.device == device && sHolder.inode == inode;
}

std::string temporary_holder()
{
	std::lock_guard<std::mutex> lock(sHolderLock);
	return sHolder.path;
}
