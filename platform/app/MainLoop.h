#pragma once

// MainLoop: the desktop's event loop, as BApplication::Run drives it in the main thread. The
// display server implements it and attaches it before the application runs; without one, Run
// is a plain looper loop in the calling thread (that is how the application is tested).
//
// DO: call Wake from any thread; it must never block.
// DO NOT: dispatch the application's messages anywhere but inside Run, in the main thread.

#include <functional>

class MainLoop {
public:
	virtual ~MainLoop() = default;

	// Runs the event loop in the calling (main) thread until Stop is called. It calls
	// dispatchPending in that thread soon after each Wake, and once at the start.
	virtual void Run(const std::function<void()>& dispatchPending) = 0;
	// Any thread: messages wait for the application; have Run call dispatchPending soon.
	virtual void Wake() = 0;
	// Main thread, from inside dispatchPending: Run returns once the call has ended.
	virtual void Stop() = 0;
};
