#include "platform/storage/MimeSniffer.h"

#include <cerrno>
#include <magic.h>
#include <unistd.h>
#include <vector>

namespace {

#ifndef MAGIC_NO_CHECK_SIMH
// With headers that lack this flag, zero leaves the mask below unchanged.
#define MAGIC_NO_CHECK_SIMH 0
#endif

// Everything but the checks that decide between text and other data.
constexpr int kQuickFlags = MAGIC_MIME_TYPE | MAGIC_NO_CHECK_SOFT | MAGIC_NO_CHECK_COMPRESS |
                            MAGIC_NO_CHECK_TAR | MAGIC_NO_CHECK_APPTYPE | MAGIC_NO_CHECK_ELF |
                            MAGIC_NO_CHECK_CDF | MAGIC_NO_CHECK_TOKENS | MAGIC_NO_CHECK_SIMH;

// One handle per thread: libmagic handles must not be shared between threads.
struct ThreadHandles {
	~ThreadHandles()
	{
		if (quick != nullptr)
			magic_close(quick);
	}

	// The handle, or nullptr with the reason in *status. A handle that could not be made for
	// lack of descriptors or memory is tried again next time; any other failure is final.
	magic_t Quick(status_t* status)
	{
		*status = B_OK;
		if (quick != nullptr)
			return quick;
		if (failed) {
			*status = B_NOT_SUPPORTED;
			return nullptr;
		}
		errno = 0;
		quick = magic_open(kQuickFlags);
		if (quick == nullptr || magic_load(quick, nullptr) != 0) {
			int error = quick != nullptr ? magic_errno(quick) : errno;
			if (quick != nullptr)
				magic_close(quick);
			quick = nullptr;
			if (error == EMFILE || error == ENFILE || error == ENOMEM) {
				*status = B_FROM_POSIX_ERROR(error);
				return nullptr;
			}
			failed = true;
			*status = B_NOT_SUPPORTED;
			return nullptr;
		}
		size_t bytesMax = MimeSniffer::kQuickBytes;
		(void)magic_setparam(quick, MAGIC_PARAM_BYTES_MAX, &bytesMax); // we pass no more anyway
		return quick;
	}

	magic_t quick = nullptr;
	bool failed = false;
	std::vector<char> buffer;
};

thread_local ThreadHandles sHandles;

} // namespace

status_t MimeSniffer::QuickTypeOfBuffer(const void* data, size_t length, std::string* type)
{
	if (type == nullptr || (data == nullptr && length > 0))
		return B_BAD_VALUE;
	status_t status;
	magic_t handle = sHandles.Quick(&status);
	if (handle == nullptr)
		return status;
	const char* found = magic_buffer(handle, data, length);
	if (found == nullptr || found[0] == '\0')
		return B_ENTRY_NOT_FOUND;
	*type = found;
	return B_OK;
}

status_t MimeSniffer::QuickType(int fd, std::string* type)
{
	if (fd < 0 || type == nullptr)
		return B_BAD_VALUE;
	std::vector<char>& buffer = sHandles.buffer;
	buffer.resize(kQuickBytes);
	size_t filled = 0;
	while (filled < buffer.size()) {
		// pread may return less than asked, so the loop continues at offset filled until the
		// buffer is full or the file ends.
		ssize_t got = pread(fd, buffer.data() + filled, buffer.size() - filled, off_t(filled));
		if (got < 0 && errno == EINTR)
			continue;
		if (got < 0)
			return B_FROM_POSIX_ERROR(errno);
		if (got == 0)
			break;
		filled += size_t(got);
	}
	return QuickTypeOfBuffer(buffer.data(), filled, type);
}
