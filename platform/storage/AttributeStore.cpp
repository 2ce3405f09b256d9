#include "platform/storage/AttributeStore.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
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

std::mutex sStoreLock;

void put_uint32(std::string* out, uint32 value)
{
	for (int i = 0; i < 4; i++)
		out->push_back(char((value >> (8 * i)) & 0xff));
}

bool get_uint32(const std::string& data, size_t* offset, uint32* value)
{
	if (data.size() - *offset < 4)
		return false;
	*value = 0;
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
	char* resolved = realpath(nodePath.c_str(), nullptr);
	if (resolved != nullptr) {
		real = resolved;
		free(resolved);
	} else {
		real = absolute_path_string(nodePath.c_str());
	}
	if (real.empty() || real == "/") {
		fStatus = B_NOT_SUPPORTED;
		return;
	}
	std::string parent;
	std::string leaf;
	split_path_string(real, &parent, &leaf);
	std::string storeLeaf = StoreLeafFor(leaf);
	if (storeLeaf.size() >= size_t(B_FILE_NAME_LENGTH)) {
		fStatus = B_NAME_TOO_LONG;
		return;
	}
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
	ValueMap values;
	status_t status = Load(&values);
	if (status != B_OK)
		return status;
	auto found = values.find(name);
	if (found == values.end())
		return B_ENTRY_NOT_FOUND;
	*value = found->second;
	return B_OK;
}

status_t AttributeStore::Write(const std::string& name, const std::string& value)
{
	if (fStatus != B_OK)
		return fStatus;
	std::lock_guard<std::mutex> guard(sStoreLock);
	ValueMap values;
	status_t status = Load(&values);
	// A damaged store would refuse every write for ever: it goes aside, kept for whoever wants
	// to look at it, and a new one starts with this value.
	if (status == B_BAD_DATA)
		status = MoveAside();
	if (status != B_OK)
		return status;
	values[name] = value;
	return Save(values);
}

status_t AttributeStore::Remove(const std::string& name)
{
	if (fStatus != B_OK)
		return fStatus;
	std::lock_guard<std::mutex> guard(sStoreLock);
	ValueMap values;
	status_t status = Load(&values);
	if (status != B_OK)
		return status;
	if (values.erase(name) == 0)
		return B_ENTRY_NOT_FOUND;
	return Save(values);
}

status_t AttributeStore::List(std::vector<std::string>* names) const
{
	if (fStatus != B_OK)
		return fStatus;
	std::lock_guard<std::mutex> guard(sStoreLock);
	ValueMap values;
	status_t status = Load(&values);
	if (status != B_OK)
		return status;
	names->clear();
	for (const auto& value : values)
		names->push_back(value.first);
	return B_OK;
}

status_t AttributeStore::Load(ValueMap* values) const
{
	values->clear();
	int fd = open(fStorePath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
	if (fd < 0)
		return errno == ENOENT ? B_OK : B_FROM_POSIX_ERROR(errno);
	std::string data;
	status_t status = read_whole_file(fd, &data);
	close(fd);
	if (status != B_OK)
		return status;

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

status_t AttributeStore::Save(const ValueMap& values) const
{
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
	if (status == B_OK && rename(temporary.c_str(), fStorePath.c_str()) != 0)
		status = B_FROM_POSIX_ERROR(errno);
	if (status != B_OK)
		unlink(temporary.c_str());
	return status;
}
