#pragma once

// LooperLock: the recursive lock of one looper. Shared between the looper and the messengers
// that aim at it, so that a thread waiting for the lock of a looper that is being deleted
// wakes with a failure instead of touching freed memory. Any thread.

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "platform/kernel/OS.h"

class LooperLock {
public:
	// B_OK, B_TIMED_OUT, or B_BAD_VALUE once the looper has gone.
	status_t Lock(bigtime_t timeout = B_INFINITE_TIMEOUT);
	void Unlock();
	// Releases every level the calling thread holds and returns how many there were.
	int32 UnlockAll();
	bool IsLockedByCaller() const;
	thread_id Owner() const { return fOwner.load(); }
	// The looper is going: waiting and later Lock calls fail.
	void MarkGone();

private:
	mutable std::mutex fMutex;
	std::condition_variable fReleased;
	std::atomic<thread_id> fOwner{-1};
	int32 fCount = 0;
	bool fGone = false;
};
