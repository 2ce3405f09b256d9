/*
 * Lets a test in the main thread wait for what a window's thread does: each wait turns the Qt
 * event loop between checks, so updates and posted messages keep moving while the condition is
 * false.
 */
#include "tests/platform/server/ServerTestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>

#include "platform/server/DisplayServer.h"
#include "platform/server/QtDisplayConnection.h"

bool pump_until(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
	return wait_until(
	    [&] {
		    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
		    QCoreApplication::sendPostedEvents();
		    return condition();
	    },
	    timeout);
}

void pump_events(int milliseconds)
{
	QElapsedTimer timer;
	timer.start();
	while (timer.elapsed() < milliseconds) {
		QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
		QThread::msleep(1);
	}
}

ServerWindow* presenter_of(const BWindow* window)
{
	ServerWindow* presenter = nullptr;
	// The id is read once, but the connection and presenter are looked up on each turn, since
	// either may not exist yet. The result is null after a timeout.
	const display_id id = window->DisplayId();
	pump_until([&] {
		QtDisplayConnection* connection = display_server_connection();
		presenter = connection != nullptr ? connection->WindowOf(id) : nullptr;
		return presenter != nullptr;
	});
	return presenter;
}

bool pump_until_received(const RecordingWindow* window, uint32 what)
{
	return pump_until([&] { return window->Received().Count(what) > 0; });
}

void close_window(RecordingWindow* window)
{
	window->Close();
	pump_events(20);
}
