#include "platform/app/IpcServer.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/app/MessageDelivery.h"

namespace {

// A peer gets this long to send its request once connected.
constexpr bigtime_t kRequestTimeout = 5000000;
constexpr bigtime_t kAnswerTimeout = 5000000;

// Writes from offset on and keeps the bytes before it, so a reply can follow a status already in
// the buffer. A negative FlattenedSize is an error code and is returned as such.
status_t flatten(const BMessage& message, std::vector<char>* out, size_t offset = 0)
{
	ssize_t size = message.FlattenedSize();
	if (size < 0)
		return status_t(size);
	out->resize(offset + size_t(size));
	return message.Flatten(out->data() + offset, size);
}

// The passed descriptor of a message that was not delivered.
void close_output(const BMessage& message)
{
	int32 fd = -1;
	if (message.FindInt32(IpcServer::kOutputField, &fd) == B_OK && fd >= 0)
		close(fd);
}

// Appends four bytes, lowest first: a status of 1 becomes 1, 0, 0, 0.
void put_status(std::vector<char>* out, status_t status)
{
	uint32 value = uint32(status);
	for (int i = 0; i < 4; i++)
		out->push_back(char(value >> (8 * i)));
}

// The answers that request threads still have to write: an acknowledgement from just before its
// message is queued, a reply from the moment the application gives it. A message may end the
// application (a quit request) before its thread has written a word; Stop waits for these, so
// the sender still hears that its message arrived, and what the application answered.
class OwedAnswers {
public:
	void Add()
	{
		std::lock_guard<std::mutex> guard(fLock);
		fCount++;
	}
	void Settle()
	{
		std::lock_guard<std::mutex> guard(fLock);
		if (--fCount == 0)
			fNone.notify_all();
	}
	// False when some are still owed after timeout microseconds.
	bool WaitForNone(bigtime_t timeout)
	{
		std::unique_lock<std::mutex> guard(fLock);
		return fNone.wait_for(guard, std::chrono::microseconds(timeout),
		                      [&] { return fCount == 0; });
	}

private:
	std::mutex fLock;
	std::condition_variable fNone;
	int32 fCount = 0;
};

// Where the reply to a waiting peer goes: from the application's handler to the request
// thread that writes it. The reply is owed from the moment it is given, unless the request
// thread has given up on the peer already.
class PeerReply {
public:
	explicit PeerReply(std::shared_ptr<OwedAnswers> owed) : fOwed(std::move(owed)) {}

	status_t Offer(const BMessage& reply)
	{
		{
			std::lock_guard<std::mutex> guard(fLock);
			if (fHasReply)
				return B_DUPLICATE_REPLY;
			fReply = reply;
			fHasReply = true;
			if (!fAbandoned)
				fOwed->Add();
		}
		fArrived.notify_all();
		return B_OK;
	}
	// The request thread waits here, then writes the reply and settles it.
	BMessage Wait()
	{
		std::unique_lock<std::mutex> guard(fLock);
		fArrived.wait(guard, [&] { return fHasReply; });
		return fReply;
	}
	// The request thread will not write a reply (its peer is gone or was refused).
	void Abandon()
	{
		std::lock_guard<std::mutex> guard(fLock);
		if (fHasReply && !fAbandoned)
			fOwed->Settle();
		fAbandoned = true;
	}
	void Settle() { fOwed->Settle(); }

private:
	std::shared_ptr<OwedAnswers> fOwed;
	std::mutex fLock;
	std::condition_variable fArrived;
	bool fHasReply = false;
	bool fAbandoned = false;
	BMessage fReply;
};

// The reply target the delivered message carries; a message deleted unanswered answers
// B_NO_REPLY, as a local sender hears it.
class PeerReplyTarget : public ReplyTarget {
public:
	explicit PeerReplyTarget(std::shared_ptr<PeerReply> reply) : fReply(std::move(reply)) {}
	~PeerReplyTarget() override
	{
		if (fReplied)
			return;
		BMessage noReply(B_NO_REPLY);
		MessageDelivery::MarkReply(&noReply, true);
		(void)fReply->Offer(noReply);
	}

