/*
 * Holds the value behaviour of a ref and builds one from a path. The name is a heap string owned
 * by the ref, and set_name is where it gets replaced, so the constructors null it before calling.
 * get_ref_for_path fills a ref by examining the entry and then its parent.
 */
#include "platform/storage/EntryRef.h"

#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#include "platform/storage/PathUtils.h"
#include "platform/storage/StorageDefs.h"

entry_ref::entry_ref() : device(-1), directory(0), name(nullptr)
{
}

entry_ref::entry_ref(dev_t device_, ino_t directory_, const char* name_)
    : device(device_), directory(directory_), name(nullptr)
{
	(void)set_name(name_); // a null name leaves the ref without one, as requested
}

entry_ref::entry_ref(const entry_ref& other)
    : device(other.device), directory(other.directory), name(nullptr),
      fDirectoryPath(other.fDirectoryPath)
{
	(void)set_name(other.name);
}

entry_ref& entry_ref::operator=(const entry_ref& other)
{
	if (this == &other)
		return *this;
	device = other.device;
	directory = other.directory;
	fDirectoryPath = other.fDirectoryPath;
	(void)set_name(other.name);
	return *this;
}

entry_ref::~entry_ref()
{
	free(name);
}

status_t entry_ref::set_name(const char* newName)
{
	// The copy is made before the old name is freed: newName may point into the old name, and a
	// failed allocation then leaves that name intact.
	char* copy = nullptr;
	if (newName != nullptr) {
		copy = strdup(newName);
		if (copy == nullptr)
			return B_NO_MEMORY;
	}
	free(name);
	name = copy;
	return B_OK;
}

// The folder path is left out, since one folder can have several paths. Two refs without a name
// match if device and directory do.
bool entry_ref::operator==(const entry_ref& other) const
{
	if (device != other.device || directory != other.directory)
		return false;
	if (name == nullptr || other.name == nullptr)
		return name == other.name;
	return strcmp(name, other.name) == 0;
}

// Unlike BEntry::GetRef, this demands that the entry itself exists; a broken link passes, as lstat
// does not follow it.
status_t get_ref_for_path(const char* path, entry_ref* ref)
{
	if (path == nullptr || path[0] == '\0' || ref == nullptr)
		return B_BAD_VALUE;
	std::string absolute = absolute_path_string(path);
	if (absolute.size() >= size_t(B_PATH_NAME_LENGTH))
		return B_NAME_TOO_LONG;

	struct stat entryStat;
	if (lstat(absolute.c_str(), &entryStat) != 0)
		return B_FROM_POSIX_ERROR(errno);

	std::string parent;
	std::string leaf;
	split_path_string(absolute, &parent, &leaf);
	struct stat parentStat;
	if (stat(parent.c_str(), &parentStat) != 0)
		return B_FROM_POSIX_ERROR(errno);

	// Nothing is written to the ref until both lookups have succeeded.
	ref->device = parentStat.st_dev;
	ref->directory = parentStat.st_ino;
	ref->set_directory_path(parent.c_str());
	return ref->set_name(leaf.c_str());
}
