#pragma once

// Helpers for the display server's tests: pumping the Qt event loop of the main thread until a
// condition holds (with a deadline, so no test can hang), and a window that records the
// messages its handlers receive. The tests run on Qt's offscreen platform, in the main thread.

#include <functional>
#include <mutex>
#include <vector>

#include "platform/app/Message.h"
#include "platform/interface/Window.h"

class ServerWindow;

// Runs Qt's events until condition() is true; false when the deadline passed first.
bool pump_until(const std::function<bool()>& condition, int timeoutMs = 10000);
// Runs Qt's events for a moment (lets queued work happen; asserts nothing).
void pump_events(int milliseconds = 50);
// The presenter of a shown window, waiting for its first update to arrive.
ServerWindow* presenter_of(const BWindow* window);

// A window that keeps a copy of each message that reaches MessageReceived.
class RecordingWindow : public BWindow {
public:
	explicit RecordingWindow(BRect frame = BRect(100, 100, 499, 399), const char* title = "Test");

	void MessageReceived(BMessage* message) override;
	void FrameMoved(BPoint where) override;
	void FrameResized(float width, float height) override;
	bool QuitRequested() override;

	std::vector<uint32> Codes() const;
	bool HasReceived(uint32 what) const;
	// The first received message with the code, copied into *copy.
	bool FindReceived(uint32 what, BMessage* copy) const;
	// Pumps until a message with the code has arrived.
	bool WaitFor(uint32 what, int timeoutMs = 10000) const;

	// The last frame change the window was told about, and how many quit requests it got.
	BPoint LastMove() const;
	BPoint LastSize() const;
	int QuitRequests() const;
	// Allows the next quit request (refused by default, so the window outlives the test body).
	void AllowQuit(bool allow);

	// Locks the window, runs the change and hands the update to the display.
	void Change(const std::function<void()>& change);
	// Locks and quits the window, then lets the display take the close.
	void Close();

private:
	mutable std::mutex fLock;
	std::vector<BMessage> fReceived;
	BPoint fLastMove{-1, -1};
	BPoint fLastSize{-1, -1};
	int fQuitRequests = 0;
	bool fAllowQuit = false;
};
