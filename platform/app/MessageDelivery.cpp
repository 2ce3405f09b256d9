/*
 * Queues copies of messages and carries one reply back to a waiting sender. Post stamps the queued
 * copy with its target handler and reply route. A LocalReplyTarget offers the answer to a
 * ReplyChannel, where the sender blocks in Wait; fLock guards the stored reply and its flag.
 */
#include "platform/app/MessageDelivery.h"

#include <chrono>

#include "platform/app/MessageQueue.h"
#include "platform/app/Messenger.h"

status_t ReplyChannel::Offer(const BMessage& reply)
{
	{
		std::lock_guard<std::mutex> guard(fLock);
		// The first reply wins, so what a waiting sender reads cannot change afterwards.
		if (fHasReply)
			return B_DUPLICATE_REPLY;
		fReply = reply;
		fHasReply = true;
	}
	fArrived.notify_all();
	return B_OK;
}

status_t ReplyChannel::Wait(BMessage* reply, bigtime_t timeout)
{
	std::unique_lock<std::mutex> guard(fLock);
	// Testing the flag covers replies offered before the wait began, as well as spurious wakeups.
	auto arrived = [&] { return fHasReply; };
	// A negative timeout such as -5 becomes 0, which merely polls.
	if (timeout == B_INFINITE_TIMEOUT)
		fArrived.wait(guard, arrived);
	else if (!fArrived.wait_for(guard, std::chrono::microseconds(timeout < 0 ? 0 : timeout),
	                            arrived))
		return B_TIMED_OUT;
	*reply = fReply;
	return B_OK;
}

LocalReplyTarget::LocalReplyTarget(std::shared_ptr<ReplyChannel> channel)
    : fChannel(std::move(channel))
{
}

LocalReplyTarget::~LocalReplyTarget()
{
	if (fReplied)
		return;
	// Without this answer, a sender waiting with B_INFINITE_TIMEOUT would block forever.
	BMessage noReply(B_NO_REPLY);
	MessageDelivery::MarkReply(&noReply, true);
	(void)fChannel->Offer(noReply); // the sender may have stopped waiting
}

status_t LocalReplyTarget::SendReply(const BMessage& reply, bigtime_t)
{
	if (fReplied)
		return B_DUPLICATE_REPLY;
	status_t status = fChannel->Offer(reply);
	// Set even if the offer failed, so the destructor does not offer B_NO_REPLY as well.
	fReplied = true;
	return status;
}

status_t MessageDelivery::Post(const std::shared_ptr<MessageQueue>& queue, const BMessage& message,
                               uint32 token, bool preferred,
                               std::shared_ptr<ReplyTarget> replyTarget, const BMessenger* replyTo)
{
	if (queue == nullptr)
		return B_BAD_PORT_ID;
	auto copy = std::make_unique<BMessage>(message);
	copy->fReplyTarget = std::move(replyTarget);
	copy->fReplyTo = replyTo != nullptr ? std::make_shared<BMessenger>(*replyTo) : nullptr;
	copy->fReplied = false;
	copy->fWasDelivered = true;
	// Token 7 with preferred set is stored as 0 and false.
	copy->fTargetToken = preferred ? 0 : token;
	copy->fHasTargetToken = !preferred;
	return queue->Post(std::move(copy));
}

status_t MessageDelivery::PostToLocal(const BMessenger& target, const BMessage& message,
                                      std::shared_ptr<ReplyTarget> replyTarget)
{
	// The locked pointer keeps the queue alive until the post is done.
	std::shared_ptr<MessageQueue> queue = target.fQueue.lock();
	if (target.fRemote != nullptr || queue == nullptr)
		return B_BAD_PORT_ID;
	if (!target.IsValid())
		return B_BAD_PORT_ID;
	return Post(queue, message, target.fHandlerToken, target.fPreferredHandler,
	            std::move(replyTarget), nullptr);
}

void MessageDelivery::MarkReply(BMessage* message, bool isReply)
{
	message->fIsReply = isReply;
}
