/*
 * Carries frames over a non-blocking local socket, each a 16-byte header followed by its payload.
 * WriteFrame and ReadFrame turn their timeout into one deadline that header and payload share. The
 * helpers below them try the system call first and go to WaitFor only when it would block. A
 * failure halfway can leave the stream in the middle of a frame, so the connection should then be
 * dropped and not used for another one.
 */
#include "platform/app/IpcSocket.h"

#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/kernel/OS.h"

namespace {

constexpr uint32 kMagic = four_char_code("RMXC");
constexpr uint16 kVersion = 1;

// The low byte goes first whatever the machine's own order: 0x0102 is stored as 02 01.
void put_u16(char* out, uint16 value)
{
	out[0] = char(value);
	out[1] = char(value >> 8);
}

void put_u32(char* out, uint32 value)
{
	for (int i = 0; i < 4; i++)
		out[i] = char(value >> (8 * i));
}

uint16 get_u16(const char* in)
{
	// Through uint8 because char may be signed: a byte of 0x80 would otherwise widen to a negative
	// number and set all the higher bits.
	return uint16(uint8(in[0]) | (uint8(in[1]) << 8));
}

uint32 get_u32(const char* in)
{
	return uint32(uint8(in[0])) | (uint32(uint8(in[1])) << 8) | (uint32(uint8(in[2])) << 16) |
	       (uint32(uint8(in[3])) << 24);
}

} // namespace

bigtime_t ipc_deadline(bigtime_t timeout)
{
	// Also keeps the addition below from overflowing for huge timeouts. A negative timeout means
	// no deadline, not one already past.
	if (timeout < 0 || timeout >= B_INFINITE_TIMEOUT / 2)
		return B_INFINITE_TIMEOUT;
	return system_time() + timeout;
}

IpcSocket::IpcSocket(IpcSocket&& other) noexcept : fFd(other.fFd)
{
	// Leaves one owner, so the other destructor does not close the same descriptor.
	other.fFd = -1;
}

IpcSocket& IpcSocket::operator=(IpcSocket&& other) noexcept
{
	// Moving a socket onto itself would close it and lose the descriptor.
	if (this != &other) {
		Close();
		fFd = other.fFd;
		other.fFd = -1;
	}
	return *this;
}

IpcSocket::~IpcSocket()
{
	Close();
}

void IpcSocket::Close()
{
	if (fFd >= 0)
		close(fFd);
	fFd = -1;
}

