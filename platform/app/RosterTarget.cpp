/*
 * Sends messages to another running application over its socket and brings back the answers. Every
 * delivery goes through send_delivery, which connects, writes one IPC_DELIVER frame and waits for
 * the acknowledgement, all against a single deadline. When a reply was asked for, read_reply then
 * takes it from the same connection, so the socket must stay open until then. The callers differ
 * in who waits for that reply: a detached thread, the caller, or a caller that ignores its
 * content. Resolve makes the targets from the registry's records.
 */
#include "platform/app/RosterTarget.h"

#include <thread>

#include "platform/app/IpcSocket.h"
#include "platform/app/Messenger.h"
#include "platform/kernel/OS.h"

namespace {

status_t flatten(const BMessage& message, std::vector<char>* out)
{
	ssize_t size = message.FlattenedSize();
	// A negative size is an error code and is passed on as the status.
	if (size < 0)
		return status_t(size);
	out->resize(size_t(size));
	return message.Flatten(out->data(), size);
}

status_t get_status(const std::vector<char>& payload)
{
	if (payload.size() < 4)
		return B_BAD_DATA;
	// Least significant byte first: FE FF FF FF becomes 0xFFFFFFFE. Without the uint8 casts a byte
	// above 127 could be sign-extended and overwrite the higher ones.
	uint32 value = uint32(uint8(payload[0])) | (uint32(uint8(payload[1])) << 8) |
	               (uint32(uint8(payload[2])) << 16) | (uint32(uint8(payload[3])) << 24);
	return status_t(value);
}

bigtime_t remaining(bigtime_t deadline)
{
	// Infinite must pass through unchanged, as subtracting the clock would turn it into a finite
	// wait. A deadline already past gives 0, never a negative timeout.
	if (deadline == B_INFINITE_TIMEOUT)
		return B_INFINITE_TIMEOUT;
	bigtime_t left = deadline - system_time();
	return left > 0 ? left : 0;
}

// Connects and sends one delivery; leaves the connection open for the answers.
status_t send_delivery(const std::string& path, const BMessage& message, uint32 flags,
                       bigtime_t deadline, IpcSocket* socket, int passFd = -1)
{
	ipc_frame frame;
	frame.kind = IPC_DELIVER;
	frame.flags = flags;
	frame.fd = passFd;
	status_t status = flatten(message, &frame.payload);
	if (status != B_OK)
		return status;
	// Each step gets only what the earlier ones left: with one second in all and 300 ms spent
	// connecting, 700 ms remain for the write and the acknowledgement.
	status = socket->Connect(path, remaining(deadline));
	if (status == B_TIMED_OUT)
		return status;
	// Any connection failure but a timeout is reported like a target that has gone, the same
	// answer Deliver gives when IsValid fails.
	if (status != B_OK)
		return B_BAD_PORT_ID;
	status = socket->WriteFrame(frame, remaining(deadline));
	if (status != B_OK)
		return status;
	ipc_frame ack;
	status = socket->ReadFrame(&ack, remaining(deadline));
	if (status != B_OK)
		return status;
	if (ack.kind != IPC_ACK)
		return B_BAD_DATA;
	// The receiver's own verdict: a frame that was sent without trouble can still end in an error
	// here.
	return get_status(ack.payload);
}

status_t read_reply(IpcSocket* socket, BMessage* reply, bigtime_t timeout)
{
	ipc_frame frame;
	status_t status = socket->ReadFrame(&frame, timeout);
	if (status != B_OK)
		return status;
	if (frame.kind != IPC_REPLY)
		return B_BAD_DATA;
	status = get_status(frame.payload);
	if (status != B_OK)
		return status;
	// The message follows the four status bytes. get_status has already refused a shorter payload,
	// so the subtraction cannot wrap around.
	return reply->Unflatten(frame.payload.data() + 4, ssize_t(frame.payload.size() - 4));
}

} // namespace

