/*
 * Opens a file-system node and reads, writes, lists and removes its attributes, with locking and
 * syncing on the same descriptor. The SetTo forms for a ref and an entry reduce to a path, and
 * OpenNode then fills the descriptor, path and status that the other methods check first. The
 * public attribute methods check names and handle the type code, while the raw methods below them
 * choose between extended attributes and AttributeStore. Once the file system refuses extended
 * attributes, the node stays with the store until Unset.
 */
#include "platform/storage/Node.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <sys/file.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "platform/storage/AttributeStore.h"
#include "platform/storage/Entry.h"
#include "platform/storage/PathUtils.h"
#include "platform/support/TypeConstants.h"

namespace {

// Atomic because nodes on different threads may read it while a test changes it.
std::atomic<bool> sForceAttributeStore{false};

const char kUserPrefix[] = "user.";
constexpr size_t kUserPrefixLength = sizeof(kUserPrefix) - 1;
constexpr size_t kTypeCodeSize = 4;

bool refuses_xattrs(int error)
{
	return error == ENOTSUP || error == EOPNOTSUPP;
}

// The name has to fit two limits: the BNode one, with room for a terminator, and the kernel's,
// which counts the 5 characters of "user." as well.
status_t check_attr_name(const char* name)
{
	if (name == nullptr || name[0] == '\0')
		return B_BAD_VALUE;
	if (strlen(name) >= size_t(B_ATTR_NAME_LENGTH) ||
	    strlen(name) + kUserPrefixLength > XATTR_NAME_MAX)
		return B_NAME_TOO_LONG;
	return B_OK;
}

// Shifting out the low byte first gives the same layout on any processor: type 0x41424344 is
// stored as 44 43 42 41, and the data follows.
std::string typed_value(type_code type, const void* data, size_t length)
{
	std::string value;
	for (size_t i = 0; i < kTypeCodeSize; i++)
		value.push_back(char((type >> (8 * i)) & 0xff));
	value.append(static_cast<const char*>(data), length);
	return value;
}

// The caller must have checked that value holds at least kTypeCodeSize bytes. The uint8 cast keeps
// bytes from 0x80 up from being sign-extended over the higher bits.
type_code value_type(const std::string& value)
{
	type_code type = 0;
	for (size_t i = 0; i < kTypeCodeSize; i++)
		type |= type_code(uint8(value[i])) << (8 * i);
	return type;
}

} // namespace

void set_attribute_fallback_for_testing(bool always)
{
	sForceAttributeStore = always;
}

BNode::BNode() : fStatus(B_NO_INIT)
{
}

BNode::BNode(const entry_ref* ref) : fStatus(B_NO_INIT)
{
	(void)SetTo(ref); // the outcome is InitCheck's
}

BNode::BNode(const BEntry* entry) : fStatus(B_NO_INIT)
{
	(void)SetTo(entry);
}

BNode::BNode(const char* path) : fStatus(B_NO_INIT)
{
	(void)SetTo(path);
}

BNode::~BNode()
{
	// Named with its class because virtual dispatch no longer reaches a derived override at this
	// point; a derived class has to release its own state in its own destructor.
	BNode::Unset();
}

status_t BNode::SetTo(const entry_ref* ref)
{
	BEntry entry(ref);
	if (entry.InitCheck() != B_OK) {
		Unset();
		return fStatus = entry.InitCheck();
	}
	return SetTo(&entry);
}

status_t BNode::SetTo(const BEntry* entry)
{
	if (entry == nullptr || entry->InitCheck() != B_OK) {
		Unset();
		return fStatus = entry == nullptr ? B_BAD_VALUE : entry->InitCheck();
	}
	return SetTo(entry->PathString());
}

status_t BNode::SetTo(const char* path)
{
	if (path == nullptr || path[0] == '\0') {
		Unset();
		return fStatus = B_BAD_VALUE;
	}
	return OpenNode(path, -1);
}

