#pragma once

// MessageQueue: the unbounded queue of one looper. Any thread posts (never blocking); only the
// looper's thread takes messages out. Messengers hold it weakly; it outlives its looper while
// they do, and once the looper has gone (Close) every post fails with B_BAD_PORT_ID.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/app/Message.h"
#include "platform/kernel/OS.h"

class BLooper;
class LooperLock;

class MessageQueue {
public:
	MessageQueue(BLooper* looper, std::shared_ptr<LooperLock> lock);
	MessageQueue(const MessageQueue&) = delete;
	MessageQueue& operator=(const MessageQueue&) = delete;
	~MessageQueue();

	// Appends the message; B_BAD_PORT_ID (and the message dropped) once closed.
	status_t Post(std::unique_ptr<BMessage> message);
	// The looper's thread: the oldest message, waiting up to timeout; nullptr when none came
	// or the queue is closed.
	std::unique_ptr<BMessage> Next(bigtime_t timeout);
	int32 Count() const;

	// Called after every post, from the posting thread, outside the queue's lock; it must not
	// block. Lets a looper that is driven by another event loop be woken (nullptr: none).
	void SetWakeUp(std::function<void()> wakeUp);

	// The looper's side.
	void Close();
	bool IsClosed() const;
	BLooper* Looper() const;
	void SetThread(thread_id thread) { fThread.store(thread); }
	thread_id Thread() const { return fThread.load(); }
	const std::shared_ptr<LooperLock>& Lock() const { return fLock; }
	// Locks the looper if it still exists.
	bool LockLooper(bigtime_t timeout = B_INFINITE_TIMEOUT);

private:
	mutable std::mutex fMutex;
	std::condition_variable fPosted;
	std::deque<std::unique_ptr<BMessage>> fMessages;
	std::shared_ptr<std::function<void()>> fWakeUp;
	BLooper* fLooper;
	bool fClosed = false;
	std::atomic<thread_id> fThread{-1};
	std::shared_ptr<LooperLock> fLock;
};
