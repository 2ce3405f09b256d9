/*
 * Runs the application's message dispatch and Qt's events in one loop; fWakePending lets many
 * Wakes share one queued Dispatch.
 */
#include "platform/server/QtMainLoop.h"

#include <QEventLoop>

#include "platform/server/MainThread.h"

QtMainLoop::QtMainLoop() = default;

QtMainLoop::~QtMainLoop() = default;

void QtMainLoop::Run(const std::function<void()>& dispatchPending)
{
	MainThread::AssertCurrent("QtMainLoop::Run");
	QEventLoop loop;
	fDispatch = &dispatchPending;
	fLoop = &loop;
	fStopped = false;
	// Waiting messages are handled before the loop turns. A Stop among them would quit a loop not
	// yet running, so fStopped is tested before exec.
	dispatchPending();
	if (!fStopped)
		loop.exec();
	fLoop = nullptr;
	fDispatch = nullptr;
}

void QtMainLoop::Dispatch()
{
	// Clear first: a Wake that comes while the messages are dispatched queues another call.
	fWakePending.store(false);
	if (fDispatch != nullptr && !fStopped)
		(*fDispatch)();
}

void QtMainLoop::Wake()
{
	if (fWakePending.exchange(true))
		return;
	if (MainThread::Post([this] { Dispatch(); }) != B_OK)
		fWakePending.store(false);
}

void QtMainLoop::Stop()
{
	MainThread::AssertCurrent("QtMainLoop::Stop");
	fStopped = true;
	if (fLoop != nullptr)
		fLoop->quit();
}