// A negative openFlags opens the node for attributes and status only; zero or more are open()
// flags for data access. The old node is released first, so a failed call leaves the object closed
// with the error in fStatus.
status_t BNode::OpenNode(const char* path, int openFlags)
{
	Unset();
	std::string absolute = absolute_path_string(path);
	int fd = -1;
	bool pathOnly = false;
	if (openFlags >= 0) {
		// Opening for data. O_NONBLOCK keeps a FIFO from stalling the open; it is cleared after.
		fd = open(absolute.c_str(), openFlags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
		if (fd >= 0) {
			int flags = fcntl(fd, F_GETFL);
			if (flags >= 0)
				(void)fcntl(fd, F_SETFL, flags & ~O_NONBLOCK); // best effort
		}
	} else {
		// Opening the node only: read access where it is a plain file or a folder, else a
		// descriptor that only names it, so that devices and FIFOs are never opened for data.
		struct stat st;
		// stat follows symbolic links, so a link is judged by its target, and a link whose target
		// is missing fails here.
		if (stat(absolute.c_str(), &st) != 0)
			return fStatus = B_FROM_POSIX_ERROR(errno);
		if (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))
			fd = open(absolute.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
		// Also reached when a plain file or folder could not be opened for reading, for instance
		// for lack of permission. O_PATH needs no read access to the file itself, so its
		// attributes can still be tried by path.
		if (fd < 0) {
			fd = open(absolute.c_str(), O_PATH | O_CLOEXEC);
			pathOnly = true;
		}
	}
	if (fd < 0)
		return fStatus = B_FROM_POSIX_ERROR(errno);
	fFd = fd;
	fPathOnly = pathOnly;
	fNodePath = absolute;
	return fStatus = B_OK;
}

void BNode::Unset()
{
	if (fFd >= 0)
		close(fFd); // closing releases the lock as well
	fFd = -1;
	fNodePath.clear();
	fStatus = B_NO_INIT;
	fLocked = false;
	fAttrCookie = 0;
	fPathOnly = false;
	fNoXattrs = false;
}

status_t BNode::InitCheck() const
{
	return fStatus;
}

status_t BNode::GetStat(struct stat* st) const
{
	if (st == nullptr)
		return B_BAD_VALUE;
	if (fStatus != B_OK)
		return fStatus;
	if (fstat(fFd, st) != 0)
		return B_FROM_POSIX_ERROR(errno);
	return B_OK;
}

status_t BNode::Lock()
{
	if (fStatus != B_OK)
		return fStatus;
	// flock succeeds again on a descriptor that already holds the lock, so only this flag makes a
	// second Lock on the same object fail.
	if (fLocked)
		return B_BUSY;
	// The kernel refuses flock on an O_PATH descriptor; testing first gives a clear status instead
	// of a bad-descriptor error.
	if (fPathOnly)
		return B_NOT_ALLOWED;
	while (flock(fFd, LOCK_EX | LOCK_NB) != 0) {
		if (errno == EINTR)
			continue;
		return errno == EWOULDBLOCK ? B_BUSY : B_FROM_POSIX_ERROR(errno);
	}
	fLocked = true;
	return B_OK;
}

status_t BNode::Unlock()
{
	if (fStatus != B_OK)
		return fStatus;
	if (!fLocked)
		return B_BAD_VALUE;
	if (flock(fFd, LOCK_UN) != 0)
		return B_FROM_POSIX_ERROR(errno);
	fLocked = false;
	return B_OK;
}

status_t BNode::Sync()
{
	if (fStatus != B_OK)
		return fStatus;
	if (fPathOnly)
		return B_NOT_ALLOWED;
	if (fsync(fFd) != 0)
		return B_FROM_POSIX_ERROR(errno);
	return B_OK;
}

bool BNode::UseStore() const
{
	return fNoXattrs || sForceAttributeStore;
}

// Fetches the whole stored value, type code included, by asking for its size and then reading that
// many bytes. If the value grows in between, the read fails with ERANGE and the loop asks again;
// if it shrinks, the string is cut to what arrived. On leaving the loop, errno still holds the
// error of the call that failed.
status_t BNode::GetRawAttr(const char* name, std::string* value) const
{
	if (fStatus != B_OK)
		return fStatus;
	if (UseStore())
		return AttributeStore(fNodePath).Read(name, value);

	std::string fullName = std::string(kUserPrefix) + name;
	for (;;) {
		// The descriptor form of these calls does not work on O_PATH descriptors, so such nodes go
		// through the path, which is looked up anew each time.
		ssize_t size = fPathOnly ? getxattr(fNodePath.c_str(), fullName.c_str(), nullptr, 0)
		                         : fgetxattr(fFd, fullName.c_str(), nullptr, 0);
		if (size < 0)
			break;
		value->resize(size_t(size));
		ssize_t got =
		    fPathOnly ? getxattr(fNodePath.c_str(), fullName.c_str(), value->data(), value->size())
		              : fgetxattr(fFd, fullName.c_str(), value->data(), value->size());
		if (got >= 0) {
			value->resize(size_t(got));
			return B_OK;
		}
		if (errno != ERANGE) // ERANGE: the value grew between the two calls
			break;
	}
	if (errno == ENODATA)
		return B_ENTRY_NOT_FOUND;
	if (refuses_xattrs(errno)) {
		// Remembers the refusal and answers this same call from the store, so the caller sees no
		// difference. The flag is mutable because reads, which are const, can be the first to find
		// out.
		fNoXattrs = true;
		return AttributeStore(fNodePath).Read(name, value);
	}
	return B_FROM_POSIX_ERROR(errno);
}

status_t BNode::SetRawAttr(const char* name, const std::string& value)
{
	if (fStatus != B_OK)
		return fStatus;
	if (UseStore())
		return AttributeStore(fNodePath).Write(name, value);

	std::string fullName = std::string(kUserPrefix) + name;
	// Flags of 0 let the call create the attribute or replace an existing one.
	int result = fPathOnly
	                 ? setxattr(fNodePath.c_str(), fullName.c_str(), value.data(), value.size(), 0)
	                 : fsetxattr(fFd, fullName.c_str(), value.data(), value.size(), 0);
	if (result == 0)
		return B_OK;
	if (refuses_xattrs(errno)) {
		fNoXattrs = true;
		return AttributeStore(fNodePath).Write(name, value);
	}
	return B_FROM_POSIX_ERROR(errno);
}

status_t BNode::RemoveRawAttr(const char* name)
{
	if (fStatus != B_OK)
		return fStatus;
	if (UseStore())
		return AttributeStore(fNodePath).Remove(name);

	std::string fullName = std::string(kUserPrefix) + name;
	int result = fPathOnly ? removexattr(fNodePath.c_str(), fullName.c_str())
	                       : fremovexattr(fFd, fullName.c_str());
	if (result == 0)
		return B_OK;
	if (errno == ENODATA)
		return B_ENTRY_NOT_FOUND;
	if (refuses_xattrs(errno)) {
		fNoXattrs = true;
		return AttributeStore(fNodePath).Remove(name);
	}
	return B_FROM_POSIX_ERROR(errno);
}

status_t BNode::ListRawAttrs(std::vector<std::string>* names) const
{
	if (fStatus != B_OK)
		return fStatus;
	if (UseStore())
		return AttributeStore(fNodePath).List(names);

	std::string list;
	for (;;) {
		ssize_t size =
		    fPathOnly ? listxattr(fNodePath.c_str(), nullptr, 0) : flistxattr(fFd, nullptr, 0);
		if (size < 0)
			break;
		list.resize(size_t(size));
		ssize_t got = fPathOnly ? listxattr(fNodePath.c_str(), list.data(), list.size())
		                        : flistxattr(fFd, list.data(), list.size());
		if (got >= 0) {
			list.resize(size_t(got));
			names->clear();
			// The kernel returns names one after another, each ended by a NUL. From "user.a",
			// "security.b" and "user.c" this keeps "a" and "c": names outside the user namespace
			// are dropped and the prefix is cut off.
			for (size_t start = 0; start < list.size();) {
				size_t end = list.find('\0', start);
				if (end == std::string::npos)
					end = list.size();
				std::string fullName = list.substr(start, end - start);
				if (fullName.compare(0, kUserPrefixLength, kUserPrefix) == 0)
					names->push_back(fullName.substr(kUserPrefixLength));
				start = end + 1;
			}
			return B_OK;
		}
		if (errno != ERANGE)
			break;
	}
	if (refuses_xattrs(errno)) {
		fNoXattrs = true;
		return AttributeStore(fNodePath).List(names);
	}
	return B_FROM_POSIX_ERROR(errno);
}

ssize_t BNode::ReadAttr(const char* name, type_code /*type*/, off_t offset, void* buffer,
                        size_t length)
{
	status_t status = check_attr_name(name);
	if (status != B_OK)
		return status;
	if (offset < 0 || (buffer == nullptr && length > 0))
		return B_BAD_VALUE;
	std::string value;
	status = GetRawAttr(name, &value);
	if (status != B_OK)
		return status;
	// A value too short to hold the type code was not written by WriteAttr, so it is reported as
	// bad data.
	if (value.size() < kTypeCodeSize)
		return B_BAD_DATA;
	size_t dataSize = value.size() - kTypeCodeSize;
	// Reading at or past the end gives 0 bytes, not an error. It also keeps the subtraction below
	// from wrapping.
	if (uint64(offset) >= dataSize)
		return 0;
	// With 10 data bytes, offset 7 and length 8, only the last 3 bytes are copied.
	size_t count = std::min(length, dataSize - size_t(offset));
	memcpy(buffer, value.data() + kTypeCodeSize + offset, count);
	return ssize_t(count);
}

ssize_t BNode::WriteAttr(const char* name, type_code type, off_t offset, const void* buffer,
                         size_t length)
{
	status_t status = check_attr_name(name);
	if (status != B_OK)
		return status;
	if (offset < 0 || (buffer == nullptr && length > 0))
		return B_BAD_VALUE;
	if (uint64(offset) + length > uint64(SSIZE_MAX) - kTypeCodeSize)
		return B_BAD_VALUE;

	std::string kept;
	// Extended attributes are replaced whole, so a write at an offset has to rebuild the front
	// part. Writing "XY" at offset 4 over "abcdefgh" stores "abcdXY"; over "ab" it stores "ab",
	// two zero bytes and "XY". The old type code is left out of the kept part, since the new one
	// takes its place.
	if (offset > 0) {
		std::string old;
		if (GetRawAttr(name, &old) == B_OK && old.size() >= kTypeCodeSize)
			kept = old.substr(kTypeCodeSize, size_t(offset));
		kept.resize(size_t(offset), '\0');
	}
	kept.append(static_cast<const char*>(buffer), length);
	status = SetRawAttr(name, typed_value(type, kept.data(), kept.size()));
	if (status != B_OK)
		return status;
	return ssize_t(length);
}

status_t BNode::RemoveAttr(const char* name)
{
	status_t status = check_attr_name(name);
	if (status != B_OK)
		return status;
	return RemoveRawAttr(name);
}

status_t BNode::GetAttrInfo(const char* name, attr_info* info)
{
	status_t status = check_attr_name(name);
	if (status != B_OK)
		return status;
	if (info == nullptr)
		return B_BAD_VALUE;
	std::string value;
	status = GetRawAttr(name, &value);
	if (status != B_OK)
		return status;
	if (value.size() < kTypeCodeSize)
		return B_BAD_DATA;
	info->type = value_type(value);
	info->size = off_t(value.size() - kTypeCodeSize);
	return B_OK;
}

status_t BNode::ReadAttrString(const char* name, BString* result)
{
	if (result == nullptr)
		return B_BAD_VALUE;
	attr_info info;
	status_t status = GetAttrInfo(name, &info);
	if (status != B_OK)
		return status;
	// The value is fetched a second time by ReadAttr, so the string is cut to the bytes that call
	// returned, in case the attribute became shorter.
	std::string data(size_t(info.size), '\0');
	ssize_t got = ReadAttr(name, B_STRING_TYPE, 0, data.data(), data.size());
	if (got < 0)
		return status_t(got);
	data.resize(size_t(got));
	// The text ends at the first NUL, as a C string would.
	result->SetTo(data.c_str());
	return B_OK;
}

status_t BNode::WriteAttrString(const char* name, const BString* data)
{
	if (data == nullptr)
		return B_BAD_VALUE;
	const char* text = data->String();
	// The terminator is stored too: "abc" takes 4 data bytes, and an empty string still takes 1.
	size_t length = strlen(text) + 1;
	ssize_t put = WriteAttr(name, B_STRING_TYPE, 0, text, length);
	return put < 0 ? status_t(put) : B_OK;
}

// The names are listed afresh at each call and fAttrCookie is an index into that list, so
// positions can shift if attributes are added or removed between calls. The buffer must have room
// for B_ATTR_NAME_LENGTH bytes. Names too long for it are passed over, and the cookie still moves
// past them.
status_t BNode::GetNextAttrName(char* buffer)
{
	if (buffer == nullptr)
		return B_BAD_VALUE;
	buffer[0] = '\0';
	std::vector<std::string> names;
	status_t status = ListRawAttrs(&names);
	if (status != B_OK)
		return status;
	while (size_t(fAttrCookie) < names.size()) {
		const std::string& name = names[size_t(fAttrCookie++)];
		if (name.size() >= size_t(B_ATTR_NAME_LENGTH))
			continue;
		memcpy(buffer, name.c_str(), name.size() + 1);
		return B_OK;
	}
	return B_ENTRY_NOT_FOUND;
}

status_t BNode::RewindAttrs()
{
	if (fStatus != B_OK)
		return fStatus;
	fAttrCookie = 0;
	return B_OK;
}
