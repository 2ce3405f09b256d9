/*
 * Opens a folder, then walks, counts, searches and fills it. The SetTo overloads narrow a ref to
 * an entry and an entry to a path, and the path overload does the opening: the node keeps one
 * descriptor while a duplicate feeds the readdir stream. The folder's path, device and inode are
 * remembered, the path for joining names and the numbers for recognising the folder again. Reading
 * needs a successful SetTo first; GetNextEntry then moves one position forward until Rewind.
 * create_directory works without an object.
 */
#include "platform/storage/Directory.h"

#include <cstring>
#include <unistd.h>

#include "platform/storage/Entry.h"
#include "platform/storage/File.h"
#include "platform/storage/PathUtils.h"

namespace {

bool is_dot_or_dot_dot(const char* name)
{
	return strcmp(name, ".") == 0 || strcmp(name, "..") == 0;
}

// The mode has to come from lstat: stat would follow a link, and the symlink branch could not be
// reached.
bool kind_matches(mode_t mode, int32 nodeFlags)
{
	if (S_ISDIR(mode))
		return (nodeFlags & B_DIRECTORY_NODE) != 0;
	if (S_ISLNK(mode))
		return (nodeFlags & B_SYMLINK_NODE) != 0;
	// Every other kind (plain files, FIFOs, devices, sockets) is a file to callers.
	return (nodeFlags & B_FILE_NODE) != 0;
}

} // namespace

BDirectory::BDirectory() = default;

BDirectory::BDirectory(const entry_ref* ref)
{
	(void)SetTo(ref); // the outcome is InitCheck's
}

BDirectory::BDirectory(const BEntry* entry)
{
	(void)SetTo(entry);
}

BDirectory::BDirectory(const char* path)
{
	(void)SetTo(path);
}

BDirectory::~BDirectory()
{
	BDirectory::Unset();
}

status_t BDirectory::SetTo(const entry_ref* ref)
{
	BEntry entry(ref);
	// A ref that does not resolve also drops the folder held so far, so the object does not go on
	// reading the old one.
	if (entry.InitCheck() != B_OK) {
		Unset();
		return fStatus = entry.InitCheck();
	}
	return SetTo(&entry);
}

status_t BDirectory::SetTo(const BEntry* entry)
{
	if (entry == nullptr || entry->InitCheck() != B_OK) {
		Unset();
		return fStatus = entry == nullptr ? B_BAD_VALUE : entry->InitCheck();
	}
	return SetTo(entry->PathString());
}

status_t BDirectory::SetTo(const char* path)
{
	Unset();
	if (path == nullptr || path[0] == '\0')
		return fStatus = B_BAD_VALUE;
	// O_DIRECTORY makes the open itself fail on anything that is not a folder.
	status_t status = OpenNode(path, O_RDONLY | O_DIRECTORY);
	if (status != B_OK)
		return status;

	struct stat st;
	// closedir closes the descriptor it was given, so the stream gets a duplicate and fFd stays
	// with the node.
	int readerFd = dup(fFd);
	if (readerFd < 0 || fstat(fFd, &st) != 0) {
		// errno is saved first because close and Unset may overwrite it.
		status = B_FROM_POSIX_ERROR(errno);
		if (readerFd >= 0)
			close(readerFd);
		Unset();
		return fStatus = status;
	}
	fDir = fdopendir(readerFd);
	if (fDir == nullptr) {
		status = B_FROM_POSIX_ERROR(errno);
		// The stream owns readerFd only once fdopendir has succeeded; until then it must be closed
		// by hand.
		close(readerFd);
		Unset();
		return fStatus = status;
	}
	// The reader's descriptor shares its position with fFd; start from the first entry.
	rewinddir(fDir);
	fDirPath = fNodePath;
	fDevice = st.st_dev;
	fInode = st.st_ino;
	return B_OK;
}

// Closes the stream, and with it the duplicated descriptor, before the base class resets the
// node's part. Repeated calls are harmless to the stream because fDir is nulled.
void BDirectory::Unset()
{
	if (fDir != nullptr)
		closedir(fDir);
	fDir = nullptr;
	fDirPath.clear();
	fDevice = 0;
	fInode = 0;
	BNode::Unset();
}

status_t BDirectory::GetEntry(BEntry* entry) const
{
	if (entry == nullptr)
		return B_BAD_VALUE;
	if (fStatus != B_OK) {
		entry->Unset();
		return fStatus;
	}
	return entry->SetTo(fDirPath.c_str());
}

// Delivers one entry per call, skipping the two dot names. At the end the entry is unset and
// B_ENTRY_NOT_FOUND returned, which is how a caller's loop tells the end from a read error.
status_t BDirectory::GetNextEntry(BEntry* entry, bool traverse)
{
	if (entry == nullptr)
		return B_BAD_VALUE;
	if (fStatus != B_OK) {
		entry->Unset();
		return fStatus;
	}
	for (;;) {
		// readdir returns null both at the end and on failure and leaves errno alone at the end,
		// so a stale errno would turn a normal end into an error.
		errno = 0;
		struct dirent* item = readdir(fDir);
		if (item == nullptr) {
			entry->Unset();
			return errno != 0 ? B_FROM_POSIX_ERROR(errno) : B_ENTRY_NOT_FOUND;
		}
		if (is_dot_or_dot_dot(item->d_name))
			continue;
		// A traversed link whose target is gone still counts as delivered: the entry reports
		// the failure itself, and the rest of the folder stays readable.
		int isLink = item->d_type == DT_UNKNOWN ? -1 : item->d_type == DT_LNK ? 1 : 0;
		(void)entry->SetToChild(fDirPath, item->d_name, isLink, traverse);
		return B_OK;
	}
}

