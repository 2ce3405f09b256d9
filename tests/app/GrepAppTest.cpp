/*
 * Checks how the application object turns arguments, refs and relaunch messages into search
 * windows, and when it asks itself to quit. The fixture points the home and XDG folders into a
 * temporary folder, then creates the application and holds its lock during the test. Tests call a
 * hook directly or hand a message to DispatchMessage, then look at the window list, the windows'
 * models and the captured standard output. As no loop empties the application's queue, a message
 * it posts to itself stays there and shows as a higher count.
 */
#include "app/GrepApp.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/MessageCodes.h"
#include "model/Model.h"
#include "platform/app/Messenger.h"
#include "platform/kernel/OS.h"
#include "platform/storage/Path.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WaitUntil.h"
#include "tests/window/QuitEveryWindow.h"
#include "window/GrepWindow.h"

namespace fs = std::filesystem;

namespace {

// The application object is never run here: each test calls its hooks in the test's thread,
// as the application's loop would, and looks at the windows they open.
class GrepAppTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_TRUE(fFolder.Make("app-test")) << fFolder.Error();
		fRoot = fFolder.Path();
		for (const char* sub : {"home", "config", "run", "data", "tree"})
			fs::create_directories(fRoot / sub);
		// The XDG base directory specification wants the runtime folder open to its owner alone.
		fs::permissions(fRoot / "run", fs::perms::owner_all);
		// The environment is set before the application is created, so that nothing it looks up
		// from here on leads to the user's own folders.
		setenv("HOME", (fRoot / "home").c_str(), 1);
		setenv("XDG_CONFIG_HOME", (fRoot / "config").c_str(), 1);
		setenv("XDG_RUNTIME_DIR", (fRoot / "run").c_str(), 1);
		setenv("XDG_DATA_HOME", (fRoot / "data").c_str(), 1);
		fApp = new GrepApp();
		// Held until TearDown gives it back, so a test that unlocks the application must lock it
		// again before it ends.
		fApp->Lock();
	}

	void TearDown() override
	{
		fApp->Unlock();
		// The windows go before the application that lists them, and the folder goes last, since
		// the environment still points into it.
		quit_every_window(fApp);
		delete fApp;
		fFolder.Remove();
	}

	std::string Write(const std::string& name)
	{
		fs::path path = fRoot / "tree" / name;
		std::ofstream(path) << "text\n";
		return path.string();
	}

	// Null when there is no window, more than one, or one of another class, so a single check for
	// null covers both the count and the type.
	GrepWindow* OnlyWindow()
	{
		if (fApp->CountWindows() != 1)
			return nullptr;
		return dynamic_cast<GrepWindow*>(fApp->WindowAt(0));
	}

	// The codes of the messages waiting in the application's queue, in order.
	int32 QueuedCount() { return fApp->CountQueuedMessages(); }

	TempFolder fFolder;
	fs::path fRoot;
	GrepApp* fApp = nullptr;
};

// The selected files as paths, in the order the model holds their refs. The window runs in its own
// thread, so its lock is held while the model is read; the strings returned are copies and need no
// lock.
std::vector<std::string> selected_paths(GrepWindow* window)
{
	std::vector<std::string> paths;
	window->Lock();
	const BMessage& selected = window->WindowModel()->fSelectedFiles;
	entry_ref ref;
	for (int32 i = 0; selected.FindRef("refs", i, &ref) == B_OK; i++)
		paths.push_back(BPath(&ref).Path());
	window->Unlock();
	return paths;
}

} // namespace

TEST_F(GrepAppTest, StartedWithNothingOpensOneEmptyWindow)
{
	fApp->ReadyToRun();
	GrepWindow* window = OnlyWindow();
	ASSERT_NE(window, nullptr);
	window->Lock();
	EXPECT_STREQ(window->Title(), "Rummixfinder");
	EXPECT_TRUE(window->WindowModel()->fSelectedFiles.IsEmpty());
	window->Unlock();
}

