/*
 * Ownership is a thread id plus a nesting count, changed under fMutex: the owner's Lock calls
 * nest, while other threads wait on fReleased until the owner is -1 or the looper has gone.
 */
#include "platform/app/LooperLock.h"

#include <chrono>

status_t LooperLock::Lock(bigtime_t timeout)
{
	thread_id me = find_thread(nullptr);
	std::unique_lock<std::mutex> guard(fMutex);
	if (fGone)
		return B_BAD_VALUE;
	if (fOwner.load() == me) {
		fCount++;
		return B_OK;
	}
	auto available = [&] { return fOwner.load() < 0 || fGone; };
	if (timeout == B_INFINITE_TIMEOUT) {
		fReleased.wait(guard, available);
	} else if (!fReleased.wait_for(guard, std::chrono::microseconds(timeout < 0 ? 0 : timeout),
	                               available)) {
		return B_TIMED_OUT;
	}
	// MarkGone ends the wait too, so a woken thread checks again before it takes ownership.
	if (fGone)
		return B_BAD_VALUE;
	fOwner.store(me);
	fCount = 1;
	return B_OK;
}

void LooperLock::Unlock()
{
	std::lock_guard<std::mutex> guard(fMutex);
	if (fOwner.load() != find_thread(nullptr) || fCount == 0)
		return;
	// After two Lock calls, the first Unlock keeps ownership (2 to 1) and the second wakes one
	// waiter.
	if (--fCount == 0) {
		fOwner.store(-1);
		fReleased.notify_one();
	}
}

int32 LooperLock::UnlockAll()
{
	std::lock_guard<std::mutex> guard(fMutex);
	if (fOwner.load() != find_thread(nullptr))
		return 0;
	int32 count = fCount;
	fCount = 0;
	fOwner.store(-1);
	fReleased.notify_one();
	return count;
}

bool LooperLock::IsLockedByCaller() const
{
	return fOwner.load() == find_thread(nullptr);
}

void LooperLock::MarkGone()
{
	std::lock_guard<std::mutex> guard(fMutex);
	fGone = true;
	fReleased.notify_all();
}
