#pragma once

// MainThread: the one marshalling point from any thread to the main (GUI) thread, where every Qt
// widget lives. Post queues a task that runs in posting order on the main thread; Call runs a
// task there and waits for it, with a bound. Adopt is called once, on the main thread, after the
// QApplication exists; every other function may be called from any thread.
//
// DO: touch Qt widgets only inside tasks (or handlers that Qt calls on the main thread).
// DO NOT: Call from the main thread expecting a queue (it runs at once); hold a lock that the
// main thread may need while Calling without a bound.

#include <functional>

#include "platform/support/SupportDefs.h"

class MainThread {
public:
	// Records the calling thread as the main thread and creates the dispatcher that runs tasks
	// in Qt's event loop. Needs a QCoreApplication.
	static void Adopt();
	// Drops the dispatcher; tasks posted afterwards are discarded. Main thread only.
	static void Release();

	static bool IsCurrent();
	// Debug builds stop here when a Qt call is made from another thread.
	static void AssertCurrent(const char* where);

	// Queues the task for the main thread; never blocks. Fails with B_NO_INIT when no
	// dispatcher exists (the task is dropped).
	static status_t Post(std::function<void()> task);
	// Runs the task on the main thread and waits until it has run: directly when called there,
	// otherwise marshalled. Fails with B_TIMED_OUT when the main thread did not get to it within
	// the timeout; the task then still runs later, so it must own what it touches.
	[[nodiscard]] static status_t Call(std::function<void()> task, bigtime_t timeout);
};