RosterTarget::RosterTarget(const roster_record& record) : fRecord(record)
{
	std::string folder;
	// A constructor cannot return the failure; the path simply stays empty.
	if (RosterRegistry::Folder(&folder) == B_OK)
		fSocketPath = RosterRegistry::TeamSocketPath(folder, fRecord.team);
}

const std::string& RosterTarget::SocketPath() const
{
	return fSocketPath;
}

bool RosterTarget::IsValid() const
{
	// Asked afresh on each call, since the process may have ended, or its pid been reused, after
	// the record was read.
	return RosterRegistry::ProcessStartTime(fRecord.team) == fRecord.startTime;
}

status_t RosterTarget::Deliver(const BMessage& message, const BMessenger& replyTo,
                               bigtime_t deliveryTimeout)
{
	if (!IsValid())
		return B_BAD_PORT_ID;
	bigtime_t deadline = ipc_deadline(deliveryTimeout);
	IpcSocket socket;
	bool wantsReply = replyTo.IsValid();
	status_t status = send_delivery(SocketPath(), message,
	                                wantsReply ? uint32(IPC_WANTS_REPLY) : 0u, deadline, &socket);
	// The status returned covers the delivery alone; a reply that fails later is dropped without
	// notice.
	if (status != B_OK || !wantsReply)
		return status;
	// The reply comes whenever the receiver sends it; a thread of its own waits for it and
	// hands it to the local handler.
	std::thread([socket = std::move(socket), replyTo]() mutable {
		// The socket was moved into the thread because the connection has to outlive this call.
		BMessage reply;
		if (read_reply(&socket, &reply, B_INFINITE_TIMEOUT) == B_OK)
			(void)replyTo.SendMessage(&reply); // a handler gone meanwhile wants none
	}).detach();
	return B_OK;
}

status_t RosterTarget::DeliverWithReply(const BMessage& message, BMessage* reply,
                                        bigtime_t deliveryTimeout, bigtime_t replyTimeout)
{
	if (reply == nullptr)
		return B_BAD_VALUE;
	if (!IsValid())
		return B_BAD_PORT_ID;
	IpcSocket socket;
	status_t status = send_delivery(SocketPath(), message, IPC_WANTS_REPLY,
	                                ipc_deadline(deliveryTimeout), &socket);
	if (status != B_OK)
		return status;
	// The reply has a timeout of its own, counted from the acknowledgement, so B_TIMED_OUT may
	// come from either stage.
	return read_reply(&socket, reply, replyTimeout);
}

status_t RosterTarget::DeliverTo(const std::string& path, const BMessage& message,
                                 bigtime_t timeout)
{
	IpcSocket socket;
	// With no flags set no reply is requested, and the call ends at the acknowledgement. Only a
	// path is known here, so there is no process to check first.
	return send_delivery(path, message, 0, ipc_deadline(timeout), &socket);
}

status_t RosterTarget::DeliverAndWait(const std::string& path, const BMessage& message, int passFd,
                                      bigtime_t timeout, bigtime_t handledTimeout)
{
	IpcSocket socket;
	status_t status =
	    send_delivery(path, message, IPC_WANTS_REPLY, ipc_deadline(timeout), &socket, passFd);
	if (status != B_OK)
		return status;
	// Delivered: how the wait for its handling ends does not change that.
	BMessage reply;
	(void)read_reply(&socket, &reply, handledTimeout);
	return B_OK;
}

std::shared_ptr<RemoteTarget> RosterTarget::Resolve(const char* signature, team_id team)
{
	// Without this check a null signature and a negative team would let FindRunning pick any
	// running application.
	if ((signature == nullptr || signature[0] == '\0') && team < 0)
		return nullptr;
	roster_record record;
	// An empty signature becomes null, meaning no condition: ("", 42) looks for team 42 whatever
	// its signature.
	const char* wanted = signature != nullptr && signature[0] != '\0' ? signature : nullptr;
	if (!RosterRegistry::FindRunning(wanted, team, &record))
		return nullptr;
	return std::make_shared<RosterTarget>(record);
}
