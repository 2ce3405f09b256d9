#pragma once

// Shared pieces of the looper, messenger and runner tests: the recording looper and handler,
// and a latch a handler can block on, with a bound, so that a fault fails instead of hanging.

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "tests/support/RecordingHandler.h"
#include "tests/support/RecordingLooper.h"
#include "tests/support/WaitUntil.h"

// A one-shot latch that a handler can block on.
class Gate {
public:
	// Notifies under the lock: the waiter may destroy the gate as soon as it sees it open.
	void Open()
	{
		std::lock_guard<std::mutex> guard(fLock);
		fOpen = true;
		fChanged.notify_all();
	}
	bool IsOpen()
	{
		std::lock_guard<std::mutex> guard(fLock);
		return fOpen;
	}
	bool Wait()
	{
		std::unique_lock<std::mutex> guard(fLock);
		return fChanged.wait_for(guard, kWaitBound, [&] { return fOpen; });
	}

private:
	std::mutex fLock;
	std::condition_variable fChanged;
	bool fOpen = false;
};
