/*
 * Passes messages from posting threads to one consumer in arrival order. A single mutex guards the
 * deque, the closed flag, the looper pointer and the wake-up function. Post appends under that
 * mutex, then signals the condition variable Next sleeps on and runs the wake-up function after
 * releasing it. Close is final: nothing here clears the closed flag again.
 */
#include "platform/app/MessageQueue.h"

#include <chrono>

#include "platform/app/LooperLock.h"

MessageQueue::MessageQueue(BLooper* looper, std::shared_ptr<LooperLock> lock)
    : fLooper(looper), fLock(std::move(lock))
{
}

MessageQueue::~MessageQueue() = default;

status_t MessageQueue::Post(std::unique_ptr<BMessage> message)
{
	if (message == nullptr)
		return B_BAD_VALUE;
	std::shared_ptr<std::function<void()>> wakeUp;
	{
		std::lock_guard<std::mutex> guard(fMutex);
		if (fClosed)
			return B_BAD_PORT_ID;
		fMessages.push_back(std::move(message));
		// Copying the shared_ptr keeps the function alive for the call below, even if SetWakeUp or
		// Close replaces it meanwhile.
		wakeUp = fWakeUp;
	}
	fPosted.notify_one();
	if (wakeUp != nullptr && *wakeUp)
		(*wakeUp)();
	return B_OK;
}

std::unique_ptr<BMessage> MessageQueue::Next(bigtime_t timeout)
{
	std::unique_lock<std::mutex> guard(fMutex);
	auto ready = [&] { return fClosed || !fMessages.empty(); };
	// The infinite value is tested first; a timeout of zero or less skips both waits and merely
	// polls.
	if (timeout == B_INFINITE_TIMEOUT)
		fPosted.wait(guard, ready);
	else if (timeout > 0)
		fPosted.wait_for(guard, std::chrono::microseconds(timeout), ready);
	if (fClosed || fMessages.empty())
		return nullptr;
	std::unique_ptr<BMessage> message = std::move(fMessages.front());
	fMessages.pop_front();
	return message;
}

int32 MessageQueue::Count() const
{
	std::lock_guard<std::mutex> guard(fMutex);
	return int32(fMessages.size());
}

void MessageQueue::SetWakeUp(std::function<void()> wakeUp)
{
	auto shared = wakeUp ? std::make_shared<std::function<void()>>(std::move(wakeUp)) : nullptr;
	std::lock_guard<std::mutex> guard(fMutex);
	fWakeUp = std::move(shared);
}

void MessageQueue::Close()
{
	std::deque<std::unique_ptr<BMessage>> dropped;
	{
		std::lock_guard<std::mutex> guard(fMutex);
		fClosed = true;
		fLooper = nullptr;
		dropped.swap(fMessages);
		fWakeUp.reset();
	}
	fPosted.notify_all();
	// Deleting them answers waiting senders with B_NO_REPLY; done outside the lock because
	// that may post elsewhere.
	dropped.clear();
}

bool MessageQueue::IsClosed() const
{
	std::lock_guard<std::mutex> guard(fMutex);
	return fClosed;
}

BLooper* MessageQueue::Looper() const
{
	std::lock_guard<std::mutex> guard(fMutex);
	return fLooper;
}

bool MessageQueue::LockLooper(bigtime_t timeout)
{
	if (fLock->Lock(timeout) != B_OK)
		return false;
	// Tested only once the lock is held, since Close may have cleared the pointer while this
	// thread waited.
	if (Looper() != nullptr)
		return true;
	fLock->Unlock();
	return false;
}
