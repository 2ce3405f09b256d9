#pragma once

// IpcSocket: one connected Unix domain stream socket of the roster's transport, carrying
// length-prefixed frames (see doc/formats.md, "IPC transport"). It checks that the peer runs as
// this user (SO_PEERCRED) before any frame is exchanged. Owns its descriptor; used by one
// thread at a time.

#include <string>
#include <vector>

#include "platform/support/SupportDefs.h"

enum ipc_frame_kind : uint16 {
	IPC_DELIVER = 1,
	IPC_ACK = 2,
	IPC_REPLY = 3,
	IPC_INFO = 4,
	IPC_INFO_REPLY = 5,
};

enum : uint32 {
	// IPC_DELIVER: the sender waits for the receiver's reply.
	IPC_WANTS_REPLY = 0x1,
};

struct ipc_frame {
	uint16 kind = 0;
	uint32 flags = 0;
	std::vector<char> payload;
	// Writing: a descriptor to pass along (SCM_RIGHTS), not owned. Reading: the descriptor that
	// came with the frame, which the reader then owns (-1 for none).
	int fd = -1;
};

class IpcSocket {
public:
	// Frames larger than this are refused on both ends.
	static constexpr uint32 kMaxPayload = 16 * 1024 * 1024;
	static constexpr size_t kHeaderSize = 16;

	IpcSocket() = default;
	explicit IpcSocket(int fd) : fFd(fd) {}
	IpcSocket(IpcSocket&& other) noexcept;
	IpcSocket& operator=(IpcSocket&& other) noexcept;
	IpcSocket(const IpcSocket&) = delete;
	IpcSocket& operator=(const IpcSocket&) = delete;
	~IpcSocket();

	// Connects to the socket at path within timeout and checks that its owner is this user.
	[[nodiscard]] status_t Connect(const std::string& path, bigtime_t timeout);
	// After accept: refuses (B_NOT_ALLOWED) a peer of another user. *pid gets the peer's pid.
	[[nodiscard]] status_t CheckPeer(pid_t* pid = nullptr) const;

	[[nodiscard]] status_t WriteFrame(const ipc_frame& frame, bigtime_t timeout);
	// B_TIMED_OUT, B_BAD_DATA for a malformed or oversized frame, B_BAD_PORT_ID when the peer
	// closed the connection.
	[[nodiscard]] status_t ReadFrame(ipc_frame* frame, bigtime_t timeout);

	int Descriptor() const { return fFd; }
	void Close();

private:
	status_t WaitFor(short events, bigtime_t deadline);
	status_t WriteAll(const char* data, size_t size, bigtime_t deadline);
	status_t ReadAll(char* data, size_t size, bigtime_t deadline, int* passedFd = nullptr);
	status_t SendWithDescriptor(const char* data, size_t size, int fd, bigtime_t deadline);

	int fFd = -1;
};

// A deadline that far lies in the future counts as none.
bigtime_t ipc_deadline(bigtime_t timeout);
