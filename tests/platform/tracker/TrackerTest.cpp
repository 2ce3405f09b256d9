// The real file manager stand-in: its answers to the open request, the folder query and the
// selection command, and what it asks of the desktop's file manager on a bus of the test's own.

#include <fstream>

#include "platform/app/Roster.h"
#include "platform/kernel/OS.h"
#include "tests/platform/tracker/TrackerTestSupport.h"
#include "tests/support/TempFolder.h"

using namespace tracker_test;

namespace {

class TrackerTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_TRUE(fFolder.Make("tracker-test")) << fFolder.Error();
		fRoot = fFolder.Path();
		fEnvironment = std::make_unique<TrackerEnvironment>(fRoot, FileManagerName());
	}

	void TearDown() override
	{
		fEnvironment.reset();
		fFolder.Remove();
	}

	// The program name of the recording file manager; none for a bus without one.
	virtual const char* FileManagerName() const { return TrackerEnvironment::kAnyFileManager; }

	std::string Folder(const std::string& relative)
	{
		fs::path path = fRoot / "tree" / relative;
		fs::create_directories(path);
		return path.string();
	}

	std::string File(const std::string& relative)
	{
		fs::path path = fRoot / "tree" / relative;
		fs::create_directories(path.parent_path());
		std::ofstream(path) << "x\n";
		return path.string();
	}

	// The folders of windows 1, 2, ... up to the first query without one.
	std::vector<std::string> Windows()
	{
		std::vector<std::string> windows;
		std::string folder;
		for (int32 n = 1; n < 100 && fEnvironment->QueryFolder(n, &folder); n++)
			windows.push_back(folder);
		return windows;
	}

	std::vector<file_manager_call> CallsSoFar()
	{
		return fEnvironment->CallsUpToNow((fRoot / "tree" / "marker").string());
	}

	TempFolder fFolder;
	fs::path fRoot;
	std::unique_ptr<TrackerEnvironment> fEnvironment;
};

// Dolphin selects every item of a ShowItems call in one window, so it gets them all.
class TrackerWithDolphinTest : public TrackerTest {
protected:
	const char* FileManagerName() const override { return "dolphin"; }
};

} // namespace

TEST_F(TrackerTest, WindowsAreNumberedFromOneInTheOrderEachFolderWasFirstAsked)
{
	std::string a = Folder("a"), b = Folder("b"), c = Folder("c d");
	ASSERT_EQ(fEnvironment->OpenFolders({a, b}), B_OK);
	ASSERT_TRUE(fEnvironment->WaitRunning());
	ASSERT_EQ(fEnvironment->OpenFolders({b}), B_OK);
	ASSERT_EQ(fEnvironment->OpenFolders({c, a}), B_OK);
	EXPECT_EQ(Windows(), (std::vector<std::string>{a, b, c}));

	// Past the last window, and before the first, the reply names no folder.
	std::string folder;
	status_t status = B_ERROR;
	EXPECT_FALSE(fEnvironment->QueryFolder(4, &folder, &status));
	EXPECT_EQ(status, B_OK);
	EXPECT_FALSE(fEnvironment->QueryFolder(0, &folder, &status));
	EXPECT_EQ(status, B_OK);
	EXPECT_EQ(fEnvironment->Select(4, {}), B_BAD_INDEX);
}

TEST_F(TrackerTest, SixRepeatedRequestsMakeOneWindowShownOnceWithItsFilesSelected)
{
	std::string a = Folder("a"), b = Folder("b");
	std::string x = File("a/x"), y = File("b/y"), z = File("a/z");
	// The search window's retries: the whole request, six times over, the first one starting
	// the stand-in.
	for (int i = 0; i < 6; i++)
		ASSERT_EQ(fEnvironment->OpenFolders({a, b}), B_OK);
	ASSERT_TRUE(fEnvironment->WaitRunning());
	ASSERT_TRUE(fEnvironment->WaitLaunchersDone());
	EXPECT_EQ(Windows(), (std::vector<std::string>{a, b}));

	EXPECT_EQ(fEnvironment->Select(1, {x, z}), B_OK);
	EXPECT_EQ(fEnvironment->Select(2, {y}), B_OK);
	// A second selection of the same request shows nothing more.
	EXPECT_EQ(fEnvironment->Select(1, {x}), B_OK);
	// A file manager that opens a window for each item gets one item of each folder.
	EXPECT_EQ(CallsSoFar(), (std::vector<file_manager_call>{
	                            {"ShowItems", {plain_uri(x)}},
	                            {"ShowItems", {plain_uri(y)}},
	                        }));
}