	status_t SendReply(const BMessage& reply, bigtime_t) override
	{
		if (fReplied)
			return B_DUPLICATE_REPLY;
		fReplied = true;
		return fReply->Offer(reply);
	}
	bool IsSourceWaiting() const override { return true; }

private:
	std::shared_ptr<PeerReply> fReply;
	bool fReplied = false;
};

// How long Stop waits for the answers owed: enough for writes that take their full time.
constexpr bigtime_t kOwedAnswersWait = kAnswerTimeout + 1000000;

} // namespace

struct IpcServer::Shared {
	BMessenger target;
	roster_record record;
	// Held from the look at `accepting` until the message is queued, so that refusing waits
	// for deliveries already taken.
	std::mutex gate;
	bool accepting = true;
	std::atomic<int32> connections{0};
	std::shared_ptr<OwedAnswers> owed = std::make_shared<OwedAnswers>();

	// Queues the message (with a waiting sender's reply, if any) unless refused.
	status_t Post(const BMessage& message, std::shared_ptr<PeerReply> reply)
	{
		std::lock_guard<std::mutex> guard(gate);
		if (!accepting)
			return B_BAD_PORT_ID;
		if (reply == nullptr)
			return target.SendMessage(const_cast<BMessage*>(&message));
		return MessageDelivery::PostToLocal(target, message,
		                                    std::make_shared<PeerReplyTarget>(reply));
	}

	void SetAccepting(bool value)
	{
		std::lock_guard<std::mutex> guard(gate);
		accepting = value;
	}
};

IpcServer::IpcServer(BMessenger target, roster_record record) : fShared(std::make_shared<Shared>())
{
	fShared->target = target;
	fShared->record = std::move(record);
}

IpcServer::~IpcServer()
{
	Stop();
}

status_t IpcServer::Listen(const std::string& path)
{
	sockaddr_un address{};
	address.sun_family = AF_UNIX;
	// The terminating null must fit too, hence >= and not >.
	if (path.size() >= sizeof(address.sun_path))
		return B_NAME_TOO_LONG;
	memcpy(address.sun_path, path.c_str(), path.size() + 1);

	int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
	if (fd < 0)
		return B_FROM_POSIX_ERROR(errno);
	// The caller owns the name (its pid, or the single-launch lock), so a file already there
	// is a socket left by a process that crashed.
	unlink(path.c_str());
	if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
	    listen(fd, 16) != 0) {
		// Taken before close, which may change errno.
		status_t status = B_FROM_POSIX_ERROR(errno);
		close(fd);
		return status;
	}
	// The folder is private already; the socket itself is for its owner too.
	(void)chmod(path.c_str(), 0600);
	fListeners.push_back(fd);
	fPaths.push_back(path);
	return B_OK;
}

status_t IpcServer::Start()
{
	if (fThread.joinable())
		return B_OK;
	fWakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
	if (fWakeFd < 0)
		return B_FROM_POSIX_ERROR(errno);
	// Started last, since AcceptLoop puts fWakeFd in its poll set.
	fThread = std::thread([this] { AcceptLoop(); });
	return B_OK;
}

void IpcServer::RefuseDeliveries()
{
	fShared->SetAccepting(false);
}

void IpcServer::AcceptDeliveries()
{
	fShared->SetAccepting(true);
}

void IpcServer::Stop()
{
	fShared->SetAccepting(false);
	if (fThread.joinable()) {
		uint64 one = 1;
		(void)!write(fWakeFd, &one, sizeof(one));
		fThread.join();
	}
	// What the application was handed is answered before it goes on to end.
	(void)fShared->owed->WaitForNone(kOwedAnswersWait);
	for (size_t i = 0; i < fListeners.size(); i++) {
		close(fListeners[i]);
		unlink(fPaths[i].c_str());
	}
	fListeners.clear();
	fPaths.clear();
	if (fWakeFd >= 0)
		close(fWakeFd);
	fWakeFd = -1;
}

