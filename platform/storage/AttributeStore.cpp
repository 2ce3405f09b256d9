#include "platform/storage/AttributeStore.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <string>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "platform/storage/PathUtils.h"
#include "platform/storage/StorageDefs.h"

namespace {

// File layout, all integers 32-bit little-endian:
//   "RXAT" version(1) count, then per value: nameLength name valueLength value.
constexpr char kMagic[4] = {'R', 'X', 'A', 'T'};
constexpr uint32 kVersion = 1;
// A store larger than this is not ours or is damaged; reading it would only waste memory.
constexpr size_t kMaxStoreSize = 64 * 1024 * 1024;
// Damaged stores kept aside per node; past that the damaged store stays where it is.
constexpr int kMaxDamagedStores = 100;

// A temporary file of a save that is older than this belongs to a process that died in the
// middle of the save: a save takes seconds at most.
constexpr time_t kStaleTemporaryAge = 120;

// Load and Save expect the caller to hold this lock; taking it again inside them would deadlock,
// as the mutex is not recursive.
std::mutex sStoreLock;

// The last store read, parsed, and what its file looked like then; guarded by sStoreLock.
struct ParsedStore {
	std::string path;
	dev_t device = 0;
	ino_t inode = 0;
	off_t size = -1;
	timespec modified = {0, 0};
	timespec changed = {0, 0};
	std::map<std::string, std::string> values;
};
ParsedStore sParsed;
bool sParsedValid = false;
// Stores already reported as unusable; guarded by sStoreLock.
std::set<std::string> sReported;

bool same_time(const timespec& a, const timespec& b)
{
	return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool is_parsed(const std::string& path, const struct stat& st)
{
	return sParsedValid && sParsed.path == path && sParsed.device == st.st_dev &&
	       sParsed.inode == st.st_ino && sParsed.size == st.st_size &&
	       same_time(sParsed.modified, st.st_mtim) && same_time(sParsed.changed, st.st_ctim);
}

void remember_parsed(const std::string& path, const struct stat& st,
                     std::map<std::string, std::string> values)
{
	sParsed.path = path;
	sParsed.device = st.st_dev;
	sParsed.inode = st.st_ino;
	sParsed.size = st.st_size;
	sParsed.modified = st.st_mtim;
	sParsed.changed = st.st_ctim;
	sParsed.values = std::move(values);
	sParsedValid = true;
}

// Whether leaf is one of the temporary files that saving storeLeaf makes (mkostemp's six
// characters after a dot).
bool is_temporary_of(const std::string& leaf, const std::string& storeLeaf)
{
	if (leaf.size() != storeLeaf.size() + 7 || leaf.compare(0, storeLeaf.size(), storeLeaf) != 0 ||
	    leaf[storeLeaf.size()] != '.')
		return false;
	for (size_t i = storeLeaf.size() + 1; i < leaf.size(); i++) {
		char c = leaf[i];
		if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
			return false;
	}
	return true;
}

void put_uint32(std::string* out, uint32 value)
{
	for (int i = 0; i < 4; i++)
		out->push_back(char((value >> (8 * i)) & 0xff));
}

bool get_uint32(const std::string& data, size_t* offset, uint32* value)
{
	// The offset moves only after a successful check, so it never passes the end and this
	// subtraction cannot wrap.
	if (data.size() - *offset < 4)
		return false;
	*value = 0;
	// The cast to uint8 matters where char is signed: 0xff would otherwise extend into the higher
	// bytes.
	for (int i = 0; i < 4; i++)
		*value |= uint32(uint8(data[*offset + i])) << (8 * i);
	*offset += 4;
	return true;
}

bool get_bytes(const std::string& data, size_t* offset, uint32 length, std::string* out)
{
	if (data.size() - *offset < length)
		return false;
	out->assign(data, *offset, length);
	*offset += length;
	return true;
}

status_t read_whole_file(int fd, std::string* data)
{
	struct stat st;
	if (fstat(fd, &st) != 0)
		return B_FROM_POSIX_ERROR(errno);
	// Rejects an oversized file before reading it; the check in the loop below covers one that
	// grows meanwhile.
	if (size_t(st.st_size) > kMaxStoreSize)
		return B_BAD_DATA;
	data->clear();
	char buffer[16384];
	for (;;) {
		ssize_t got = read(fd, buffer, sizeof(buffer));
		if (got < 0 && errno == EINTR)
			continue;
		if (got < 0)
			return B_FROM_POSIX_ERROR(errno);
		if (got == 0)
			return B_OK;
		data->append(buffer, size_t(got));
		if (data->size() > kMaxStoreSize)
			return B_BAD_DATA;
	}
}

// write may take fewer bytes than offered, so the loop goes on from where the last call stopped.
status_t write_all(int fd, const std::string& data)
{
	size_t done = 0;
	while (done < data.size()) {
		ssize_t put = write(fd, data.data() + done, data.size() - done);
		if (put < 0 && errno == EINTR)
			continue;
		if (put < 0)
			return B_FROM_POSIX_ERROR(errno);
		done += size_t(put);
	}
	return B_OK;
}

} // namespace

AttributeStore::AttributeStore(const std::string& nodePath) : fStatus(B_NO_INIT)
{
	std::string real;
	// Resolving symbolic links gives a link and its target the same store. realpath fails for a
	// path that does not exist, hence the other branch.
	char* resolved = realpath(nodePath.c_str(), nullptr);
	if (resolved != nullptr) {
		real = resolved;
		free(resolved);
	} else {
		real = absolute_path_string(nodePath.c_str());
	}
	// The root has no parent folder to hold a companion file.
	if (real.empty() || real == "/") {
		fStatus = B_NOT_SUPPORTED;
		return;
	}
	std::string parent;
	std::string leaf;
	split_path_string(real, &parent, &leaf);
	std::string storeLeaf = StoreLeafFor(leaf);
	// The store's name is 12 characters longer than the node's, so a valid node name can still be
	// too long here.
	if (storeLeaf.size() >= size_t(B_FILE_NAME_LENGTH)) {
		fStatus = B_NAME_TOO_LONG;
		return;
	}
	// The root case avoids a double slash: "/tmp" gives "/.tmp.attributes", and "/home/a.txt"
	// gives "/home/.a.txt.attributes".
	fStorePath = (parent == "/" ? "/" : parent + "/") + storeLeaf;
	fStatus = B_OK;
}

std::string AttributeStore::StoreLeafFor(const std::string& leaf)
{
	return "." + leaf + ".attributes";
}

status_t AttributeStore::Read(const std::string& name, std::string* value) const
{
	if (fStatus != B_OK)
		return fStatus;
	std::lock_guard<std::mutex> guard(sStoreLock);
	const ValueMap* values = nullptr;
	status_t status = Load(&values);
	if (status != B_OK)
		return status;
	auto found = values->find(name);
	if (found == values->end())
		return B_ENTRY_NOT_FOUND;
	*value = found->second;
	return B_OK;
}

status_t AttributeStore::Write(const std::string& name, const std::string& value)
{
	if (fStatus != B_OK)
		return fStatus;
	std::lock_guard<std::mutex> guard(sStoreLock);
	const ValueMap* stored = nullptr;
	status_t status = Load(&stored);
	ValueMap values;
	// A damaged store would refuse every write for ever: it goes aside, kept for whoever wants
	// to look at it, and a new one starts with this value.
	if (status == B_BAD_DATA)
		status = MoveAside();
	else if (status == B_OK)
		values = *stored;
	if (status != B_OK) {
		ReportUnusable(status);
		return status;
	}
	values[name] = value;
	return Save(values);
}

status_t AttributeStore::Remove(const std::string& name)
{
	if (fStatus != B_OK)
		return fStatus;
	std::lock_guard<std::mutex> guard(sStoreLock);
	const ValueMap* stored = nullptr;
	status_t status = Load(&stored);
	if (status != B_OK)
		return status;
	ValueMap values = *stored;
	if (values.erase(name) == 0)
		return B_ENTRY_NOT_FOUND;
	return Save(values);
}

status_t AttributeStore::List(std::vector<std::string>* names) const
{
	if (fStatus != B_OK)
		return fStatus;
	std::lock_guard<std::mutex> guard(sStoreLock);
	const ValueMap* values = nullptr;
	status_t status = Load(&values);
	if (status != B_OK)
		return status;
	names->clear();
	for (const auto& value : *values)
		names->push_back(value.first);
	return B_OK;
}

status_t AttributeStore::Load(const ValueMap** values) const
{
	static const ValueMap kNone;
	*values = &kNone;
	int fd = open(fStorePath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
	if (fd < 0) {
		if (errno == ENOENT)
			return B_OK;
		return errno == ELOOP ? B_LINK_LIMIT : B_FROM_POSIX_ERROR(errno);
	}
	struct stat st;
	if (fstat(fd, &st) != 0) {
		status_t status = B_FROM_POSIX_ERROR(errno);
		close(fd);
		return status;
	}
	if (!S_ISREG(st.st_mode)) {
		close(fd);
		return S_ISDIR(st.st_mode) ? B_IS_A_DIRECTORY : B_NOT_ALLOWED;
	}
	if (is_parsed(fStorePath, st)) {
		close(fd);
		*values = &sParsed.values;
		return B_OK;
	}
	std::string data;
	status_t status = read_whole_file(fd, &data);
	close(fd);
	if (status != B_OK)
		return status;
	ValueMap parsed;
	status = Parse(data, &parsed);
	if (status != B_OK)
		return status;
	remember_parsed(fStorePath, st, std::move(parsed));
	*values = &sParsed.values;
	return B_OK;
}

status_t AttributeStore::Parse(const std::string& data, ValueMap* values)
{

	if (data.size() < 12 || memcmp(data.data(), kMagic, 4) != 0)
		return B_BAD_DATA;
	size_t offset = 4;
	uint32 version = 0;
	uint32 count = 0;
	if (!get_uint32(data, &offset, &version) || version != kVersion)
		return B_BAD_DATA;
	if (!get_uint32(data, &offset, &count))
		return B_BAD_DATA;
	for (uint32 i = 0; i < count; i++) {
		uint32 length = 0;
		std::string name;
		std::string value;
		if (!get_uint32(data, &offset, &length) || !get_bytes(data, &offset, length, &name))
			return B_BAD_DATA;
		if (!get_uint32(data, &offset, &length) || !get_bytes(data, &offset, length, &value))
			return B_BAD_DATA;
		(*values)[name] = std::move(value);
	}
	return B_OK;
}

status_t AttributeStore::MoveAside() const
{
	// The first free name of ".damaged", ".damaged-2", ...; writers of one store are kept apart
	// by the node lock and the mutex, so nobody takes the name between the look and the rename.
	sParsedValid = false;
	for (int number = 1; number <= kMaxDamagedStores; number++) {
		std::string aside = fStorePath + ".damaged";
		if (number > 1)
			aside += "-" + std::to_string(number);
		struct stat st;
		if (lstat(aside.c_str(), &st) == 0)
			continue;
		if (errno != ENOENT)
			return B_FROM_POSIX_ERROR(errno);
		if (rename(fStorePath.c_str(), aside.c_str()) != 0)
			return B_FROM_POSIX_ERROR(errno);
		return B_OK;
	}
	return B_BAD_DATA;
}

void AttributeStore::ReportUnusable(status_t status) const
{
	const char* what = nullptr;
	if (status == B_IS_A_DIRECTORY)
		what = "a folder";
	else if (status == B_LINK_LIMIT)
		what = "a symbolic link";
	else if (status == B_NOT_ALLOWED)
		what = "not a regular file";
	if (what == nullptr || !sReported.insert(fStorePath).second)
		return;
	fprintf(stderr,
	        "%s: %s is %s, so the attributes kept in it cannot change: settings are not "
	        "saved until it is removed\n",
	        program_invocation_short_name, fStorePath.c_str(), what);
}

void AttributeStore::RemoveStaleTemporaries() const
{
	std::string folder;
	std::string storeLeaf;
	split_path_string(fStorePath, &folder, &storeLeaf);
	DIR* dir = opendir(folder.c_str());
	if (dir == nullptr)
		return;
	const time_t now = time(nullptr);
	while (const dirent* entry = readdir(dir)) {
		if (!is_temporary_of(entry->d_name, storeLeaf))
			continue;
		struct stat st;
		if (fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
		    !S_ISREG(st.st_mode) || st.st_uid != geteuid() ||
		    now - st.st_mtime < kStaleTemporaryAge)
			continue;
		(void)unlinkat(dirfd(dir), entry->d_name, 0); // gone meanwhile: so much the better
	}
	closedir(dir);
}

status_t AttributeStore::Save(const ValueMap& values) const
{
	RemoveStaleTemporaries();
	sParsedValid = false;
	if (values.empty()) {
		if (unlink(fStorePath.c_str()) != 0 && errno != ENOENT)
			return B_FROM_POSIX_ERROR(errno);
		return B_OK;
	}

	std::string data(kMagic, 4);
	put_uint32(&data, kVersion);
	put_uint32(&data, uint32(values.size()));
	for (const auto& value : values) {
		put_uint32(&data, uint32(value.first.size()));
		data += value.first;
		put_uint32(&data, uint32(value.second.size()));
		data += value.second;
	}

	// A private temporary file in the same folder, renamed over the store: readers see the old
	// store or the new one, never half of one.
	std::string temporary = fStorePath + ".XXXXXX";
	int fd = mkostemp(temporary.data(), O_CLOEXEC);
	if (fd < 0)
		return B_FROM_POSIX_ERROR(errno);
	status_t status = B_OK;
	if (fchmod(fd, 0600) != 0)
		status = B_FROM_POSIX_ERROR(errno);
	if (status == B_OK)
		status = write_all(fd, data);
	if (status == B_OK && fsync(fd) != 0)
		status = B_FROM_POSIX_ERROR(errno);
	if (close(fd) != 0 && status == B_OK)
		status = B_FROM_POSIX_ERROR(errno);
	struct stat written;
	if (status == B_OK && stat(temporary.c_str(), &written) != 0)
		status = B_FROM_POSIX_ERROR(errno);
	if (status == B_OK && rename(temporary.c_str(), fStorePath.c_str()) != 0)
		status = B_FROM_POSIX_ERROR(errno);
	if (status != B_OK) {
		unlink(temporary.c_str());
		return status;
	}
	// The next read need not parse what was just written: the store is the file written (a
	// rename may still have changed its time stamps).
	struct stat stored;
	if (lstat(fStorePath.c_str(), &stored) == 0 && stored.st_dev == written.st_dev &&
	    stored.st_ino == written.st_ino)
		remember_parsed(fStorePath, stored, values);
	return B_OK;
}
