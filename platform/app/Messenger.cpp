/*
 * Resolves an address to either a local queue plus handler token or a remote target, and sends
 * through whichever is set. The remote target is tested first throughout, and the local fields
 * matter only without one. Local sends lock the weak queue pointer, check that the token still
 * belongs to that queue unless the preferred handler is meant, and go through MessageDelivery. The
 * synchronous variants add a reply channel and block on it.
 */
#include "platform/app/Messenger.h"

#include <unistd.h>

#include <atomic>

#include "platform/app/Handler.h"
#include "platform/app/Looper.h"
#include "platform/app/LooperLock.h"
#include "platform/app/MessageDelivery.h"
#include "platform/app/MessageQueue.h"
#include "platform/app/RemoteTarget.h"

namespace {

using RemoteResolver = std::shared_ptr<RemoteTarget> (*)(const char*, team_id);
// Null until SetRemoteResolver is called; until then the signature constructor yields an invalid
// messenger and B_BAD_VALUE. Atomic, so it can be installed while other threads build messengers.
std::atomic<RemoteResolver> sRemoteResolver{nullptr};

} // namespace

BMessenger::BMessenger() = default;

BMessenger::BMessenger(const BHandler* handler, const BLooper* looper, status_t* result)
{
	status_t status = B_OK;
	if (handler != nullptr) {
		// A handler must already belong to a looper, and a looper passed along with it must be
		// that same one. On failure the queue stays empty and the team -1, so later sends answer
		// B_BAD_PORT_ID.
		BLooper* owner = handler->Looper();
		if (owner == nullptr)
			status = B_BAD_HANDLER;
		else if (looper != nullptr && looper != owner)
			status = B_MISMATCHED_VALUES;
		else {
			fQueue = owner->Queue();
			fHandlerToken = handler->Token();
			fPreferredHandler = false;
		}
	} else if (looper != nullptr) {
		fQueue = looper->Queue();
		fHandlerToken = looper->Token();
		fPreferredHandler = true;
	} else {
		status = B_BAD_VALUE;
	}
	if (status == B_OK)
		fTeam = team_id(getpid());
	if (result != nullptr)
		*result = status;
}

BMessenger::BMessenger(const char* signature, team_id team, status_t* result)
{
	status_t status = B_BAD_VALUE;
	RemoteResolver resolver = sRemoteResolver.load();
	// Either a signature or a team is enough; a team of -1 means that only the signature selects.
	if ((signature != nullptr || team >= 0) && resolver != nullptr) {
		fRemote = resolver(signature, team);
		if (fRemote != nullptr) {
			fTeam = fRemote->Team();
			status = B_OK;
		}
	}
	if (result != nullptr)
		*result = status;
}

BMessenger::BMessenger(const BMessenger& other) = default;

BMessenger& BMessenger::operator=(const BMessenger& other) = default;

BMessenger::~BMessenger() = default;

bool BMessenger::IsValid() const
{
	if (fRemote != nullptr)
		return fRemote->IsValid();
	std::shared_ptr<MessageQueue> queue = fQueue.lock();
	if (queue == nullptr || queue->IsClosed())
		return false;
	// The preferred handler needs only an open queue. A specific handler must also still be
	// registered with this very queue.
	return fPreferredHandler || BHandler::IsTokenInQueue(fHandlerToken, queue.get());
}

bool BMessenger::IsTargetLocal() const
{
	return fRemote == nullptr && !fQueue.expired();
}

BHandler* BMessenger::Target(BLooper** looper) const
{
	BLooper* owner = nullptr;
	BHandler* handler = nullptr;
	std::shared_ptr<MessageQueue> queue = fRemote == nullptr ? fQueue.lock() : nullptr;
	if (queue != nullptr)
		owner = queue->Looper();
	// For a preferred-handler messenger the result stays nullptr although *looper is set, so
	// callers should look at both.
	if (owner != nullptr && !fPreferredHandler &&
	    BHandler::IsTokenInQueue(fHandlerToken, queue.get()))
		handler = BHandler::HandlerForToken(fHandlerToken);
	if (looper != nullptr)
		*looper = owner;
	return handler;
}

bool BMessenger::LockTarget() const
{
	std::shared_ptr<MessageQueue> queue = fRemote == nullptr ? fQueue.lock() : nullptr;
	return queue != nullptr && queue->LockLooper();
}

