/*
 * Logs a window's messages and hooks into a shared record, and keeps its last geometry and quit
 * count under a mutex of its own, so that a test thread can read them while the window runs.
 * Change and Close work from outside under the window's lock, taken with a bound so that a hung
 * window does not hang the test. drain relies on MessageReceived counting sync messages apart from
 * the rest.
 */
#include "RecordingWindow.h"

#include <string>

#include "platform/app/Messenger.h"

namespace {

// How long a test waits for a window's lock before it gives up on a hung window.
constexpr bigtime_t kLockBound = 20000000;

} // namespace

RecordingWindow::RecordingWindow(std::shared_ptr<MessageRecord> record, BRect frame,
                                 const char* title)
    : BWindow(frame, title, B_DOCUMENT_WINDOW, 0), fRecord(std::move(record))
{
}

RecordingWindow::RecordingWindow(BRect frame, const char* title)
    : RecordingWindow(std::make_shared<MessageRecord>(), frame, title)
{
}

RecordingWindow::~RecordingWindow()
{
	fRecord->MarkDeleted();
}

void RecordingWindow::MessageReceived(BMessage* message)
{
	// A sync goes neither to the hook nor to the base class, so draining does not disturb what a
	// test observes.
	if (message->what == kRecordingSync) {
		fRecord->AddSync();
		return;
	}
	// Recorded before the hook runs, so a test woken by this message may find the hook still at
	// work; drain waits that out.
	fRecord->Add(*message, this);
	if (fOnMessage && fOnMessage(message))
		return;
	BWindow::MessageReceived(message);
}

void RecordingWindow::FrameMoved(BPoint where)
{
	{
		// The position is stored before the event is logged, so a test that has seen the event
		// reads this move or a later one.
		std::lock_guard<std::mutex> guard(fLock);
		fLastMove = where;
	}
	fRecord->Event("moved " + std::to_string(int(where.x)) + "," + std::to_string(int(where.y)));
}

void RecordingWindow::FrameResized(float width, float height)
{
	{
		std::lock_guard<std::mutex> guard(fLock);
		fLastSize = BPoint(width, height);
	}
	fRecord->Event("resized " + std::to_string(int(width)) + "x" + std::to_string(int(height)));
}

void RecordingWindow::MenusBeginning()
{
	fRecord->Event("menus beginning");
	if (fOnMenusBeginning)
		fOnMenusBeginning();
}

void RecordingWindow::MenusEnded()
{
	fRecord->Event("menus ended");
}

bool RecordingWindow::QuitRequested()
{
	{
		std::lock_guard<std::mutex> guard(fLock);
		fQuitRequests++;
	}
	fRecord->Event("quit requested");
	return fAllowQuit;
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

void RecordingWindow::Change(const std::function<void()>& change)
{
	// On a timeout the change is not run, and the caller is not told.
	if (LockWithTimeout(kLockBound) != B_OK)
		return;
	change();
	UpdateIfNeeded();
	Unlock();
}

void RecordingWindow::Close()
{
	if (LockWithTimeout(kLockBound) == B_OK)
		Quit();
}

bool drain(RecordingWindow* window)
{
	BMessenger messenger(window);
	MessageRecord& record = window->Received();
	// Counting on from the present number keeps syncs of an earlier drain from ending this one:
	// from 3, it waits for 4 and then 5.
	const int32 before = record.Syncs();
	if (messenger.SendMessage(kRecordingSync) != B_OK || !record.WaitForSyncs(before + 1))
		return false;
	if (messenger.SendMessage(kRecordingSync) != B_OK || !record.WaitForSyncs(before + 2))
		return false;
	// The window holds its lock until it has finished the message, its display update
	// included; once the lock is free, that has happened.
	if (window->LockWithTimeout(kLockBound) != B_OK)
		return false;
	window->Unlock();
	return true;
}