// Drops any earlier connection first. Every failure leaves the object closed, with fFd at -1, so
// Connect may simply be called again.
status_t IpcSocket::Connect(const std::string& path, bigtime_t timeout)
{
	Close();
	sockaddr_un address{};
	address.sun_family = AF_UNIX;
	if (path.size() >= sizeof(address.sun_path))
		return B_NAME_TOO_LONG;
	memcpy(address.sun_path, path.c_str(), path.size() + 1);

	int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
	if (fd < 0)
		return B_FROM_POSIX_ERROR(errno);
	// Stored at once, because WaitFor polls fFd and Close releases it on the error paths.
	fFd = fd;
	bigtime_t deadline = ipc_deadline(timeout);
	int result = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
	// A full backlog answers EAGAIN at once on a local socket, and that attempt never
	// completes: try again until the deadline.
	while (result != 0 && errno == EAGAIN) {
		if (deadline != B_INFINITE_TIMEOUT && system_time() >= deadline) {
			Close();
			return B_TIMED_OUT;
		}
		snooze(2000);
		result = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
	}
	if (result != 0) {
		if (errno != EINPROGRESS) {
			status_t status = B_FROM_POSIX_ERROR(errno);
			Close();
			return status;
		}
		// Becoming writable only says that the attempt has ended; SO_ERROR tells whether it
		// succeeded.
		status_t status = WaitFor(POLLOUT, deadline);
		int error = 0;
		socklen_t length = sizeof(error);
		if (status == B_OK && getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
			error = errno;
		if (status == B_OK && error != 0)
			status = B_FROM_POSIX_ERROR(error);
		if (status != B_OK) {
			Close();
			return status;
		}
	}
	status_t status = CheckPeer();
	if (status != B_OK)
		Close();
	return status;
}

status_t IpcSocket::CheckPeer(pid_t* pid) const
{
	ucred credentials{};
	socklen_t length = sizeof(credentials);
	if (getsockopt(fFd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
		return B_FROM_POSIX_ERROR(errno);
	// On this and the other failure *pid is left as it was.
	if (credentials.uid != geteuid())
		return B_NOT_ALLOWED;
	if (pid != nullptr)
		*pid = credentials.pid;
	return B_OK;
}

status_t IpcSocket::WaitFor(short events, bigtime_t deadline)
{
	for (;;) {
		int waitMs = -1;
		if (deadline != B_INFINITE_TIMEOUT) {
			bigtime_t left = deadline - system_time();
			if (left <= 0)
				return B_TIMED_OUT;
			// Rounded up to whole milliseconds: 1500 microseconds wait 2 ms, and 1 microsecond
			// waits 1 ms. Rounding down would give 0 and make the loop spin until the deadline.
			waitMs = int((left + 999) / 1000);
		}
		pollfd entry{fFd, events, 0};
		int count = poll(&entry, 1, waitMs);
		if (count < 0) {
			if (errno == EINTR)
				continue;
			return B_FROM_POSIX_ERROR(errno);
		}
		if (count == 0)
			continue; // the loop checks the deadline
		// Tested before the hang-up flags, so that data sent just before the peer closed can still
		// be read.
		if ((entry.revents & events) != 0)
			return B_OK;
		if ((entry.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0)
			return B_BAD_PORT_ID;
	}
}

status_t IpcSocket::WriteAll(const char* data, size_t size, bigtime_t deadline)
{
	while (size > 0) {
		// MSG_NOSIGNAL turns a write to a closed peer into EPIPE; without it SIGPIPE could end the
		// process. A short send moves data forward and the loop sends the rest.
		ssize_t count = send(fFd, data, size, MSG_NOSIGNAL);
		if (count > 0) {
			data += count;
			size -= size_t(count);
			continue;
		}
		if (count < 0 && errno == EINTR)
			continue;
		if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
			status_t status = WaitFor(POLLOUT, deadline);
			if (status != B_OK)
				return status;
			continue;
		}
		return errno == EPIPE || errno == ECONNRESET ? B_BAD_PORT_ID : B_FROM_POSIX_ERROR(errno);
	}
	return B_OK;
}

// The descriptor travels with the first bytes the socket accepts. The message is built again only
// while nothing has been sent; afterwards WriteAll sends the remaining bytes, so the descriptor is
// passed once.
status_t IpcSocket::SendWithDescriptor(const char* data, size_t size, int fd, bigtime_t deadline)
{
	for (;;) {
		iovec io{const_cast<char*>(data), size};
		alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
		msghdr message{};
		message.msg_iov = &io;
		message.msg_iovlen = 1;
		message.msg_control = control;
		message.msg_controllen = sizeof(control);
		cmsghdr* header = CMSG_FIRSTHDR(&message);
		header->cmsg_level = SOL_SOCKET;
		header->cmsg_type = SCM_RIGHTS;
		header->cmsg_len = CMSG_LEN(sizeof(int));
		memcpy(CMSG_DATA(header), &fd, sizeof(int));
		ssize_t count = sendmsg(fFd, &message, MSG_NOSIGNAL);
		if (count > 0)
			return WriteAll(data + count, size - size_t(count), deadline);
		if (count < 0 && errno == EINTR)
			continue;
		if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
			status_t status = WaitFor(POLLOUT, deadline);
			if (status != B_OK)
				return status;
			continue;
		}
		return errno == EPIPE || errno == ECONNRESET ? B_BAD_PORT_ID : B_FROM_POSIX_ERROR(errno);
	}
}

// Fills the whole buffer, however many pieces the stream delivers it in. The first descriptor goes
// to *passedFd, which must be negative on entry to receive one; with a null passedFd each one is
// closed.
status_t IpcSocket::ReadAll(char* data, size_t size, bigtime_t deadline, int* passedFd)
{
	while (size > 0) {
		iovec io{data, size};
		alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 4)];
		msghdr message{};
		message.msg_iov = &io;
		message.msg_iovlen = 1;
		message.msg_control = control;
		message.msg_controllen = sizeof(control);
		// MSG_CMSG_CLOEXEC keeps received descriptors from leaking into programs started with
		// exec.
		ssize_t count = recvmsg(fFd, &message, MSG_CMSG_CLOEXEC);
		// Descriptors are taken where the reader wants one, and closed everywhere else.
		for (cmsghdr* header = count >= 0 ? CMSG_FIRSTHDR(&message) : nullptr; header != nullptr;
		     header = CMSG_NXTHDR(&message, header)) {
			if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS)
				continue;
			// cmsg_len counts its header too. With two descriptors of 4 bytes, 8 bytes remain
			// after the subtraction, which gives 2.
			size_t fds = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
			for (size_t i = 0; i < fds; i++) {
				int fd;
				memcpy(&fd, CMSG_DATA(header) + i * sizeof(int), sizeof(int));
				if (passedFd != nullptr && *passedFd < 0)
					*passedFd = fd;
				else
					close(fd);
			}
		}
		if (count > 0) {
			data += count;
			size -= size_t(count);
			continue;
		}
		// size is above zero here, so a count of 0 can only mean that the peer closed, even if
		// part of the buffer is filled.
		if (count == 0)
			return B_BAD_PORT_ID;
		if (errno == EINTR)
			continue;
		if (errno == EAGAIN || errno == EWOULDBLOCK) {
			status_t status = WaitFor(POLLIN, deadline);
			if (status != B_OK)
				return status;
			continue;
		}
		return errno == ECONNRESET ? B_BAD_PORT_ID : B_FROM_POSIX_ERROR(errno);
	}
	return B_OK;
}

