#pragma once

// Helpers for the interface tests: a private HOME and XDG folders per test, a shown recording
// window, and a display connection that only records the updates it is handed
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
#include "tests/support/RecordingWindow.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WaitUntil.h"

namespace interface_test {

// Waits until the messenger's looper has gone. A window's own destructor runs before its
// looper's, so a record of the deletion may come a moment before the messenger sees it gone.
inline bool wait_until_gone(const BMessenger& messenger)
{
	return wait_until([&] { return !messenger.IsValid(); });
}

// Waits until the looper has gone; false on a hang.
inline bool wait_until_gone(const BLooper* looper)
{
	return wait_until([&] { return !BLooper::IsLooperValid(looper); });
}

// Gives the test a HOME and XDG folders of its own.
class PrivateHome {
public:
	PrivateHome()
	{
		EXPECT_TRUE(fFolder.Make("interface-test")) << fFolder.Error();
		for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "XDG_DATA_HOME"}) {
			std::string folder = fFolder.At(name);
			(void)mkdir(folder.c_str(), 0700);
			setenv(name, folder.c_str(), 1);
		}
	}
	const std::string& Root() const { return fFolder.Path(); }

private:
	TempFolder fFolder;
};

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
	ShownWindow(RecordingWindow* window, std::shared_ptr<MessageRecord> record)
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
	std::shared_ptr<MessageRecord> fRecord;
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
		return fChanged.wait_for(guard, kWaitBound,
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