TEST_F(GrepAppTest, ArgumentsOpenOneWindowForTheExistingOnesAndReportTheMissing)
{
	std::string a = Write("a.txt");
	std::string b = Write("b.txt");
	std::string missing = (fRoot / "tree" / "missing").string();
	std::vector<std::string> args = {"rummixfinder", a, missing, b};
	// The pointers lead into the strings of args, which must stay alive and unchanged until
	// ArgvReceived returns.
	std::vector<char*> argv;
	for (std::string& arg : args)
		argv.push_back(arg.data());

	testing::internal::CaptureStdout();
	fApp->ArgvReceived(int32(argv.size()), argv.data());
	std::string output = testing::internal::GetCapturedStdout();
	EXPECT_EQ(output, "rummixfinder: File not found: " + missing + "\n");

	// Handling the arguments may have queued messages already, so the count is compared with this
	// one and not with zero. A quit request from ReadyToRun would raise it by one.
	int32 queued = QueuedCount();
	fApp->ReadyToRun();
	EXPECT_EQ(QueuedCount(), queued) << "nothing more to do once the window is open";
	GrepWindow* window = OnlyWindow();
	ASSERT_NE(window, nullptr);
	EXPECT_EQ(selected_paths(window), (std::vector<std::string>{a, b}));
}

TEST_F(GrepAppTest, AFurtherLaunchReportsMissingPathsAsTheyWereTyped)
{
	// Typed in the tree folder, which is not this process's folder: the arguments of a further
	// launch, delivered with the folder they were typed in.
	std::string a = Write("a.txt");
	fs::create_directories(fRoot / "tree" / "sub");
	struct Row {
		std::vector<std::string> typed;
		std::string output;
		std::vector<std::string> opened;
	};
	const Row rows[] = {
	    {{"a.txt", "missing.txt"}, "prog: File not found: missing.txt\n", {a}},
	    {{"./sub/../nothing", "a.txt"}, "prog: File not found: ./sub/../nothing\n", {a}},
	    {{"/nonexistent/x", "a.txt"}, "prog: File not found: /nonexistent/x\n", {a}},
	};
	for (const Row& row : rows) {
		SCOPED_TRACE(row.typed[0]);
		BMessage launch(B_ARGV_RECEIVED);
		launch.AddString("argv", "prog");
		for (const std::string& argument : row.typed)
			launch.AddString("argv", argument.c_str());
		// argc counts the program name too: two typed arguments make 3.
		launch.AddInt32("argc", int32(row.typed.size() + 1));
		launch.AddString("cwd", (fRoot / "tree").c_str());

		testing::internal::CaptureStdout();
		// The hook ArgvReceived has no parameter for the folder, so the whole message goes through
		// DispatchMessage. The typed "a.txt" must then open as the file in the tree folder, while
		// "missing.txt" is reported just as typed.
		fApp->DispatchMessage(&launch, fApp);
		EXPECT_EQ(testing::internal::GetCapturedStdout(), row.output);
		GrepWindow* window = OnlyWindow();
		ASSERT_NE(window, nullptr);
		EXPECT_EQ(selected_paths(window), row.opened);
		window->Lock();
		// Quit wants the window locked and does away with it, so no Unlock follows. The next row
		// needs an empty window list for OnlyWindow to find its own window.
		window->Quit();
	}
	EXPECT_EQ(fApp->TypedArgument(1), nullptr) << "only while the arguments are handled";
}

TEST_F(GrepAppTest, TheFirstDoubleDashEndsTheOptionsAndEveryArgumentAfterItIsAPath)
{
	// Typed in the tree folder, as a further launch delivers them: a file named like an option,
	// a second "--" that names a path like any other.
	const std::string help = Write("--help");
	BMessage launch(B_ARGV_RECEIVED);
	for (const char* argument : {"prog", "--", "--help", "--"})
		launch.AddString("argv", argument);
	launch.AddInt32("argc", 4);
	launch.AddString("cwd", (fRoot / "tree").c_str());

	testing::internal::CaptureStdout();
	fApp->DispatchMessage(&launch, fApp);
	// Only the first "--" is dropped. "--help" is found as a file in the tree folder; the second
	// "--" is looked up there too, and no such file exists.
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "prog: File not found: --\n");
	GrepWindow* window = OnlyWindow();
	ASSERT_NE(window, nullptr);
	EXPECT_EQ(selected_paths(window), std::vector<std::string>{help});
}

