// The application object in this process: counting windows, the quit path that asks every
// window in its own thread, its identity, scripting for its windows, and the main-loop hook.

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <future>
#include <mutex>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/app/Application.h"
#include "platform/app/MainLoop.h"
#include "platform/kernel/OS.h"
#include "platform/storage/Path.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WaitUntil.h"

namespace {

enum : uint32 {
	// Posted by TestWindow::Quit() and counted by TestApp, which shows that a window can still
	// reach the application while it is quitting.
	kFromWindowQuit = four_char_code("WQIT"),
};

// What the windows of a test saw, shared with the test thread.
struct Journal {
	// Guards the list below, which windows extend from their own threads while the test thread
	// reads it. The counter is atomic and needs no lock.
	std::mutex lock;
	std::vector<std::pair<std::string, bool>> asked; // window name, asked in its own thread
	std::atomic<int32> appGotWindowMessage{0};
};

// A looper that counts as a window and records who asks it to quit. The tests create it with new
// and never delete it; quitting disposes of it. The journal is only borrowed and must outlive the
// window.
class TestWindow : public BLooper {
public:
	TestWindow(const char* name, Journal* journal, bool lockAppInQuit = false)
	    : BLooper(name), fJournal(journal), fLockAppInQuit(lockAppInQuit)
	{
		// This call sets it apart from a plain BLooper for CountWindows(). Made in the
		// constructor, it also covers windows that are never run.
		SetIsWindowLooper();
	}

	bool QuitRequested() override
	{
		// find_thread(nullptr) names the calling thread, so the comparison tells whether the
		// window was asked in its own loop or directly by another thread.
		std::lock_guard<std::mutex> guard(fJournal->lock);
		fJournal->asked.emplace_back(Name(), find_thread(nullptr) == Thread());
		return fAllowQuit.load();
	}

	void Quit() override
	{
		// As the search window does: tell the application on the way out, under its lock.
		if (fLockAppInQuit && be_app->Lock()) {
			(void)be_app->PostMessage(kFromWindowQuit);
			be_app->Unlock();
		}
		// Comes last because BLooper::Quit() deletes the looper, after which no member may be
		// used.
		BLooper::Quit();
	}

	BHandler* ResolveSpecifier(BMessage* message, int32 index, BMessage* specifier, int32 what,
	                           const char* property) override
	{
		// Claiming "Title" keeps the message at this window, where MessageReceived() answers it
		// with the window's name.
		if (strcmp(property, "Title") == 0)
			return this;
		return BLooper::ResolveSpecifier(message, index, specifier, what, property);
	}

	void MessageReceived(BMessage* message) override
	{
		if (message->what == B_GET_PROPERTY) {
			BMessage reply(B_REPLY);
			reply.AddString("result", Name());
			(void)message->SendReply(&reply);
			return;
		}
		BLooper::MessageReceived(message);
	}

	std::atomic<bool> fAllowQuit{true};

private:
	Journal* fJournal;
	bool fLockAppInQuit;
};

class TestApp : public BApplication {
public:
	TestApp() : BApplication("application/x-vnd.test-application") {}

	void ReadyToRun() override
	{
		// Written before the atomic thread id, so a test that has seen fReadyThread change may
		// read this plain bool without a lock.
		fWasLaunchingInReady = IsLaunching();
		fReadyThread = find_thread(nullptr);
	}

	void MessageReceived(BMessage* message) override
	{
		if (message->what == kFromWindowQuit && fJournal != nullptr) {
			fJournal->appGotWindowMessage++;
			return;
		}
		BApplication::MessageReceived(message);
	}

