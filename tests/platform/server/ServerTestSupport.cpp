/*
 * Turns the Qt event loop from the test's thread until something observable happens, and keeps a
 * record of what a window's handlers were called with. The handlers write that record under fLock,
 * and the accessors take the same lock and hand out copies, so a test can read while the window
 * goes on receiving. WaitFor joins the two halves by polling the record while events are pumped.
 */
#include "tests/platform/server/ServerTestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>

#include "platform/server/DisplayServer.h"
#include "platform/server/QtDisplayConnection.h"

bool pump_until(const std::function<bool()>& condition, int timeoutMs)
{
	QElapsedTimer timer;
	timer.start();
	for (;;) {
		QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
		QCoreApplication::sendPostedEvents();
		// Checked before the deadline, so the condition runs at least once even with a timeout of
		// 0, and one met in the last turn still counts.
		if (condition())
			return true;
		if (timer.elapsed() > timeoutMs)
			return false;
		QThread::msleep(1);
	}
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
	const display_id id = window->DisplayId();
	pump_until([&] {
		QtDisplayConnection* connection = display_server_connection();
		presenter = connection != nullptr ? connection->WindowOf(id) : nullptr;
		return presenter != nullptr;
	});
	return presenter;
}

RecordingWindow::RecordingWindow(BRect frame, const char* title)
    : BWindow(frame, title, B_DOCUMENT_WINDOW, 0)
{
}

void RecordingWindow::MessageReceived(BMessage* message)
{
	{
		std::lock_guard<std::mutex> guard(fLock);
		fReceived.push_back(*message);
	}
	// Called with fLock released: std::mutex is not recursive, so an override reached from here
	// that records something would deadlock.
	BWindow::MessageReceived(message);
}

void RecordingWindow::FrameMoved(BPoint where)
{
	BWindow::FrameMoved(where);
	std::lock_guard<std::mutex> guard(fLock);
	fLastMove = where;
}

void RecordingWindow::FrameResized(float width, float height)
{
	// The base class goes first, so a test that sees the new size in LastSize() knows the base
	// handling is over.
	BWindow::FrameResized(width, height);
	std::lock_guard<std::mutex> guard(fLock);
	fLastSize = BPoint(width, height);
}

bool RecordingWindow::QuitRequested()
{
	std::lock_guard<std::mutex> guard(fLock);
	fQuitRequests++;
	return fAllowQuit;
}

std::vector<uint32> RecordingWindow::Codes() const
{
	std::lock_guard<std::mutex> guard(fLock);
	std::vector<uint32> codes;
	for (const BMessage& message : fReceived)
		codes.push_back(message.what);
	return codes;
}

bool RecordingWindow::HasReceived(uint32 what) const
{
	std::lock_guard<std::mutex> guard(fLock);
	for (const BMessage& message : fReceived) {
		if (message.what == what)
			return true;
	}
	return false;
}

bool RecordingWindow::FindReceived(uint32 what, BMessage* copy) const
{
	std::lock_guard<std::mutex> guard(fLock);
	for (const BMessage& message : fReceived) {
		if (message.what == what) {
			*copy = message;
			return true;
		}
	}
	return false;
}

bool RecordingWindow::WaitFor(uint32 what, int timeoutMs) const
{
	return pump_until([&] { return HasReceived(what); }, timeoutMs);
}

BPoint RecordingWindow::LastMove() const
{
	std::lock_guard<std::mutex> guard(fLock);
	return fLastMove;
}

BPoint RecordingWindow::LastSize() const
{
	std::lock_guard<std::mutex> guard(fLock);
	return fLastSize;
}

int RecordingWindow::QuitRequests() const
{
	std::lock_guard<std::mutex> guard(fLock);
	return fQuitRequests;
}

void RecordingWindow::AllowQuit(bool allow)
{
	std::lock_guard<std::mutex> guard(fLock);
	fAllowQuit = allow;
}

void RecordingWindow::Change(const std::function<void()>& change)
{
	// The timeout is in microseconds, so 5 seconds; after that the change is skipped without a
	// report.
	if (LockWithTimeout(5000000) != B_OK)
		return;
	change();
	UpdateIfNeeded();
	Unlock();
}

void RecordingWindow::Close()
{
	if (LockWithTimeout(5000000) != B_OK)
		return;
	// Quits without asking QuitRequested(). No Unlock() follows, because Quit() destroys the
	// window, and the pointer must not be used afterwards.
	Quit();
	pump_events(20);
}