void IpcServer::AcceptLoop()
{
	std::vector<pollfd> entries;
	for (int fd : fListeners)
		entries.push_back(pollfd{fd, POLLIN, 0});
	// The wake descriptor must stay last: the loop below checks back() for it and leaves it out of
	// the listeners.
	entries.push_back(pollfd{fWakeFd, POLLIN, 0});
	for (;;) {
		for (pollfd& entry : entries)
			entry.revents = 0;
		if (poll(entries.data(), entries.size(), -1) < 0) {
			if (errno == EINTR)
				continue;
			return;
		}
		if (entries.back().revents != 0)
			return;
		for (size_t i = 0; i + 1 < entries.size(); i++) {
			if ((entries[i].revents & POLLIN) == 0)
				continue;
			int fd = accept4(entries[i].fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
			if (fd < 0)
				continue;
			IpcSocket socket(fd);
			// Another user's process never gets a word in.
			if (socket.CheckPeer() != B_OK)
				continue;
			// fetch_add returns the count before the addition: with 31 being served the next one
			// sees 31 and passes, the one after sees 32, takes its count back and is closed by the
			// socket's destructor.
			if (fShared->connections.fetch_add(1) >= kMaxConnections) {
				fShared->connections.fetch_sub(1);
				continue;
			}
			std::thread(Serve, fShared, std::move(socket)).detach();
		}
	}
}

void IpcServer::Serve(std::shared_ptr<Shared> shared, IpcSocket socket)
{
	ipc_frame request;
	if (socket.ReadFrame(&request, kRequestTimeout) == B_OK) {
		if (request.kind == IPC_INFO)
			AnswerRecord(*shared, &socket);
		else if (request.kind == IPC_DELIVER)
			Deliver(*shared, &socket, &request);
		// Deliver sets fd to -1 once the message has taken the descriptor; whatever is left is
		// closed here.
		if (request.fd >= 0)
			close(request.fd);
	}
	shared->connections.fetch_sub(1);
}

void IpcServer::AnswerRecord(const Shared& shared, IpcSocket* socket)
{
	ipc_frame answer;
	answer.kind = IPC_INFO_REPLY;
	BMessage info;
	RosterRegistry::RecordToMessage(shared.record, &info);
	if (flatten(info, &answer.payload) == B_OK)
		(void)socket->WriteFrame(answer, kAnswerTimeout);
}

void IpcServer::Deliver(Shared& shared, IpcSocket* socket, ipc_frame* request)
{
	BMessage message;
	status_t status = message.Unflatten(request->payload.data(), ssize_t(request->payload.size()));
	if (status == B_OK) {
		// A descriptor number is only trusted when it came with the frame itself.
		(void)message.RemoveName(kOutputField);
		if (request->fd >= 0 && message.what == B_ARGV_RECEIVED &&
		    message.AddInt32(kOutputField, request->fd) == B_OK)
			request->fd = -1; // the message owns it now
	}

	ipc_frame answer;
	answer.kind = IPC_ACK;
	bool wantsReply = (request->flags & IPC_WANTS_REPLY) != 0;
	auto peerReply = wantsReply ? std::make_shared<PeerReply>(shared.owed) : nullptr;
	// The acknowledgement is owed before the message is queued: handling it may end the
	// application at once.
	shared.owed->Add();
	if (status == B_OK)
		status = shared.Post(message, peerReply);
	if (status != B_OK)
		close_output(message);
	put_status(&answer.payload, status);
	bool acknowledged = socket->WriteFrame(answer, kAnswerTimeout) == B_OK;
	shared.owed->Settle();
	if (!wantsReply)
		return;
	if (!acknowledged || status != B_OK) {
		peerReply->Abandon();
		return;
	}

	BMessage reply = peerReply->Wait();
	ipc_frame replyFrame;
	replyFrame.kind = IPC_REPLY;
	put_status(&replyFrame.payload, B_OK);
	if (flatten(reply, &replyFrame.payload, 4) != B_OK) {
		replyFrame.payload.clear();
		put_status(&replyFrame.payload, B_ERROR);
	}
	(void)socket->WriteFrame(replyFrame, kAnswerTimeout);
	peerReply->Settle();
}