TEST_F(TrackerTest, AFolderWithoutASelectionIsShownByItselfAfterThreeSecondsAndOnlyThen)
{
	std::string a = Folder("a"), b = Folder("b");
	std::string x = File("a/x");
	ASSERT_EQ(fEnvironment->OpenFolders({a}), B_OK);
	bigtime_t asked = system_time();
	ASSERT_TRUE(fEnvironment->WaitRunning());
	std::vector<file_manager_call> calls = fEnvironment->WaitForCalls(1);
	bigtime_t shown = system_time();
	EXPECT_EQ(calls, (std::vector<file_manager_call>{{"ShowFolders", {plain_uri(a)}}}));
	// It waited for a selection first. (The stand-in's wait starts after it took the request,
	// so the full 3 s have passed here; a little slack keeps clock noise between processors of
	// a loaded machine out of it.)
	EXPECT_GE(shown - asked, 2800000);

	// A selection that comes too late for that request shows no second window.
	EXPECT_EQ(fEnvironment->Select(1, {x}), B_OK);
	// A new request for the folder shows it again, this time with the selection.
	ASSERT_EQ(fEnvironment->OpenFolders({b, a}), B_OK);
	EXPECT_EQ(Windows(), (std::vector<std::string>{a, b}));
	EXPECT_EQ(fEnvironment->Select(1, {x}), B_OK);
	EXPECT_EQ(fEnvironment->Select(2, {}), B_OK);
	EXPECT_EQ(CallsSoFar(), (std::vector<file_manager_call>{
	                            {"ShowFolders", {plain_uri(a)}},
	                            {"ShowItems", {plain_uri(x)}},
	                            {"ShowFolders", {plain_uri(b)}},
	                        }));
}

TEST_F(TrackerWithDolphinTest, FilesAtAnyDepthAreSelectedInTheWindowOfTheirNearestFolder)
{
	// The search window sends a folder's window every selected file within it, at any depth.
	std::string a = Folder("a"), sub = Folder("a/sub");
	std::string x = File("a/x"), y = File("a/sub/y"), z = File("a/sub/deeper/z");
	std::string w = File("a/other/w");
	ASSERT_EQ(fEnvironment->OpenFolders({a, sub}), B_OK);
	ASSERT_TRUE(fEnvironment->WaitRunning());
	EXPECT_EQ(fEnvironment->Select(1, {x, y, z, w}), B_OK);
	EXPECT_EQ(fEnvironment->Select(2, {y, z}), B_OK);
	EXPECT_EQ(CallsSoFar(), (std::vector<file_manager_call>{
	                            {"ShowItems", {plain_uri(x), plain_uri(w)}},
	                            {"ShowItems", {plain_uri(y), plain_uri(z)}},
	                        }));
}

TEST_F(TrackerWithDolphinTest, OddFileNamesReachTheFileManagerAsPercentEncodedBytes)
{
	std::string folder = Folder("odd %#? dir");
	std::vector<std::string> names = {"-dash", "it's \"q\" $HOME", "new\nline", "\xFF\xFE raw",
	                                  "\xC3\xA4 b.txt"};
	std::vector<std::string> files;
	for (const std::string& name : names)
		files.push_back(File("odd %#? dir/" + name));
	ASSERT_EQ(fEnvironment->OpenFolders({folder}), B_OK);
	ASSERT_TRUE(fEnvironment->WaitRunning());
	EXPECT_EQ(fEnvironment->Select(1, files), B_OK);
	std::string base = plain_uri((fRoot / "tree").string()) + "/odd%20%25%23%3F%20dir/";
	EXPECT_EQ(CallsSoFar(),
	          (std::vector<file_manager_call>{
	              {"ShowItems",
	               {base + "-dash", base + "it%27s%20%22q%22%20%24HOME", base + "new%0Aline",
	                base + "%FF%FE%20raw", base + "%C3%A4%20b.txt"}},
	          }));
}

