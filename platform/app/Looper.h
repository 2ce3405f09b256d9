#pragma once

// BLooper: a thread with an unbounded message queue. Posting copies the message into the queue
// and never blocks; the thread takes messages out one at a time, in posting order, and
// dispatches each to its handler with the looper locked.
//
// DO: post from any thread; lock the looper before touching its handlers from another thread.
// DO NOT: wait for a looper's lock from the main thread without a timeout (see
// doc/threading.md); delete a running looper (call Quit with it locked).

#include <atomic>
#include <memory>
#include <vector>

#include "platform/app/Handler.h"
#include "platform/kernel/OS.h"

class LooperLock;
class MessageQueue;

class BLooper : public BHandler {
public:
	explicit BLooper(const char* name = nullptr, int32 priority = B_NORMAL_PRIORITY);
	~BLooper() override;

	// Starts the looper's thread; returns its id.
	virtual thread_id Run();
	// Ends the looper: called by the looper's thread (or by another with the lock held, which
	// then waits for the thread). The looper deletes itself once its thread has ended.
	virtual void Quit();
	virtual bool QuitRequested();

	// Queues a copy of the message. Fails once the looper is quitting or gone, or for a handler
	// of another looper; a caller that drops the result says why.
	[[nodiscard]] status_t PostMessage(uint32 command);
	[[nodiscard]] status_t PostMessage(BMessage* message);
	[[nodiscard]] status_t PostMessage(uint32 command, BHandler* handler,
	                                   BHandler* replyTo = nullptr);
	[[nodiscard]] status_t PostMessage(BMessage* message, BHandler* handler,
	                                   BHandler* replyTo = nullptr);

	virtual void DispatchMessage(BMessage* message, BHandler* handler);
	void MessageReceived(BMessage* message) override;
	BMessage* DetachCurrentMessage();

	void AddHandler(BHandler* handler);
	bool RemoveHandler(BHandler* handler);
	int32 CountHandlers() const;
	BHandler* HandlerAt(int32 index) const;
	void SetPreferredHandler(BHandler* handler) { fPreferred = handler; }

	bool Lock();
	void Unlock();
	status_t LockWithTimeout(bigtime_t timeout);
	bool IsLocked() const;
	thread_id LockingThread() const;

	thread_id Thread() const { return fThread; }
	bool IsRunning() const;
	// Messages waiting in the queue (for tests and diagnostics).
	int32 CountQueuedMessages() const;

	// Whether the application counts this looper among its windows. A flag rather than a
	// virtual call, since the count may run while a window is being destroyed in its thread.
	bool IsWindowLooper() const { return fIsWindowLooper.load(std::memory_order_acquire); }

	// Every looper of the process, for BApplication's window count; hold the list lock
	// (LockLooperList/UnlockLooperList) around a walk.
	static bool LockLooperList();
	static void UnlockLooperList();
	static int32 CountLoopers();
	static BLooper* LooperAt(int32 index);
	static bool IsLooperValid(const BLooper* looper);

	// The queue outlives the looper while messengers still point at it; a post to a queue
	// whose looper has gone fails with B_BAD_PORT_ID.
	std::shared_ptr<MessageQueue> Queue() const { return fQueue; }

protected:
	// Runs the message loop in the calling thread (BApplication runs it in the main thread)
	// until the looper quits. A looper run this way is not deleted when it quits: its owner
	// deletes it after Loop returns.
	void Loop();
	// For a thread that also runs another event loop: dispatches the messages queued now (not
	// those they post) in the calling thread, which becomes the looper's thread, and returns
	// false once the looper has quit. Pair it with Queue()->SetWakeUp.
	bool DispatchQueuedMessages();
	// Called after each dispatched message, with the looper locked (windows flush their
	// pending updates here).
	virtual void DispatchFinished() {}
	// Called in the looper's thread each time the queue has been drained.
	virtual void QueueDrained() {}
	// Windows (alerts and file panels too) call this in their constructor.
	void SetIsWindowLooper() { fIsWindowLooper.store(true, std::memory_order_release); }

private:
	static status_t ThreadEntry(void* data);
	// Handles one message with the looper locked; false once the looper quits.
	bool DispatchOne(std::unique_ptr<BMessage> message);
	BHandler* ResolveTarget(BMessage* message);
	void HandleQuitRequest(BMessage* message);
	void EndLoop();

	std::shared_ptr<LooperLock> fLock;
	std::shared_ptr<MessageQueue> fQueue;
	std::vector<BHandler*> fHandlers;
	BHandler* fPreferred = nullptr;
	BMessage* fCurrentMessage = nullptr;
	thread_id fThread = -1;
	std::atomic<bool> fIsWindowLooper{false};
	int32 fPriority;
	// Set by Run: the thread was spawned for this looper, which deletes it when it quits.
	bool fSpawned = false;
	// Set in the looper's thread when it is to stop after the current message.
	bool fQuitting = false;
	struct LoopState;
	std::shared_ptr<LoopState> fLoopState;
};