status_t BMessenger::SendMessage(uint32 command, BHandler* replyTo) const
{
	BMessage message(command);
	return SendMessage(&message, replyTo);
}

status_t BMessenger::SendMessage(BMessage* message, BHandler* replyTo, bigtime_t timeout) const
{
	// Without a reply handler an empty messenger is passed on; it is not valid, so the next
	// overload hands no reply address to the local delivery.
	return SendMessage(message, replyTo != nullptr ? BMessenger(replyTo) : BMessenger(), timeout);
}

status_t BMessenger::SendMessage(BMessage* message, BMessenger replyTo, bigtime_t timeout) const
{
	if (message == nullptr)
		return B_BAD_VALUE;
	if (fRemote != nullptr)
		return fRemote->Deliver(*message, replyTo, timeout);
	std::shared_ptr<MessageQueue> queue = fQueue.lock();
	if (queue == nullptr)
		return B_BAD_PORT_ID;
	if (!fPreferredHandler && !BHandler::IsTokenInQueue(fHandlerToken, queue.get()))
		return B_BAD_PORT_ID;
	// A local queue takes every message at once, so there is no delivery to time out.
	return MessageDelivery::Post(queue, *message, fHandlerToken, fPreferredHandler, nullptr,
	                             replyTo.IsValid() ? &replyTo : nullptr);
}

status_t BMessenger::SendMessage(uint32 command, BMessage* reply) const
{
	BMessage message(command);
	return SendMessage(&message, reply);
}

status_t BMessenger::SendMessage(BMessage* message, BMessage* reply, bigtime_t deliveryTimeout,
                                 bigtime_t replyTimeout) const
{
	if (message == nullptr || reply == nullptr)
		return B_BAD_VALUE;
	if (fRemote != nullptr) {
		run_blocking_wait_hook();
		return fRemote->DeliverWithReply(*message, reply, deliveryTimeout, replyTimeout);
	}
	std::shared_ptr<MessageQueue> queue = fQueue.lock();
	if (queue == nullptr)
		return B_BAD_PORT_ID;
	if (!fPreferredHandler && !BHandler::IsTokenInQueue(fHandlerToken, queue.get()))
		return B_BAD_PORT_ID;
	// The target's thread, or a thread that holds its lock, would wait for itself.
	thread_id me = find_thread(nullptr);
	if (queue->Thread() == me || queue->Lock()->Owner() == me)
		return B_WOULD_BLOCK;

	// Held by shared_ptr because a timed-out wait returns while the message may still sit
	// unanswered in the queue.
	auto channel = std::make_shared<ReplyChannel>();
	status_t status = MessageDelivery::Post(queue, *message, fHandlerToken, fPreferredHandler,
	                                        std::make_shared<LocalReplyTarget>(channel), nullptr);
	if (status != B_OK)
		return status;
	run_blocking_wait_hook();
	status = channel->Wait(reply, replyTimeout);
	// After a failed wait, a timeout included, the reply holds B_NO_REPLY rather than old
	// contents. The earlier error returns leave it untouched.
	if (status != B_OK)
		*reply = BMessage(B_NO_REPLY);
	return status;
}

bool BMessenger::operator==(const BMessenger& other) const
{
	// Remote messengers are equal only when they share the same target object, as copies do; the
	// team is not compared.
	if (fRemote != nullptr || other.fRemote != nullptr)
		return fRemote == other.fRemote;
	// Ordering by owner compares the weak pointers without locking them, so the result stays the
	// same after the queue has been destroyed. Two default-constructed messengers compare equal.
	bool sameQueue = !fQueue.owner_before(other.fQueue) && !other.fQueue.owner_before(fQueue);
	return sameQueue && fPreferredHandler == other.fPreferredHandler &&
	       fHandlerToken == other.fHandlerToken;
}

void BMessenger::SetRemoteResolver(std::shared_ptr<RemoteTarget> (*resolver)(const char* signature,
                                                                             team_id team))
{
	sRemoteResolver.store(resolver);
}

BMessenger BMessenger::ForRemote(std::shared_ptr<RemoteTarget> target, team_id team)
{
	BMessenger messenger;
	messenger.fRemote = std::move(target);
	messenger.fTeam = team;
	return messenger;
}
