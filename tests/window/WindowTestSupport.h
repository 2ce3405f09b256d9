#pragma once

// Shared pieces of the window tests: a private home and XDG folders per test, an application
// object that is never run, and ways to wait for a window to handle what was posted to it.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/Model.h"
#include "platform/app/Application.h"
#include "platform/app/Messenger.h"
#include "platform/interface/Alert.h"
#include "platform/kernel/OS.h"
#include "platform/storage/EntryRef.h"
#include "tests/support/HeldPipe.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WaitUntil.h"
#include "tests/window/QuitEveryWindow.h"
#include "window/GrepWindow.h"

namespace window_test {

namespace fs = std::filesystem;

// Sends a message the window does not know and waits for the answer: everything posted to the
// window before it has been handled when this returns.
inline bool sync(BLooper* looper)
{
	BMessage ping('sync');
	BMessage reply;
	return BMessenger(looper).SendMessage(&ping, &reply, 30000000, 30000000) == B_OK;
}

// Posts and waits until it has been handled, together with what handling it posted to the
// window itself (a click or a menu choice from the display posts the control's own message).
inline void post(BLooper* looper, BMessage message)
{
	ASSERT_EQ(BMessenger(looper).SendMessage(&message), B_OK);
	ASSERT_TRUE(sync(looper));
	ASSERT_TRUE(sync(looper));
}

inline void post(BLooper* looper, uint32 what)
{
	post(looper, BMessage(what));
}

// Asks the window to close, as its close box does, and waits until it has gone.
inline bool close_and_wait(BLooper* looper)
{
	if (BMessenger(looper).SendMessage(B_QUIT_REQUESTED) != B_OK)
		return false;
	return wait_until([&] { return !BLooper::IsLooperValid(looper); });
}

template <typename F>
auto locked(BLooper* looper, F f)
{
	looper->Lock();
	if constexpr (std::is_void_v<decltype(f())>) {
		f();
		looper->Unlock();
	} else {
		auto result = f();
		looper->Unlock();
		return result;
	}
}

// The alerts among the application's windows.
inline int32 count_alerts(BApplication* app)
{
	return locked(app, [&] {
		int32 alerts = 0;
		for (int32 i = 0; i < app->CountWindows(); i++)
			alerts += dynamic_cast<BAlert*>(app->WindowAt(i)) != nullptr ? 1 : 0;
		return alerts;
	});
}

inline entry_ref ref_for(const std::string& path)
{
	entry_ref ref;
	EXPECT_EQ(get_ref_for_path(path.c_str(), &ref), B_OK) << path;
	return ref;
}

class WindowTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_TRUE(fFolder.Make("window-test")) << fFolder.Error();
		fRoot = fFolder.Path();
		for (const char* sub : {"home", "config", "run", "data", "tree"})
			fs::create_directories(fRoot / sub);
		fs::permissions(fRoot / "run", fs::perms::owner_all);
		setenv("HOME", (fRoot / "home").c_str(), 1);
		setenv("XDG_CONFIG_HOME", (fRoot / "config").c_str(), 1);
		setenv("XDG_RUNTIME_DIR", (fRoot / "run").c_str(), 1);
		setenv("XDG_DATA_HOME", (fRoot / "data").c_str(), 1);
		fApp = new BApplication("application/x-vnd.quorvane.rummixfinder-window-test");
	}

	void TearDown() override
	{
		CloseAllWindows();
		delete fApp;
		fApp = nullptr;
		fFolder.Remove();
	}

	GrepWindow* Open(BMessage message = BMessage())
	{
		GrepWindow* window = new GrepWindow(&message);
		EXPECT_TRUE(sync(window));
		return window;
	}

	GrepWindow* Open(const std::vector<std::string>& paths)
	{
		BMessage message(B_REFS_RECEIVED);
		for (const std::string& path : paths) {
			entry_ref ref = ref_for(path);
			message.AddRef("refs", &ref);
		}
		return Open(message);
	}

	void Close(BWindow* window)
	{
		window->Lock();
		window->Quit();
	}

	void CloseAllWindows() { quit_every_window(fApp); }

	// A window on the tree with, after it, a pipe that holds its search open until the test lets
	// it go or cancels it: the search runs however fast the machine. A pipe is no text file: the
	// option that would leave it out is turned off first.
	GrepWindow* OpenHeldOnAPipe(HeldPipe* pipe)
	{
		SaveSettings([](Model& model) { model.fTextOnly = false; });
		EXPECT_TRUE(pipe->Make((fRoot / "held pipe").string())) << pipe->Error();
		return Open(std::vector<std::string>{Tree(), pipe->Path()});
	}

	// Waits until the window's search has ended (or the bound passed).
	bool WaitIdle(GrepWindow* window)
	{
		bool synced = true;
		const bool idle = wait_until([&] {
			synced = sync(window);
			return !synced || locked(window, [&] {
				return window->WindowModel()->fState == STATE_IDLE && window->Worker() == nullptr;
			});
		});
		return synced && idle;
	}

	std::string Write(const std::string& relative, const std::string& text)
	{
		fs::path path = fRoot / "tree" / relative;
		fs::create_directories(path.parent_path());
		std::ofstream(path, std::ios::binary) << text;
		return path.string();
	}

	std::string Tree() const { return (fRoot / "tree").string(); }

	// Stores settings as another window would have left them.
	void SaveSettings(const std::function<void(Model&)>& change)
	{
		Model model;
		change(model);
		ASSERT_EQ(model.SavePrefs(), B_OK);
	}

	Model StoredSettings()
	{
		Model model;
		EXPECT_EQ(model.LoadPrefs(), B_OK);
		return model;
	}

	TempFolder fFolder;
	fs::path fRoot;
	BApplication* fApp = nullptr;
};

} // namespace window_test
