#pragma once

// Helpers for the interface tests: a private HOME and XDG folders per test, a window that
// records what reaches it, and a display connection that only records the updates it is handed
// (the real display is tested with the server).

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "platform/app/Messenger.h"
#include "platform/interface/DisplayConnection.h"
#include "platform/interface/Window.h"
#include "platform/kernel/OS.h"

namespace interface_test {

// A message that only serves to find out that the window has handled everything before it.
constexpr uint32 kSync = four_char_code("tSYN");
// Bound for waits that only guard against a hang; passing tests never wait this long.
constexpr auto kHangGuard = std::chrono::seconds(20);

// Waits until the messenger's looper has gone. A window's own destructor runs before its
// looper's, so a record of the deletion may come a moment before the messenger sees it gone.
inline bool wait_until_gone(const BMessenger& messenger)
{
	auto end = std::chrono::steady_clock::now() + kHangGuard;
	while (messenger.IsValid() && std::chrono::steady_clock::now() < end)
		snooze(1000);
	return !messenger.IsValid();
}

// Gives the test a HOME and XDG folders of its own.
class PrivateHome {
public:
	PrivateHome()
	{
		char pattern[] = "/tmp/interface-test-XXXXXX";
		const char* made = mkdtemp(pattern);
		EXPECT_NE(made, nullptr);
		fRoot = made != nullptr ? made : "/tmp";
		for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "XDG_DATA_HOME"}) {
			std::string folder = fRoot + "/" + name;
			(void)mkdir(folder.c_str(), 0700);
			setenv(name, folder.c_str(), 1);
		}
	}
	~PrivateHome()
	{
		std::string command = "rm -rf '" + fRoot + "'";
		(void)system(command.c_str());
	}
	const std::string& Root() const { return fRoot; }

private:
	std::string fRoot;
};

// What a window saw, readable from the test thread after the window has gone.
struct Record {
	std::mutex lock;
	std::condition_variable changed;
	std::vector<BMessage> messages;
	std::vector<std::string> events;
	bool deleted = false;

	void Add(const BMessage& message)
	{
		std::lock_guard<std::mutex> guard(lock);
		messages.push_back(message);
		changed.notify_all();
	}
	void Event(std::string event)
	{
		std::lock_guard<std::mutex> guard(lock);
		events.push_back(std::move(event));
		changed.notify_all();
	}
	// Waits until a message with the code has arrived `count` times; false on a hang.
	bool WaitFor(uint32 what, int32 count = 1)
	{
		std::unique_lock<std::mutex> guard(lock);
		return changed.wait_for(guard, kHangGuard, [&] { return CountLocked(what) >= count; });
	}
	bool WaitForDeleted()
	{
		std::unique_lock<std::mutex> guard(lock);
		return changed.wait_for(guard, kHangGuard, [&] { return deleted; });
	}
	int32 Count(uint32 what)
	{
		std::lock_guard<std::mutex> guard(lock);
		return CountLocked(what);
	}
	std::vector<uint32> Codes()
	{
		std::lock_guard<std::mutex> guard(lock);
		std::vector<uint32> codes;
		for (const BMessage& message : messages) {
			if (message.what != kSync)
				codes.push_back(message.what);
		}
		return codes;
	}
	std::vector<std::string> Events()
	{
		std::lock_guard<std::mutex> guard(lock);
		return events;
	}

private:
	int32 CountLocked(uint32 what) const
	{
		int32 count = 0;
		for (const BMessage& message : messages)
			count += message.what == what ? 1 : 0;
		return count;
	}
};

// A window that records every message its MessageReceived gets and its hooks.
class RecordingWindow : public BWindow {
public:
	explicit RecordingWindow(std::shared_ptr<Record> record,
	                         BRect frame = BRect(100, 100, 399, 299), const char* title = "Test")
	    : BWindow(frame, title, B_DOCUMENT_WINDOW, 0), fRecord(std::move(record))
	{
	}
	~RecordingWindow() override
	{
		std::lock_guard<std::mutex> guard(fRecord->lock);
		fRecord->deleted = true;
		fRecord->changed.notify_all();
	}

	void MessageReceived(BMessage* message) override
	{
		fRecord->Add(*message);
		if (message->what == kSync)
			return;
		if (fOnMessage && fOnMessage(message))
			return;
		BWindow::MessageReceived(message);
	}
	void FrameMoved(BPoint where) override
	{
		fRecord->Event("moved " + std::to_string(int(where.x)) + "," +
		               std::to_string(int(where.y)));
	}
	void FrameResized(float width, float height) override
	{
		fRecord->Event("resized " + std::to_string(int(width)) + "x" + std::to_string(int(height)));
	}
	void MenusBeginning() override
	{
		fRecord->Event("menus beginning");
		if (fOnMenusBeginning)
			fOnMenusBeginning();
	}
	void MenusEnded() override { fRecord->Event("menus ended"); }
	bool QuitRequested() override
	{
		fRecord->Event("quit requested");
		return fAllowQuit;
	}