	Journal* fJournal = nullptr;
	// Stays -1 until ReadyToRun() has been called, which lets a test wait for that moment.
	std::atomic<thread_id> fReadyThread{-1};
	bool fWasLaunchingInReady = false;
};

class ApplicationTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_TRUE(fFolder.Make("rmx-application-test")) << fFolder.Error();
		fRoot = fFolder.Path();
		// Points the home folder and the XDG folders into the temporary folder before an
		// application exists, so nothing looked up through them touches the user's own files.
		setenv("HOME", fRoot.c_str(), 1);
		setenv("XDG_RUNTIME_DIR", fRoot.c_str(), 1);
		setenv("XDG_DATA_HOME", fRoot.c_str(), 1);
		setenv("XDG_CONFIG_HOME", fRoot.c_str(), 1);
	}

	void TearDown() override { fFolder.Remove(); }

	// Runs the application's loop in a thread of its own, standing for the main thread.
	std::future<thread_id> RunInThread(BApplication* app)
	{
		// The async policy is required: a deferred task would run only on get(), and the wait in
		// Ends() would never report it as ready. The future's destructor waits for Run() to
		// return, so tests declare it after the application it uses.
		return std::async(std::launch::async, [app] { return app->Run(); });
	}

	static bool Ends(std::future<thread_id>& run)
	{
		// The limit turns a loop that never ends into a failed test instead of a hanging one.
		return run.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
	}

	static void QuitLooper(BLooper* looper)
	{
		// Quit() is called with the looper locked; if the lock cannot be had, the looper is left
		// alone.
		if (looper->Lock())
			looper->Quit();
	}

	TempFolder fFolder;
	std::string fRoot;
};

TEST_F(ApplicationTest, CountsEveryWindowLikeLooperAndOnlyThose)
{
	TestApp app;
	ASSERT_EQ(app.InitCheck(), B_OK);
	Journal journal;
	auto* shown = new TestWindow("shown", &journal);
	shown->Run();
	// Has no thread because Run() is not called, yet it must be counted and found by index.
	auto* hidden = new TestWindow("never shown", &journal);
	auto* plain = new BLooper("not a window");
	plain->Run();

	EXPECT_EQ(app.CountWindows(), 2);
	EXPECT_EQ(app.WindowAt(0), shown);
	EXPECT_EQ(app.WindowAt(1), hidden);
	EXPECT_EQ(app.WindowAt(2), nullptr);
	EXPECT_EQ(app.WindowAt(-1), nullptr);

	QuitLooper(shown);
	EXPECT_EQ(app.CountWindows(), 1);
	// The remaining window moves up from index 1 to 0, so an index is only good until the next
	// window goes.
	EXPECT_EQ(app.WindowAt(0), hidden);
	QuitLooper(hidden);
	QuitLooper(plain);
	EXPECT_EQ(app.CountWindows(), 0);
}

TEST_F(ApplicationTest, QuitAsksEveryWindowInItsOwnThreadThenEndsTheLoop)
{
	TestApp app;
	Journal journal;
	app.fJournal = &journal;
	for (const char* name : {"one", "two"})
		(new TestWindow(name, &journal))->Run();
	(new TestWindow("locks the application", &journal, true))->Run();
	new TestWindow("never shown", &journal);

	std::future<thread_id> run = RunInThread(&app);
	// This may arrive before the new thread has entered Run(), so the message has to stay queued
	// until the loop starts.
	ASSERT_EQ(app.PostMessage(B_QUIT_REQUESTED), B_OK);
	ASSERT_TRUE(Ends(run)) << "the application did not quit";
	thread_id mainThread = run.get();
	EXPECT_EQ(app.CountWindows(), 0);

	std::lock_guard<std::mutex> guard(journal.lock);
	ASSERT_EQ(journal.asked.size(), 4u);
	for (const auto& [name, ownThread] : journal.asked) {
		SCOPED_TRACE(name);
		// A window that was never run has no thread to be asked in, so only the fact that it was
		// asked is checked.
		if (name != "never shown") {
			EXPECT_TRUE(ownThread);
		}
	}
	// Only the third window posts this. It needs the application's lock to do so, so an
	// application that kept its lock while waiting for its windows would block it, and the wait
	// above would run out.
	EXPECT_EQ(journal.appGotWindowMessage.load(), 1);
	EXPECT_EQ(app.fReadyThread.load(), mainThread);
}

