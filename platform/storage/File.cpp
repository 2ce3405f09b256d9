/*
 * Opens a file and passes reads, writes, seeks and size changes on to the descriptor kept by the
 * node. The SetTo overloads narrow a ref to an entry and an entry to a path, where the mode is
 * checked and the file opened. Sequential calls share the descriptor's position, while ReadAt and
 * WriteAt take their own. The stream calls return the object's status when no file is open, so a
 * count and an error come back through the same value.
 */
#include "platform/storage/File.h"

#include <unistd.h>

#include "platform/storage/Entry.h"

namespace {

// A mode with a bit outside this mask is refused by SetTo before anything is opened.
constexpr uint32 kKnownModes =
    O_ACCMODE | B_FAIL_IF_EXISTS | B_CREATE_FILE | B_ERASE_FILE | B_OPEN_AT_END;

} // namespace

BFile::BFile() = default;

BFile::BFile(const entry_ref* ref, uint32 openMode)
{
	(void)SetTo(ref, openMode); // the outcome is InitCheck's
}

BFile::BFile(const BEntry* entry, uint32 openMode)
{
	(void)SetTo(entry, openMode);
}

BFile::BFile(const char* path, uint32 openMode)
{
	(void)SetTo(path, openMode);
}

BFile::~BFile()
{
	// Named with its class because a virtual call in a destructor would not reach a further
	// derived class anyway.
	BFile::Unset();
}

status_t BFile::SetTo(const entry_ref* ref, uint32 openMode)
{
	BEntry entry(ref);
	if (entry.InitCheck() != B_OK) {
		Unset();
		return fStatus = entry.InitCheck();
	}
	return SetTo(&entry, openMode);
}

status_t BFile::SetTo(const BEntry* entry, uint32 openMode)
{
	if (entry == nullptr || entry->InitCheck() != B_OK) {
		Unset();
		return fStatus = entry == nullptr ? B_BAD_VALUE : entry->InitCheck();
	}
	return SetTo(entry->PathString(), openMode);
}

// The previous file is closed first, so a failed call does not leave it open.
status_t BFile::SetTo(const char* path, uint32 openMode)
{
	Unset();
	if (path == nullptr || path[0] == '\0' || (openMode & ~kKnownModes) != 0)
		return fStatus = B_BAD_VALUE;
	// B_FAIL_IF_EXISTS only means something together with creation.
	if ((openMode & B_FAIL_IF_EXISTS) != 0 && (openMode & B_CREATE_FILE) == 0)
		openMode &= ~uint32(B_FAIL_IF_EXISTS);
	status_t status = OpenNode(path, int(openMode));
	if (status != B_OK)
		return status;
	struct stat st;
	// Opening a folder read-only succeeds on Linux, so folders have to be turned away after the
	// open.
	if (fstat(fFd, &st) != 0 || S_ISDIR(st.st_mode)) {
		status = S_ISDIR(st.st_mode) ? B_IS_A_DIRECTORY : B_FROM_POSIX_ERROR(errno);
		Unset();
		return fStatus = status;
	}
	// Recorded last, so a failed open leaves the mode at 0.
	fMode = openMode;
	return B_OK;
}

void BFile::Unset()
{
	BNode::Unset();
	fMode = 0;
}

// Read-only access is the value 0, the same as a cleared fMode, so the status check is what makes
// an unset file unreadable.
bool BFile::IsReadable() const
{
	uint32 access = fMode & O_ACCMODE;
	return fStatus == B_OK && (access == B_READ_ONLY || access == B_READ_WRITE);
}

bool BFile::IsWritable() const
{
	uint32 access = fMode & O_ACCMODE;
	return fStatus == B_OK && (access == B_WRITE_ONLY || access == B_READ_WRITE);
}

// A signal that interrupts the call before any data arrives leads to a retry. The result may be
// less than size, and 0 means the end of the file.
ssize_t BFile::Read(void* buffer, size_t size)
{
	if (fStatus != B_OK)
		return fStatus;
	ssize_t got;
	do
		got = read(fFd, buffer, size);
	while (got < 0 && errno == EINTR);
	return got < 0 ? B_FROM_POSIX_ERROR(errno) : got;
}

// May write less than size, for instance on a nearly full disk; the caller has to send the rest.
ssize_t BFile::Write(const void* buffer, size_t size)
{
	if (fStatus != B_OK)
		return fStatus;
	ssize_t put;
	do
		put = write(fFd, buffer, size);
	while (put < 0 && errno == EINTR);
	return put < 0 ? B_FROM_POSIX_ERROR(errno) : put;
}

// pread leaves the position used by Read and Write where it was.
ssize_t BFile::ReadAt(off_t position, void* buffer, size_t size)
{
	if (fStatus != B_OK)
		return fStatus;
	if (position < 0)
		return B_BAD_VALUE;
	ssize_t got;
	do
		got = pread(fFd, buffer, size, position);
	while (got < 0 && errno == EINTR);
	return got < 0 ? B_FROM_POSIX_ERROR(errno) : got;
}

ssize_t BFile::WriteAt(off_t position, const void* buffer, size_t size)
{
	if (fStatus != B_OK)
		return fStatus;
	if (position < 0)
		return B_BAD_VALUE;
	ssize_t put;
	do
		put = pwrite(fFd, buffer, size, position);
	while (put < 0 && errno == EINTR);
	return put < 0 ? B_FROM_POSIX_ERROR(errno) : put;
}

// A position past the end is accepted; the file grows only when something is written there.
off_t BFile::Seek(off_t position, uint32 whence)
{
	if (fStatus != B_OK)
		return fStatus;
	if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END)
		return B_BAD_VALUE;
	off_t result = lseek(fFd, position, int(whence));
	return result < 0 ? B_FROM_POSIX_ERROR(errno) : result;
}

off_t BFile::Position() const
{
	if (fStatus != B_OK)
		return fStatus;
	// Moving by 0 from the current place reports the position without changing it.
	off_t result = lseek(fFd, 0, SEEK_CUR);
	return result < 0 ? B_FROM_POSIX_ERROR(errno) : result;
}

// Growing fills the new part with zeros. The position stays put, so after shrinking it can lie
// past the end.
status_t BFile::SetSize(off_t size)
{
	if (fStatus != B_OK)
		return fStatus;
	if (size < 0)
		return B_BAD_VALUE;
	if (ftruncate(fFd, size) != 0)
		return B_FROM_POSIX_ERROR(errno);
	return B_OK;
}

status_t BFile::GetSize(off_t* size) const
{
	if (size == nullptr)
		return B_BAD_VALUE;
	if (fStatus != B_OK)
		return fStatus;
	struct stat st;
	if (fstat(fFd, &st) != 0)
		return B_FROM_POSIX_ERROR(errno);
	*size = st.st_size;
	return B_OK;
}