	std::function<void()> fOnMenusBeginning;
	// Runs in the window thread for every message; true when it handled the message.
	std::function<bool(BMessage*)> fOnMessage;
	bool fAllowQuit = true;

private:
	std::shared_ptr<Record> fRecord;
};

// Posts two sync messages one after the other and waits for both, so that everything posted
// before, and everything those messages posted in turn, has been handled.
inline bool drain(BWindow* window, Record& record)
{
	BMessenger messenger(window);
	int32 before = record.Count(kSync);
	if (messenger.SendMessage(kSync) != B_OK || !record.WaitFor(kSync, before + 1))
		return false;
	if (messenger.SendMessage(kSync) != B_OK || !record.WaitFor(kSync, before + 2))
		return false;
	// The window holds its lock until it has finished the message, its display update
	// included; once the lock is free, that has happened.
	if (window->LockWithTimeout(20000000) != B_OK)
		return false;
	window->Unlock();
	return true;
}

// Holds a window's lock for a scope, with a bound so that a test cannot hang.
class WindowLock {
public:
	explicit WindowLock(BWindow* window) : fWindow(window)
	{
		fLocked = window->LockWithTimeout(20000000) == B_OK;
		EXPECT_TRUE(fLocked);
	}
	~WindowLock()
	{
		if (fLocked)
			fWindow->Unlock();
	}
	bool IsLocked() const { return fLocked; }

private:
	BWindow* fWindow;
	bool fLocked = false;
};

// Shows the window and quits it when the scope ends, waiting until it has gone.
class ShownWindow {
public:
	ShownWindow(RecordingWindow* window, std::shared_ptr<Record> record)
	    : fWindow(window), fRecord(std::move(record))
	{
		fWindow->Show();
	}
	~ShownWindow()
	{
		if (fWindow != nullptr && fWindow->LockWithTimeout(20000000) == B_OK)
			fWindow->Quit();
		EXPECT_TRUE(fRecord->WaitForDeleted());
	}
	// The window has quit by itself: nothing is left to quit.
	void Gone() { fWindow = nullptr; }
	RecordingWindow* operator->() const { return fWindow; }
	RecordingWindow* Get() const { return fWindow; }

private:
	RecordingWindow* fWindow;
	std::shared_ptr<Record> fRecord;
};

// A display connection that keeps every update it is handed, for the tests to look at.
class RecordingConnection : public DisplayConnection {
public:
	void Apply(std::unique_ptr<DisplayUpdate> update) override
	{
		std::lock_guard<std::mutex> guard(fLock);
		fUpdates.push_back(std::move(update));
		fChanged.notify_all();
	}
	status_t GetPreferredSize(const SizeQuery& query, float* width, float* height) override
	{
		std::lock_guard<std::mutex> guard(fLock);
		fQueries.push_back(query.state.kind);
		if (!fAnswerSizes)
			return B_ERROR;
		*width = 111;
		*height = 22;
		return B_OK;
	}
	status_t GetScreenFrame(display_id, BRect* frame) override
	{
		*frame = BRect(0, 0, 1919, 1079);
		return B_OK;
	}

	// Every operation handed over so far, in order.
	std::vector<DisplayOp> Ops()
	{
		std::lock_guard<std::mutex> guard(fLock);
		std::vector<DisplayOp> ops;
		for (const auto& update : fUpdates)
			ops.insert(ops.end(), update->ops.begin(), update->ops.end());
		return ops;
	}
	int32 CountUpdates()
	{
		std::lock_guard<std::mutex> guard(fLock);
		return int32(fUpdates.size());
	}
	bool WaitForUpdates(int32 count)
	{
		std::unique_lock<std::mutex> guard(fLock);
		return fChanged.wait_for(guard, kHangGuard,
		                         [&] { return int32(fUpdates.size()) >= count; });
	}
	void Clear()
	{
		std::lock_guard<std::mutex> guard(fLock);
		fUpdates.clear();
	}

	bool fAnswerSizes = false;
	std::vector<ViewKind> fQueries;

private:
	std::mutex fLock;
	std::condition_variable fChanged;
	std::vector<std::unique_ptr<DisplayUpdate>> fUpdates;
};

// Attaches a recording connection for the scope of a test.
class AttachedConnection {
public:
	AttachedConnection() : fConnection(std::make_shared<RecordingConnection>())
	{
		set_display_connection(fConnection);
	}
	~AttachedConnection() { set_display_connection(nullptr); }
	RecordingConnection* operator->() const { return fConnection.get(); }
	RecordingConnection& operator*() const { return *fConnection; }

private:
	std::shared_ptr<RecordingConnection> fConnection;
};

template <typename Op>
std::vector<Op> ops_of(const std::vector<DisplayOp>& ops)
{
	std::vector<Op> found;
	for (const DisplayOp& op : ops) {
		if (const Op* match = std::get_if<Op>(&op))
			found.push_back(*match);
	}
	return found;
}

} // namespace interface_test