TEST_F(ApplicationTest, AWindowThatRefusesKeepsTheApplicationRunning)
{
	TestApp app;
	Journal journal;
	auto* stubborn = new TestWindow("stubborn", &journal);
	stubborn->fAllowQuit = false;
	stubborn->Run();

	std::future<thread_id> run = RunInThread(&app);
	ASSERT_EQ(app.PostMessage(B_QUIT_REQUESTED), B_OK);
	// Takes the journal's lock on each call, so it must not be called while that lock is held.
	auto asked = [&] {
		std::lock_guard<std::mutex> guard(journal.lock);
		return journal.asked.size();
	};
	wait_until([&] { return asked() >= 1; });
	ASSERT_EQ(asked(), 1u);
	// Give the refusal time to reach the application; it must not end its loop.
	snooze(300000);
	EXPECT_EQ(run.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
	EXPECT_EQ(app.CountWindows(), 1);

	stubborn->fAllowQuit = true;
	ASSERT_EQ(app.PostMessage(B_QUIT_REQUESTED), B_OK);
	ASSERT_TRUE(Ends(run));
	// One refusal and one consent: the second request asks the window again instead of relying on
	// its earlier answer.
	EXPECT_EQ(asked(), 2u);
	EXPECT_EQ(app.CountWindows(), 0);
}

TEST_F(ApplicationTest, IdentityOfTheRunningProcess)
{
	struct Row {
		const char* signature;
		status_t expected;
	};
	const Row rows[] = {
	    {"application/x-vnd.test-application", B_OK},
	    {"text/plain", B_BAD_VALUE},
	    {nullptr, B_BAD_VALUE},
	};
	for (const Row& row : rows) {
		SCOPED_TRACE(row.signature != nullptr ? row.signature : "(none)");
		status_t status = B_ERROR;
		BApplication app(row.signature, &status);
		EXPECT_EQ(status, row.expected);
		EXPECT_EQ(app.InitCheck(), row.expected);
		if (row.expected != B_OK)
			continue;
		EXPECT_EQ(be_app, &app);
		EXPECT_TRUE(be_app_messenger.IsValid());
		EXPECT_TRUE(app.IsLaunching());

		status_t secondStatus = B_OK;
		// The second object is destroyed at the end of this pass, before the first. It must fail
		// without taking be_app over.
		BApplication second("application/x-vnd.test-second", &secondStatus);
		EXPECT_NE(secondStatus, B_OK) << "one application per process";
		EXPECT_EQ(be_app, &app);

		app_info info;
		ASSERT_EQ(app.GetAppInfo(&info), B_OK);
		EXPECT_EQ(info.team, getpid());
		EXPECT_STREQ(info.signature, row.signature);
		EXPECT_EQ(info.flags & B_LAUNCH_MASK, uint32(B_MULTIPLE_LAUNCH))
		    << "a program without an embedded identity may run many times";
		BPath path(&info.ref);
		char self[1024];
		// readlink() adds no terminator, so one byte of the buffer is kept free for it.
		ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
		ASSERT_GT(length, 0);
		self[length] = '\0';
		EXPECT_STREQ(path.Path(), self);
	}
	EXPECT_EQ(be_app, nullptr);
}

TEST_F(ApplicationTest, ScriptingAnswersForTheWindowsAndForwardsTheRest)
{
	TestApp app;
	Journal journal;
	(new TestWindow("First", &journal))->Run();
	(new TestWindow("Second", &journal))->Run();
	std::future<thread_id> run = RunInThread(&app);

	struct Row {
		const char* name;
		uint32 what;
		// Added in this order and resolved from the last one back: {"Title"}, {"Window", 0} first
		// picks window 0 and then asks it for its title.
		std::vector<std::pair<const char*, int32>> specifiers; // index -1: direct
		// In this table -1 stands for a refusal of either kind, an error code or a reply that says
		// not understood; other values must match exactly.
		int32 error;
		const char* text; // expected "result" string, or nullptr
		int32 count;      // expected "result" int32 when >= 0
	};
	const Row rows[] = {
	    {"count", B_COUNT_PROPERTIES, {{"Window", -1}}, B_OK, nullptr, 2},
	    {"a window's name", B_GET_PROPERTY, {{"Window", 1}}, B_OK, "Second", -1},
	    {"forwarded to the window",
	     B_GET_PROPERTY,
	     {{"Title", -1}, {"Window", 0}},
	     B_OK,
	     "First",
	     -1},
	    {"index out of range",
	     B_GET_PROPERTY,
	     {{"Title", -1}, {"Window", 2}},
	     B_BAD_INDEX,
	     nullptr,
	     -1},
	    {"a property the application lacks", B_GET_PROPERTY, {{"Colour", -1}}, -1, nullptr, -1},
	};
	BMessenger messenger(&app);
	for (const Row& row : rows) {
		SCOPED_TRACE(row.name);
		BMessage request(row.what);
		for (const auto& [property, index] : row.specifiers) {
			if (index < 0)
				request.AddSpecifier(property);
			else
				request.AddSpecifier(property, index);
		}
		BMessage reply;
		// The time limits are in microseconds, 20 seconds to deliver and 30 to wait for the reply.
		ASSERT_EQ(messenger.SendMessage(&request, &reply, 20000000, 30000000), B_OK);
		// A reply without an "error" field leaves this at B_OK and so counts as success.
		int32 error = B_OK;
		(void)reply.FindInt32("error", &error);
		if (row.error == -1) {
			EXPECT_TRUE(error != B_OK || reply.what == B_MESSAGE_NOT_UNDERSTOOD);
			continue;
		}
		EXPECT_EQ(error, row.error);
		const char* text = nullptr;
		if (row.text != nullptr) {
			ASSERT_EQ(reply.FindString("result", &text), B_OK);
			EXPECT_STREQ(text, row.text);
		}
		int32 count = -1;
		if (row.count >= 0) {
			ASSERT_EQ(reply.FindInt32("result", &count), B_OK);
			EXPECT_EQ(count, row.count);
		}
		if (row.error != B_OK) {
			EXPECT_EQ(reply.what, uint32(B_MESSAGE_NOT_UNDERSTOOD));
			EXPECT_EQ(reply.FindString("message", &text), B_OK);
		}
	}
	(void)app.PostMessage(B_QUIT_REQUESTED);
	ASSERT_TRUE(Ends(run));
}

TEST_F(ApplicationTest, AQuitRequestForOneWindowQuitsThatWindowOnly)
{
	struct Row {
		const char* name;
		bool reverse; // counted from the end
		int32 index;
		bool waitForReply; // as the scripting client does; a post otherwise
		const char* left;  // the window that stays
	};
	const Row rows[] = {
	    {"the second window, answered", false, 1, true, "First"},
	    {"the first window, posted", false, 0, false, "Second"},
	    {"the last window, counted from the end", true, 0, true, "First"},
	};
	for (const Row& row : rows) {
		SCOPED_TRACE(row.name);
		TestApp app;
		Journal journal;
		(new TestWindow("First", &journal))->Run();
		(new TestWindow("Second", &journal))->Run();
		std::future<thread_id> run = RunInThread(&app);

		BMessage request(B_QUIT_REQUESTED);
		if (row.reverse) {
			// Built by hand because AddSpecifier() with a name and a number counts from the front.
			// From the end, index 0 of two windows is "Second", so "First" stays.
			BMessage specifier(B_REVERSE_INDEX_SPECIFIER);
			specifier.AddString("property", "Window");
			specifier.AddInt32("index", row.index);
			request.AddSpecifier(&specifier);
		} else {
			request.AddSpecifier("Window", row.index);
		}
		BMessenger messenger(&app);
		if (row.waitForReply) {
			BMessage reply;
			ASSERT_EQ(messenger.SendMessage(&request, &reply, 20000000, 30000000), B_OK);
			bool granted = false;
			EXPECT_EQ(reply.FindBool("result", &granted), B_OK);
			EXPECT_TRUE(granted);
		} else {
			ASSERT_EQ(messenger.SendMessage(&request), B_OK);
		}

		// The window may still be going when its reply arrives, so the count is awaited. Accepting
		// less than 1 ends the wait at once if both windows quit, and the assertion below then
		// fails.
		wait_until([&] { return app.CountWindows() <= 1; });
		ASSERT_EQ(app.CountWindows(), 1);
		BLooper* left = app.WindowAt(0);
		ASSERT_NE(left, nullptr);
		EXPECT_STREQ(left->Name(), row.left);
		EXPECT_EQ(run.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout)
		    << "the application must go on running";
		{
			// The inner block releases the lock before the final quit request, because the
			// remaining window needs it in QuitRequested() and would otherwise block.
			std::lock_guard<std::mutex> guard(journal.lock);
			ASSERT_EQ(journal.asked.size(), 1u);
			EXPECT_STRNE(journal.asked[0].first.c_str(), row.left);
			EXPECT_TRUE(journal.asked[0].second) << "asked in the window's own thread";
		}

		(void)app.PostMessage(B_QUIT_REQUESTED);
		ASSERT_TRUE(Ends(run));
	}
}

// An event loop of the kind the display server provides, reduced to a wake-up flag.
class FakeMainLoop : public MainLoop {
public:
	void Run(const std::function<void()>& dispatchPending) override
	{
		fRunThread = find_thread(nullptr);
		std::unique_lock<std::mutex> guard(fLock);
		dispatchCalls++;
		// Unlocked while messages are handled, since a handler may call Wake() or Stop(), which
		// take the same non-recursive mutex. This first dispatch, before any waiting, picks up
		// messages posted before the loop began.
		guard.unlock();
		dispatchPending();
		guard.lock();
		while (!fStopped) {
			fWoken.wait(guard, [this] { return fWake || fStopped; });
			if (fStopped)
				break;
			// Cleared before the dispatch, so a Wake() that arrives during it is kept and leads to
			// another round instead of being lost.
			fWake = false;
			dispatchCalls++;
			guard.unlock();
			dispatchPending();
			guard.lock();
		}
	}

	void Wake() override
	{
		std::lock_guard<std::mutex> guard(fLock);
		fWake = true;
		fWoken.notify_one();
	}

	void Stop() override
	{
		EXPECT_EQ(find_thread(nullptr), fRunThread) << "Stop comes from the main thread";
		std::lock_guard<std::mutex> guard(fLock);
		// No notify is needed: Stop() is called on the loop's own thread, from within a dispatch,
		// and Run() tests the flag before it waits again.
		fStopped = true;
		stops++;
	}

	std::atomic<thread_id> fRunThread{-1};
	int32 dispatchCalls = 0;
	int32 stops = 0;

private:
	std::mutex fLock;
	std::condition_variable fWoken;
	bool fWake = false;
	bool fStopped = false;
};

TEST_F(ApplicationTest, AnAttachedMainLoopDrivesTheApplication)
{
	FakeMainLoop loop;
	// Set before the application runs. The loop is declared first, so it also outlives the
	// application and its thread.
	BApplication::SetMainLoop(&loop);
	TestApp app;
	std::future<thread_id> run = RunInThread(&app);
	wait_until([&] { return app.fReadyThread.load() >= 0; });
	EXPECT_EQ(app.fReadyThread.load(), loop.fRunThread.load())
	    << "messages are handled inside the event loop's thread";
	EXPECT_TRUE(app.fWasLaunchingInReady);
	EXPECT_FALSE(app.IsLaunching());

	// A post from another thread wakes the loop.
	std::thread([&] { (void)app.PostMessage(B_QUIT_REQUESTED); }).join();
	ASSERT_TRUE(Ends(run));
	EXPECT_EQ(loop.stops, 1);
	// At least the dispatch on entry and the one caused by the wake-up. The plain counters can be
	// read here because the loop's thread has finished.
	EXPECT_GE(loop.dispatchCalls, 2);
	// The setting is static and would otherwise leave later applications with a pointer to this
	// test's local loop.
	BApplication::SetMainLoop(nullptr);
}

} // namespace