status_t BDirectory::Rewind()
{
	if (fStatus != B_OK)
		return fStatus;
	rewinddir(fDir);
	return B_OK;
}

// Returns a status in place of the count when the folder is not set or cannot be opened, so
// callers must check for an error before using the number.
int32 BDirectory::CountEntries() const
{
	if (fStatus != B_OK)
		return fStatus;
	// A reader of its own, so that counting leaves this reader's position alone.
	DIR* dir = opendir(fDirPath.c_str());
	if (dir == nullptr)
		return B_FROM_POSIX_ERROR(errno);
	int32 count = 0;
	while (struct dirent* item = readdir(dir)) {
		if (!is_dot_or_dot_dot(item->d_name))
			count++;
	}
	closedir(dir);
	return count;
}

bool BDirectory::Contains(const BEntry* entry, int32 nodeFlags) const
{
	if (entry == nullptr || entry->InitCheck() != B_OK)
		return false;
	return Contains(entry->PathString(), nodeFlags);
}

// A relative path is taken from this folder, an absolute one as it stands. The entry must exist,
// and a link is judged as a link. The climb starts at the parent, so the folder does not contain
// itself.
bool BDirectory::Contains(const char* path, int32 nodeFlags) const
{
	if (fStatus != B_OK || path == nullptr || path[0] == '\0')
		return false;
	std::string absolute =
	    path[0] == '/' ? absolute_path_string(path) : join_path_string(fDirPath, path);
	struct stat st;
	if (lstat(absolute.c_str(), &st) != 0 || !kind_matches(st.st_mode, nodeFlags))
		return false;

	// Climb the entry's folders and compare each with this one by device and inode, so that a
	// folder reached under another spelling (through a link, say) still counts.
	std::string current = absolute;
	// For /a/b/c the loop compares /a/b, then /a, then /, and stops at the first match; reaching
	// the root without one means the entry lies elsewhere.
	while (current != "/") {
		std::string parent;
		std::string leaf;
		split_path_string(current, &parent, &leaf);
		struct stat parentStat;
		if (stat(parent.c_str(), &parentStat) != 0)
			return false;
		if (parentStat.st_dev == fDevice && parentStat.st_ino == fInode)
			return true;
		current = parent;
	}
	return false;
}

// With a null file the new file is opened through a local BFile, which closes it again on return.
status_t BDirectory::CreateFile(const char* path, BFile* file, bool failIfExists)
{
	if (path == nullptr || path[0] == '\0')
		return B_BAD_VALUE;
	if (fStatus != B_OK)
		return fStatus;
	// An existing file is either refused or emptied, depending on failIfExists; its old content is
	// not kept open for editing.
	uint32 mode = B_READ_WRITE | B_CREATE_FILE | (failIfExists ? B_FAIL_IF_EXISTS : B_ERASE_FILE);
	BFile local;
	BFile* target = file != nullptr ? file : &local;
	return target->SetTo(join_path_string(fDirPath, path).c_str(), mode);
}

// Makes a single level, so a missing parent is an error. An existing folder is an error too,
// unlike in create_directory.
status_t BDirectory::CreateDirectory(const char* path, BDirectory* dir)
{
	if (path == nullptr || path[0] == '\0')
		return B_BAD_VALUE;
	if (fStatus != B_OK)
		return fStatus;
	std::string target = join_path_string(fDirPath, path);
	if (mkdir(target.c_str(), 0755) != 0)
		return B_FROM_POSIX_ERROR(errno);
	if (dir == nullptr)
		return B_OK;
	return dir->SetTo(target.c_str());
}

// Folders made before a failure are left in place.
status_t create_directory(const char* path, mode_t mode)
{
	if (path == nullptr || path[0] == '\0')
		return B_BAD_VALUE;
	std::string absolute = absolute_path_string(path);
	if (absolute.size() >= size_t(B_PATH_NAME_LENGTH))
		return B_NAME_TOO_LONG;

	// Make each missing folder from the top down; an existing folder on the way is fine.
	size_t next = 1;
	// For /a/b, next starts at 1 and the slash at 2 gives /a; next becomes 3, no slash is left,
	// and the whole /a/b follows. Then next is 5, past the size of 4, and the loop ends.
	while (next <= absolute.size()) {
		size_t slash = absolute.find('/', next);
		if (slash == std::string::npos)
			slash = absolute.size();
		std::string prefix = absolute.substr(0, slash);
		next = slash + 1;
		// EEXIST may also mean a plain file is in the way, hence the type check. stat follows
		// links, so a link to a folder is accepted as a step.
		if (mkdir(prefix.c_str(), mode) == 0 || errno == EEXIST) {
			struct stat st;
			if (stat(prefix.c_str(), &st) != 0)
				return B_FROM_POSIX_ERROR(errno);
			if (!S_ISDIR(st.st_mode))
				return B_NOT_A_DIRECTORY;
			continue;
		}
		return B_FROM_POSIX_ERROR(errno);
	}
	return B_OK;
}