TEST_F(GrepAppTest, OnlyTheEndOfTheOptionsOpensAnEmptyWindowAsNoArgumentsDo)
{
	// The desktop entry's "rummixfinder -- %F", started from the menu with no file.
	std::vector<std::string> args = {"prog", "--"};
	std::vector<char*> argv;
	for (std::string& arg : args)
		argv.push_back(arg.data());
	testing::internal::CaptureStdout();
	fApp->ArgvReceived(int32(argv.size()), argv.data());
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
	BMessage ready(B_READY_TO_RUN);
	fApp->DispatchMessage(&ready, fApp);
	GrepWindow* window = OnlyWindow();
	ASSERT_NE(window, nullptr) << "one empty window, and no quit";
	window->Lock();
	EXPECT_STREQ(window->Title(), "Rummixfinder");
	EXPECT_TRUE(window->WindowModel()->fSelectedFiles.IsEmpty());
	window->Unlock();

	// Started from the menu again while running: a further empty window.
	BMessage launch(B_ARGV_RECEIVED);
	for (const char* argument : {"prog", "--"})
		launch.AddString("argv", argument);
	launch.AddInt32("argc", 2);
	launch.AddString("cwd", (fRoot / "tree").c_str());
	fApp->DispatchMessage(&launch, fApp);
	// No B_READY_TO_RUN follows this time, so the arguments message alone has to open the second
	// window.
	EXPECT_EQ(fApp->CountWindows(), 2);
}

TEST_F(GrepAppTest, OnlyMissingArgumentsQuitWithoutAWindow)
{
	std::vector<std::string> args = {"prog", "/nonexistent/one", "/nonexistent/two"};
	std::vector<char*> argv;
	for (std::string& arg : args)
		argv.push_back(arg.data());
	testing::internal::CaptureStdout();
	fApp->ArgvReceived(int32(argv.size()), argv.data());
	EXPECT_EQ(testing::internal::GetCapturedStdout(),
	          "prog: File not found: /nonexistent/one\nprog: File not found: /nonexistent/two\n");
	// The opposite of the case with some existing files: no window was opened, so ReadyToRun has
	// to add exactly one message, the request to quit.
	int32 queued = QueuedCount();
	fApp->ReadyToRun();
	EXPECT_EQ(fApp->CountWindows(), 0);
	EXPECT_EQ(QueuedCount(), queued + 1) << "B_QUIT_REQUESTED is posted";
}

TEST_F(GrepAppTest, LaunchRefsOpenTheirWindowAndNoEmptyOne)
{
	fs::create_directories(fRoot / "tree" / "folder");
	BMessage launch(B_REFS_RECEIVED);
	entry_ref folder;
	ASSERT_EQ(get_ref_for_path((fRoot / "tree" / "folder").c_str(), &folder), B_OK);
	launch.AddRef("dir_ref", &folder);
	fApp->RefsReceived(&launch);
	// Comes after the refs, as in a real launch, and must notice that their window is already
	// open.
	fApp->ReadyToRun();
	GrepWindow* window = OnlyWindow();
	ASSERT_NE(window, nullptr);
	window->Lock();
	EXPECT_EQ(std::string(window->Title()),
	          "Rummixfinder: " + (fRoot / "tree" / "folder").string());
	window->Unlock();
}

TEST_F(GrepAppTest, SilentRelaunchOpensAnotherEmptyWindow)
{
	fApp->ReadyToRun();
	BMessage relaunch(B_SILENT_RELAUNCH);
	fApp->MessageReceived(&relaunch);
	EXPECT_EQ(fApp->CountWindows(), 2);
}

TEST_F(GrepAppTest, TryQuitQuitsWithNoWindowAndStartsThePollerAtOne)
{
	// No window: the application is asked to quit.
	int32 queued = QueuedCount();
	fApp->TryQuit();
	EXPECT_EQ(QueuedCount(), queued + 1);

	// One window: no quit, but a poller that keeps asking every 0.2 seconds.
	fApp->ReadyToRun();
	// Counted afresh, because the request to quit from the first TryQuit is still in the queue.
	queued = QueuedCount();
	fApp->TryQuit();
	EXPECT_EQ(QueuedCount(), queued);
	// The lock is given up during the wait, so that it cannot hold up a thread that needs the
	// application, and is taken again for TearDown to release.
	fApp->Unlock();
	// Two further messages, not one, show that the poller repeats; at 0.2 seconds each that takes
	// about 0.4 seconds.
	wait_until([&] { return fApp->CountQueuedMessages() >= queued + 2; });
	fApp->Lock();
	EXPECT_GE(QueuedCount(), queued + 2) << "the poller repeats MSG_TRY_QUIT";
}
