#pragma once

// QtMainLoop: BApplication's main loop on the Qt event loop. Run turns Qt's loop in the main
// thread; each Wake (from any thread) queues one call of the application's dispatchPending on
// that loop, so the application's messages and the widgets' events take turns in one thread.
// Owned by the display server.

#include <atomic>
#include <functional>

#include "platform/app/MainLoop.h"

class QEventLoop;

class QtMainLoop : public MainLoop {
public:
	QtMainLoop();
	~QtMainLoop() override;

	void Run(const std::function<void()>& dispatchPending) override;
	void Wake() override;
	void Stop() override;

private:
	void Dispatch();

	const std::function<void()>* fDispatch = nullptr;
	QEventLoop* fLoop = nullptr;
	bool fStopped = false;
	std::atomic<bool> fWakePending{false};
};
