/*
 * Turns paths, refs and folder-relative names into one stored absolute path plus a status, and
 * answers questions about the entry from that path. The public SetTo overloads end in the path
 * version, which checks the parent folder and hands over to SetToChecked; SetToChild skips that
 * check for names a folder reader has just produced. Links are resolved once, while setting, so
 * later calls need not know whether the entry was traversed. No descriptor is held: each query
 * looks at the file system anew, and its answer can change between calls.
 */
#include "platform/storage/Entry.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "platform/storage/Directory.h"
#include "platform/storage/Path.h"
#include "platform/storage/PathUtils.h"

namespace {

// The folder that holds an entry must exist for the entry to be named at all; the entry itself
// may be missing (an entry that is about to be created).
status_t check_parent(const std::string& path)
{
	std::string parent;
	std::string leaf;
	split_path_string(path, &parent, &leaf);
	struct stat parentStat;
	if (stat(parent.c_str(), &parentStat) != 0)
		return B_FROM_POSIX_ERROR(errno);
	if (!S_ISDIR(parentStat.st_mode))
		return B_NOT_A_DIRECTORY;
	return B_OK;
}

// Resolves the whole chain of links at path into the canonical path of what it names.
status_t resolve_link(const std::string& path, std::string* target)
{
	// With a null buffer realpath allocates the result, which must be released with free.
	char* resolved = realpath(path.c_str(), nullptr);
	if (resolved == nullptr) {
		// A loop of links gets its own status instead of the general errno conversion.
		if (errno == ELOOP)
			return B_LINK_LIMIT;
		return B_FROM_POSIX_ERROR(errno);
	}
	*target = resolved;
	free(resolved);
	return B_OK;
}

} // namespace

BEntry::BEntry() : fStatus(B_NO_INIT)
{
}

BEntry::BEntry(const char* path, bool traverse) : fStatus(B_NO_INIT)
{
	(void)SetTo(path, traverse); // the outcome is InitCheck's
}

BEntry::BEntry(const entry_ref* ref, bool traverse) : fStatus(B_NO_INIT)
{
	(void)SetTo(ref, traverse);
}

BEntry::BEntry(const BDirectory* dir, const char* path, bool traverse) : fStatus(B_NO_INIT)
{
	(void)SetTo(dir, path, traverse);
}

BEntry::BEntry(const BEntry& other) = default;
BEntry& BEntry::operator=(const BEntry& other) = default;
BEntry::~BEntry() = default;

// Succeeds for a name that does not exist yet, provided its parent is a folder.
status_t BEntry::SetTo(const char* path, bool traverse)
{
	Unset();
	if (path == nullptr || path[0] == '\0')
		return fStatus = B_BAD_VALUE;
	std::string absolute = absolute_path_string(path);
	status_t status = check_parent(absolute);
	if (status != B_OK)
		return fStatus = status;

	return SetToChecked(absolute, -1, traverse);
}

status_t BEntry::SetToChild(const std::string& folder, const char* name, int isLink, bool traverse)
{
	Unset();
	// The root already ends in a slash; joining it like other folders would give //name.
	std::string path = folder == "/" ? "/" + std::string(name) : folder + "/" + name;
	return SetToChecked(path, isLink, traverse);
}

// isLink is 1 for a link, 0 for anything else and -1 when nobody has looked, which costs an lstat
// here. Callers unset the entry first, so a link that fails to resolve leaves the path empty
// beside the error.
status_t BEntry::SetToChecked(const std::string& absolute, int isLink, bool traverse)
{
	if (traverse && isLink != 0) {
		struct stat linkStat;
		// A missing entry makes lstat fail, which yields 0: it is kept under its own path and not
		// reported as an error.
		if (isLink < 0)
			isLink = lstat(absolute.c_str(), &linkStat) == 0 && S_ISLNK(linkStat.st_mode);
		if (isLink > 0) {
			std::string target;
			status_t status = resolve_link(absolute, &target);
			if (status != B_OK)
				return fStatus = status;
			fPath = target;
			return fStatus = B_OK;
		}
	}
	// Only a link in the last position is replaced by its target; otherwise the path is stored
	// exactly as passed in.
	fPath = absolute;
	return fStatus = B_OK;
}

status_t BEntry::SetTo(const entry_ref* ref, bool traverse)
{
	Unset();
	// Refuses a default ref, which has no name, and a ref without a folder path, whose first
	// character is the terminator.
	if (ref == nullptr || ref->name == nullptr || ref->directory_path()[0] != '/')
		return fStatus = B_BAD_VALUE;
	if (strcmp(ref->name, ".") != 0 && !is_valid_leaf_name(ref->name))
		return fStatus = B_BAD_VALUE;

	// The folder path only locates; the device and inode say whether it is still the same folder.
	struct stat dirStat;
	if (stat(ref->directory_path(), &dirStat) != 0)
		return fStatus = B_FROM_POSIX_ERROR(errno);
	// Another folder may have taken over the path since the ref was made; its entry of the same
	// name is not the one meant.
	if (dirStat.st_dev != ref->device || dirStat.st_ino != ref->directory)
		return fStatus = B_ENTRY_NOT_FOUND;
	return SetTo(join_path_string(ref->directory_path(), ref->name).c_str(), traverse);
}

