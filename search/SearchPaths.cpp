#include "search/SearchPaths.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "search/ShellCommand.h"

namespace {

// Guards both strings below; the getters copy under it, so a later setter cannot change a path
// already handed out.
std::mutex sPathLock;
std::string sGrepPath = "/bin/grep";
std::string sShellPath = "/bin/sh";

// The holding folders' names: the prefix and mkdtemp's six characters.
const char kHolderPrefix[] = "rummixfinder-";
constexpr size_t kHolderSuffixLength = 6;
// How often a holding folder is made anew when another start removed it before it was locked.
constexpr int kHolderTries = 8;

// The holding folder of this process's search folders, and how many of those exist in it.
struct Holder {
	std::string path;
	pid_t owner = 0;
	dev_t device = 0;
	ino_t inode = 0;
	int searches = 0;
	// Open on the folder with an exclusive advisory lock (flock) while the folder exists: a new
	// start of the program finds the lock held and leaves the folder alone. The lock goes with
	// the process, however it ends.
	int lock = -1;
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

// Opens the folder at `path` without following a link and takes its lock without waiting.
// -1 when it is no folder, or its lock is held; else the descriptor that holds the lock.
int lock_folder(const std::string& path)
{
	int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
	if (fd < 0)
		return -1;
	if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
		close(fd);
		return -1;
	}
	return fd;
}

// The empty file that marks a holding folder whose owner locks it. A folder without it was
// made by an older version that took no lock: a new start cannot tell whether its owner lives,
// so it leaves it alone.
const char kOwnerMark[] = "locked-by-owner";

// Whether the open folder is a locking owner's holding folder: its mark, and nothing else but
// search folders ("search-XXXXXX"). A folder of another program that happens to have such a
// name is left alone.
bool is_marked_holder(int fd)
{
	int copy = dup(fd);
	if (copy < 0)
		return false;
	DIR* folder = fdopendir(copy);
	if (folder == nullptr) {
		close(copy);
		return false;
	}
	bool marked = false;
	bool only = true;
	while (const dirent* entry = readdir(folder)) {
		const char* name = entry->d_name;
		if (strcmp(name, kOwnerMark) == 0)
			marked = true;
		else if (strcmp(name, ".") != 0 && strcmp(name, "..") != 0 &&
		         strncmp(name, "search-", 7) != 0)
			only = false;
	}
	closedir(folder);
	return marked && only;
}

// Whether the folder at `path` is still the one open as `fd` (another start may have removed
// it between its making and its locking).
bool is_same_folder(int fd, const std::string& path, struct stat* st)
{
	struct stat named;
	return fstat(fd, st) == 0 && lstat(path.c_str(), &named) == 0 && named.st_dev == st->st_dev &&
	       named.st_ino == st->st_ino;
}

// Makes the holding folder unless there is one; sHolderLock is held.
status_t open_holder()
{
	if (!sHolder.path.empty())
		return B_OK;
	const std::string templ = temporary_base_folder() + "/" + kHolderPrefix + "XXXXXX";
	status_t status = B_ERROR;
	for (int attempt = 0; attempt < kHolderTries; attempt++) {
		std::string path;
		status = make_private_folder(templ, &path);
		if (status != B_OK)
			return status;
		// A start that takes the lock first thinks the folder abandoned and removes it: then
		// this one is given up and another made.
		int lock = lock_folder(path);
		struct stat st;
		int mark = lock >= 0 ? openat(lock, kOwnerMark,
		                              O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600)
		                     : -1;
		if (mark >= 0)
			close(mark);
		if (lock < 0 || mark < 0 || !is_same_folder(lock, path, &st)) {
			status = B_FROM_POSIX_ERROR(lock < 0 ? EWOULDBLOCK : ENOENT);
			if (lock >= 0)
				close(lock);
			continue;
		}
		static bool sExitHookSet = (atexit(end_searches_at_exit), true);
		(void)sExitHookSet;
		sHolder.path = path;
		sHolder.owner = getpid();
		sHolder.device = st.st_dev;
		sHolder.inode = st.st_ino;
		sHolder.lock = lock;
		return B_OK;
	}
	return status;
}

// Removes the holding folder once no search uses it; sHolderLock is held.
void close_holder_if_unused()
{
	if (sHolder.searches > 0 || sHolder.path.empty())
		return;
	(void)unlink((sHolder.path + "/" + kOwnerMark).c_str());
	(void)rmdir(sHolder.path.c_str()); // ignored: an empty folder left behind loses nothing
	if (sHolder.lock >= 0)
		close(sHolder.lock);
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

void remove_abandoned_holders()
{
	const std::string base = temporary_base_folder();
	DIR* folder = opendir(base.c_str());
	if (folder == nullptr)
		return;
	std::vector<std::string> abandoned;
	while (const dirent* entry = readdir(folder)) {
		const char* name = entry->d_name;
		if (strncmp(name, kHolderPrefix, sizeof(kHolderPrefix) - 1) != 0 ||
		    strlen(name) != sizeof(kHolderPrefix) - 1 + kHolderSuffixLength)
			continue;
		const std::string path = base + "/" + name;
		// Only folders of this user, themselves and not behind a link; another user's are
		// theirs to clean.
		struct stat st;
		if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid())
			continue;
		abandoned.push_back(path);
	}
	closedir(folder);

	for (const std::string& path : abandoned) {
		{
			std::lock_guard<std::mutex> lock(sHolderLock);
			if (path == sHolder.path)
				continue; // this process's own
		}
		// A living owner holds the lock. Held here during the removal, so that an owner that
		// made the folder a moment ago and locks it only now sees it gone and makes another.
		int lock = lock_folder(path);
		if (lock < 0)
			continue;
		struct stat st;
		if (is_same_folder(lock, path, &st) && st.st_uid == geteuid() && is_marked_holder(lock))
			remove_tree(path);
		close(lock);
	}
}

std::string temporary_holder()
{
	std::lock_guard<std::mutex> lock(sHolderLock);
	return sHolder.path;
}