TEST_F(TrackerTest, AfterThirtySecondsWithoutARequestItQuitsAndForgetsItsWindows)
{
	std::string a = Folder("a"), b = Folder("b");
	ASSERT_EQ(fEnvironment->OpenFolders({a}), B_OK);
	ASSERT_TRUE(fEnvironment->WaitRunning());
	std::string folder;
	ASSERT_TRUE(fEnvironment->QueryFolder(1, &folder));
	bigtime_t lastRequest = system_time();
	ASSERT_TRUE(fEnvironment->WaitGone(std::chrono::seconds(120)));
	EXPECT_GE(system_time() - lastRequest, 30000000);

	// A new one starts for the next request, with only that request's folder.
	ASSERT_EQ(fEnvironment->OpenFolders({b}), B_OK);
	ASSERT_TRUE(fEnvironment->WaitRunning());
	EXPECT_EQ(Windows(), (std::vector<std::string>{b}));
}

namespace {

class TrackerWithoutFileManagerTest : public TrackerTest {
protected:
	const char* FileManagerName() const override { return nullptr; }
};

} // namespace

TEST_F(TrackerWithoutFileManagerTest, FoldersOpenWithXdgOpenAndTheQueriesAreStillAnswered)
{
	std::string a = Folder("a b"), b = Folder("-b");
	std::string x = File("a b/x");
	struct Case {
		const char* name;
		const char* busAddress;
	} cases[] = {
	    {"a bus without a FileManager1 service", nullptr},
	    {"no session bus at all", "unix:path=/nonexistent/bus"},
	};
	int32 opened = 0;
	for (const Case& row : cases) {
		SCOPED_TRACE(row.name);
		if (row.busAddress != nullptr)
			setenv("DBUS_SESSION_BUS_ADDRESS", row.busAddress, 1);
		ASSERT_EQ(fEnvironment->OpenFolders({a, b}), B_OK);
		ASSERT_TRUE(fEnvironment->WaitRunning());
		EXPECT_EQ(Windows(), (std::vector<std::string>{a, b}));
		EXPECT_EQ(fEnvironment->Select(1, {x}), B_OK);
		opened += 2;
		std::vector<std::string> lines = fEnvironment->OpenedWithXdgOpen(size_t(opened));
		ASSERT_EQ(lines.size(), size_t(opened));
		// The selected folder at once, the other one when its wait is over.
		EXPECT_EQ(lines[size_t(opened - 2)], a);
		EXPECT_EQ(lines[size_t(opened - 1)], b);

		// The next case starts a new stand-in, with the bus it finds then.
		(void)BMessenger(kTrackerSignature).SendMessage(B_QUIT_REQUESTED);
		ASSERT_TRUE(fEnvironment->WaitGone());
	}
}

TEST_F(TrackerTest, FoldersNamedOnTheCommandLineOpenAsAnOpenRequestWould)
{
	std::string a = Folder("a"), b = Folder("b c");
	fs::path before = fs::current_path();
	fs::current_path(fRoot / "tree");
	const char* args[] = {"a", b.c_str(), "missing"};
	status_t status = be_roster->Launch(kTrackerSignature, 3, args, nullptr);
	fs::current_path(before);
	ASSERT_EQ(status, B_OK);
	ASSERT_TRUE(fEnvironment->WaitRunning());
	EXPECT_EQ(Windows(), (std::vector<std::string>{a, b}));
}
