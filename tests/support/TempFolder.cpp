#include "TempFolder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string temporary_base()
{
	// A test may point TMPDIR at a folder of its own that is gone by now.
	const char* base = getenv("TMPDIR");
	struct stat status;
	if (base != nullptr && base[0] == '/' && stat(base, &status) == 0 && S_ISDIR(status.st_mode))
		return base;
	return "/tmp";
}

// Removes path and, for a folder, what is in it. A test may have left folders without rights
// for their owner: those get them back first, so that nothing stays behind.
void remove_tree(const std::string& path)
{
	struct stat status;
	if (lstat(path.c_str(), &status) != 0)
		return;
	if (S_ISDIR(status.st_mode)) {
		chmod(path.c_str(), (status.st_mode & 07777) | S_IRWXU);
		if (DIR* folder = opendir(path.c_str())) {
			while (dirent* entry = readdir(folder)) {
				if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
					remove_tree(path + "/" + entry->d_name);
			}
			closedir(folder);
		}
		rmdir(path.c_str());
	} else {
		unlink(path.c_str());
	}
}

} // namespace

TempFolder::~TempFolder()
{
	Remove();
}

bool TempFolder::Make(const std::string& prefix)
{
	Remove();
	std::string pattern = temporary_base() + "/" + prefix + "-XXXXXX";
	if (mkdtemp(pattern.data()) == nullptr) {
		fError = "mkdtemp " + pattern + ": " + strerror(errno);
		return false;
	}
	fError.clear();
	fPath = pattern;
	return true;
}

void TempFolder::Remove()
{
	if (fPath.empty())
		return;
	remove_tree(fPath);
	fPath.clear();
}

bool read_whole_file(const std::string& path, std::string* content)
{
	content->clear();
	int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		return false;
	char buffer[4096];
	ssize_t got;
	while ((got = read(fd, buffer, sizeof(buffer))) > 0)
		content->append(buffer, size_t(got));
	close(fd);
	return got == 0;
}
