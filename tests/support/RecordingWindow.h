#pragma once

// A window that records what reaches it: every message its MessageReceived gets, its frame
// changes and hooks (as events: "moved x,y", "resized wxh", "menus beginning", "menus ended",
// "quit requested") and its deletion. The record outlives the window, so that a test can read
// it once the window has gone. A test may handle messages itself, refuse quit requests and act
// when menus open.

#include <functional>
#include <memory>
#include <mutex>

#include "MessageRecord.h"
#include "platform/interface/Window.h"

// A message that only serves to find out that the window has handled everything before it;
// it is counted as a sync, not recorded as a message.
constexpr uint32 kRecordingSync = four_char_code("tSYN");

class RecordingWindow : public BWindow {
public:
	explicit RecordingWindow(std::shared_ptr<MessageRecord> record,
	                         BRect frame = BRect(100, 100, 399, 299), const char* title = "Test");
	// A window with a record of its own.
	explicit RecordingWindow(BRect frame = BRect(100, 100, 399, 299), const char* title = "Test");
	~RecordingWindow() override;

	void MessageReceived(BMessage* message) override;
	void FrameMoved(BPoint where) override;
	void FrameResized(float width, float height) override;
	void MenusBeginning() override;
	void MenusEnded() override;
	bool QuitRequested() override;

	MessageRecord& Received() const { return *fRecord; }
	// The last frame change the window was told about ((-1, -1) before any), and how many quit
	// requests it got.
	BPoint LastMove() const;
	BPoint LastSize() const;
	int QuitRequests() const;

	// Locks the window (with a bound), runs the change and hands the update to the display.
	void Change(const std::function<void()>& change);
	// Locks and quits the window.
	void Close();

	std::function<void()> fOnMenusBeginning;
	// Runs in the window thread for every message; true when it handled the message.
	std::function<bool(BMessage*)> fOnMessage;
	bool fAllowQuit = true;

private:
	std::shared_ptr<MessageRecord> fRecord;
	mutable std::mutex fLock;
	BPoint fLastMove{-1, -1};
	BPoint fLastSize{-1, -1};
	int fQuitRequests = 0;
};

// Posts two sync messages one after the other and waits for both, so that everything posted
// before, and everything those messages posted in turn, has been handled, the display update
// included.
bool drain(RecordingWindow* window);