status_t IpcSocket::WriteFrame(const ipc_frame& frame, bigtime_t timeout)
{
	if (fFd < 0)
		return B_NO_INIT;
	if (frame.payload.size() > kMaxPayload)
		return B_BAD_VALUE;
	// Layout by offset: magic 0, version 4, kind 6, flags 8, payload length 12. ReadFrame uses the
	// same offsets, so both must change together.
	char header[kHeaderSize];
	put_u32(header, kMagic);
	put_u16(header + 4, kVersion);
	put_u16(header + 6, frame.kind);
	put_u32(header + 8, frame.flags);
	put_u32(header + 12, uint32(frame.payload.size()));
	bigtime_t deadline = ipc_deadline(timeout);
	status_t status = frame.fd >= 0 ? SendWithDescriptor(header, sizeof(header), frame.fd, deadline)
	                                : WriteAll(header, sizeof(header), deadline);
	// A descriptor has already gone with the header, so a frame without payload can carry one too.
	if (status != B_OK || frame.payload.empty())
		return status;
	return WriteAll(frame.payload.data(), frame.payload.size(), deadline);
}

status_t IpcSocket::ReadFrame(ipc_frame* frame, bigtime_t timeout)
{
	if (fFd < 0)
		return B_NO_INIT;
	bigtime_t deadline = ipc_deadline(timeout);
	char header[kHeaderSize];
	frame->fd = -1;
	status_t status = ReadAll(header, sizeof(header), deadline, &frame->fd);
	// Read only from a complete header, and checked against kMaxPayload before the resize below,
	// so a wrong length never leads to a huge allocation.
	uint32 size = status == B_OK ? get_u32(header + 12) : 0;
	if (status == B_OK &&
	    (get_u32(header) != kMagic || get_u16(header + 4) != kVersion || size > kMaxPayload))
		status = B_BAD_DATA;
	if (status != B_OK) {
		if (frame->fd >= 0)
			close(frame->fd);
		frame->fd = -1;
		return status;
	}
	frame->kind = get_u16(header + 6);
	frame->flags = get_u32(header + 8);
	frame->payload.resize(size);
	if (size == 0)
		return B_OK;
	// No passedFd here: a descriptor belongs to the header, and one arriving with the payload is
	// closed.
	status = ReadAll(frame->payload.data(), size, deadline);
	// kind, flags and a payload of full size are already set at this point, so the caller must go
	// by the status alone.
	if (status != B_OK && frame->fd >= 0) {
		close(frame->fd);
		frame->fd = -1;
	}
	return status;
}