// An empty or null path means the folder itself. An unusable folder gives B_BAD_VALUE whatever its
// own status says.
status_t BEntry::SetTo(const BDirectory* dir, const char* path, bool traverse)
{
	if (dir == nullptr || dir->InitCheck() != B_OK) {
		Unset();
		return fStatus = B_BAD_VALUE;
	}
	if (path == nullptr || path[0] == '\0')
		return SetTo(dir->PathString(), traverse);
	return SetTo(join_path_string(dir->PathString(), path).c_str(), traverse);
}

void BEntry::Unset()
{
	fPath.clear();
	fStatus = B_NO_INIT;
}

status_t BEntry::InitCheck() const
{
	return fStatus;
}

// An untraversed link exists even when its target is gone, because GetStat looks at the link
// itself.
bool BEntry::Exists() const
{
	struct stat st;
	return GetStat(&st) == B_OK;
}

// True for regular files only, which is narrower than B_FILE_NODE in BDirectory::Contains, where
// devices and sockets count as files.
bool BEntry::IsFile() const
{
	struct stat st;
	return GetStat(&st) == B_OK && S_ISREG(st.st_mode);
}

bool BEntry::IsDirectory() const
{
	struct stat st;
	return GetStat(&st) == B_OK && S_ISDIR(st.st_mode);
}

bool BEntry::IsSymLink() const
{
	struct stat st;
	return GetStat(&st) == B_OK && S_ISLNK(st.st_mode);
}

// Works for an entry that does not exist yet, since only the parent is examined. The ref is
// untouched until that stat has succeeded.
status_t BEntry::GetRef(entry_ref* ref) const
{
	if (ref == nullptr)
		return B_BAD_VALUE;
	if (fStatus != B_OK)
		return fStatus;
	std::string parent;
	std::string leaf;
	split_path_string(fPath, &parent, &leaf);
	struct stat parentStat;
	if (stat(parent.c_str(), &parentStat) != 0)
		return B_FROM_POSIX_ERROR(errno);
	ref->device = parentStat.st_dev;
	ref->directory = parentStat.st_ino;
	ref->set_directory_path(parent.c_str());
	return ref->set_name(leaf.c_str());
}

status_t BEntry::GetPath(BPath* path) const
{
	if (path == nullptr)
		return B_BAD_VALUE;
	if (fStatus != B_OK) {
		path->Unset();
		return fStatus;
	}
	return path->SetTo(fPath.c_str());
}

// The buffer must hold B_FILE_NAME_LENGTH bytes, terminator included. It becomes an empty string
// first, so it is readable after an error as well.
status_t BEntry::GetName(char* buffer) const
{
	if (buffer == nullptr)
		return B_BAD_VALUE;
	buffer[0] = '\0';
	if (fStatus != B_OK)
		return fStatus;
	std::string parent;
	std::string leaf;
	split_path_string(fPath, &parent, &leaf);
	if (fPath == "/")
		leaf = "/";
	if (leaf.size() >= size_t(B_FILE_NAME_LENGTH))
		return B_NAME_TOO_LONG;
	memcpy(buffer, leaf.c_str(), leaf.size() + 1);
	return B_OK;
}

// The root has no parent and gives B_ENTRY_NOT_FOUND. Passing the entry itself is fine, because
// the parent's path is copied out before SetTo clears fPath.
status_t BEntry::GetParent(BEntry* entry) const
{
	if (entry == nullptr)
		return B_BAD_VALUE;
	if (fStatus != B_OK)
		return fStatus;
	if (fPath == "/")
		return B_ENTRY_NOT_FOUND;
	std::string parent;
	std::string leaf;
	split_path_string(fPath, &parent, &leaf);
	return entry->SetTo(parent.c_str());
}

status_t BEntry::GetParent(BDirectory* dir) const
{
	if (dir == nullptr)
		return B_BAD_VALUE;
	BEntry parent;
	status_t status = GetParent(&parent);
	if (status != B_OK)
		return status;
	return dir->SetTo(&parent);
}

status_t BEntry::GetStat(struct stat* st) const
{
	if (st == nullptr)
		return B_BAD_VALUE;
	if (fStatus != B_OK)
		return fStatus;
	// A traversed entry already holds its target's path, so lstat answers for the target.
	if (lstat(fPath.c_str(), st) != 0)
		return B_FROM_POSIX_ERROR(errno);
	return B_OK;
}

// Removes a link and not its target, unless the entry was set traversed, when fPath already is the
// target. A folder must be empty for rmdir. The entry keeps its path and status afterwards.
status_t BEntry::Remove()
{
	if (fStatus != B_OK)
		return fStatus;
	struct stat st;
	if (lstat(fPath.c_str(), &st) != 0)
		return B_FROM_POSIX_ERROR(errno);
	int result = S_ISDIR(st.st_mode) ? rmdir(fPath.c_str()) : unlink(fPath.c_str());
	if (result != 0)
		return B_FROM_POSIX_ERROR(errno);
	return B_OK;
}

const char* BEntry::PathString() const
{
	return fPath.c_str();
}

// Entries that are not initialised equal each other whatever their errors. Otherwise the path text
// decides, so one file reached by two spellings compares unequal.
bool BEntry::operator==(const BEntry& other) const
{
	if (fStatus != B_OK || other.fStatus != B_OK)
		return fStatus != B_OK && other.fStatus != B_OK;
	return fPath == other.fPath;
}
