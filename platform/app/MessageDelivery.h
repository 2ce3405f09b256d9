#pragma once

// How a message travels: the reply machinery shared by a sender and the message it delivered,
// and the delivery entry that loopers, messengers and the inter-application transport use to
// queue a message with its target and reply information. Every function may be called from
// any thread; a message itself still belongs to one thread at a time.

#include <condition_variable>
#include <memory>
#include <mutex>

#include "platform/app/Message.h"

class BMessenger;
class MessageQueue;

// Where the answer to a delivered message goes. The delivered message holds it (copies of the
// message do not); when that message is deleted unanswered, an implementation answers
// B_NO_REPLY from its destructor, so a waiting sender is never left hanging.
class ReplyTarget {
public:
	virtual ~ReplyTarget() = default;

	// Sends the reply; B_DUPLICATE_REPLY when one was sent already.
	virtual status_t SendReply(const BMessage& reply, bigtime_t timeout) = 0;
	// True when the sender waits for the reply (a send with a reply message).
	virtual bool IsSourceWaiting() const = 0;
};

// The meeting point of a sender that waits and the one reply it waits for.
class ReplyChannel {
public:
	// Keeps the first reply offered; later ones get B_DUPLICATE_REPLY.
	status_t Offer(const BMessage& reply);
	// Waits up to timeout (microseconds, or B_INFINITE_TIMEOUT) for the reply.
	status_t Wait(BMessage* reply, bigtime_t timeout);

private:
	std::mutex fLock;
	std::condition_variable fArrived;
	bool fHasReply = false;
	BMessage fReply;
};

// A reply target for a sender in this process that waits on a ReplyChannel.
class LocalReplyTarget : public ReplyTarget {
public:
	explicit LocalReplyTarget(std::shared_ptr<ReplyChannel> channel);
	~LocalReplyTarget() override;

	status_t SendReply(const BMessage& reply, bigtime_t timeout) override;
	bool IsSourceWaiting() const override { return true; }

private:
	std::shared_ptr<ReplyChannel> fChannel;
	bool fReplied = false;
};

class MessageDelivery {
public:
	// Queues a copy of message for the handler of token in the looper of queue (preferred:
	// the looper's preferred handler at the time it is handled). The copy carries replyTarget
	// (a waiting sender) and replyTo (where an asynchronous reply goes), either may be null.
	// B_BAD_PORT_ID when the looper has gone.
	static status_t Post(const std::shared_ptr<MessageQueue>& queue, const BMessage& message,
	                     uint32 token, bool preferred, std::shared_ptr<ReplyTarget> replyTarget,
	                     const BMessenger* replyTo);

	// Queues a copy of message for a local messenger's target with a reply target of the
	// caller's (the transport uses this for messages from other applications).
	static status_t PostToLocal(const BMessenger& target, const BMessage& message,
	                            std::shared_ptr<ReplyTarget> replyTarget);

	static void MarkReply(BMessage* message, bool isReply);
};
