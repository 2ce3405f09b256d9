#pragma once

// Test teardown: quits every window of the application and waits until each has gone. A window
// that quits by itself meanwhile (a file panel after its cancel, an alert) may be deleted at any
// moment, so it is never locked through a bare pointer: each one is reached through a messenger
// made while the looper list is held, which finds a window that has gone instead of touching it.
// Test thread; the application must not be locked by the caller.

#include <gtest/gtest.h>

#include "platform/app/Application.h"
#include "platform/app/Messenger.h"
#include "platform/kernel/OS.h"
#include "tests/support/WaitUntil.h"

inline void quit_every_window(BApplication* app)
{
	const bool gone = wait_until([&] {
		for (;;) {
			BMessenger window;
			BLooper::LockLooperList();
			BLooper* first = app->WindowAt(0);
			if (first != nullptr)
				window = BMessenger(nullptr, first);
			BLooper::UnlockLooperList();
			if (first == nullptr)
				return true;
			if (!window.LockTarget()) {
				// On its way out already: it leaves the list once its destructors have run.
				return false;
			}
			// Locked, it cannot be deleted; Quit unlocks it and waits until it has gone.
			BLooper* looper = nullptr;
			(void)window.Target(&looper);
			looper->Quit();
		}
	});
	if (!gone)
		ADD_FAILURE() << "a window did not go within the time allowed";
}
