// "Show Files in Tracker" from the search window to the desktop's file manager: the window's
// action talks to the real file manager stand-in, which calls the recording FileManager1
// service on a bus of the test's own.

#include "model/MessageCodes.h"
#include "platform/interface/Alert.h"
#include "tests/platform/tracker/TrackerTestSupport.h"
#include "tests/window/WindowTestSupport.h"
#include "window/GrepListView.h"

using namespace window_test;

namespace {

BMessage report_result(const std::string& path)
{
	BMessage message(MSG_REPORT_RESULT);
	message.AddString("filename", path.c_str());
	entry_ref ref = ref_for(path);
	message.AddRef("ref", &ref);
	message.AddString("text", "1:needle\n");
	return message;
}

class ShowInFileManagerTest : public WindowTest {
protected:
	void SetUp() override
	{
		WindowTest::SetUp();
		fEnvironment = std::make_unique<tracker_test::TrackerEnvironment>(fRoot, FileManagerName());
	}

	void TearDown() override
	{
		fEnvironment.reset();
		WindowTest::TearDown();
	}

	// The program name of the recording file manager.
	virtual const char* FileManagerName() const
	{
		return tracker_test::TrackerEnvironment::kAnyFileManager;
	}

	// A window listing these files, each with one line, lines shown.
	GrepWindow* WindowWithFiles(const std::vector<std::string>& files)
	{
		GrepWindow* window = Open();
		locked(window, [&] { window->WindowModel()->fShowContents = true; });
		for (const std::string& file : files)
			post(window, report_result(file));
		return window;
	}

	std::string Encoded(const std::string& relative)
	{
		return tracker_test::plain_uri(Tree()) + "/" + relative;
	}

	std::unique_ptr<tracker_test::TrackerEnvironment> fEnvironment;
};

// Dolphin selects every item of a ShowItems call in one window, so it gets them all.
class ShowInDolphinTest : public ShowInFileManagerTest {
protected:
	const char* FileManagerName() const override { return "dolphin"; }
};

} // namespace

TEST_F(ShowInDolphinTest, SelectedFilesWithOddNamesAreShownSelectedOnceForEachFolder)
{
	const std::string odd = "odd %#? dir/";
	std::vector<std::string> files = {
	    Write(odd + "-dash", "x"),          Write(odd + "it's \"q\" $HOME", "x"),
	    Write("plain/y.txt", "x"),          Write(odd + "new\nline", "x"),
	    Write(odd + "sub/deep.txt", "x"),   Write(odd + "\xFF\xFE raw", "x"),
	    Write(odd + "\xC3\xA4 b.txt", "x"),
	};
	GrepWindow* window = WindowWithFiles(files);
	post(window, MSG_SELECT_ALL);
	int32 alerts = count_alerts(fApp);

	post(window, MSG_SELECT_IN_TRACKER);
	EXPECT_EQ(count_alerts(fApp), alerts) << "the action ended with an alert";
	const std::string dir = "odd%20%25%23%3F%20dir/";
	// The folders in the order their files were met; the sub-folder's file only in its own.
	std::vector<file_manager_call> expected = {
	    {"ShowItems",
	     {Encoded(dir + "-dash"), Encoded(dir + "it%27s%20%22q%22%20%24HOME"),
	      Encoded(dir + "new%0Aline"), Encoded(dir + "%FF%FE%20raw"),
	      Encoded(dir + "%C3%A4%20b.txt")}},
	    {"ShowItems", {Encoded("plain/y.txt")}},
	    {"ShowItems", {Encoded(dir + "sub/deep.txt")}},
	};
	// Nothing else: not the folders by themselves once their wait is over.
	EXPECT_EQ(fEnvironment->CallsUpToNow(Tree() + "/marker"), expected);
}

TEST_F(ShowInFileManagerTest, ALineRowShowsItsFileAndTheFolderIsShownOnceMore)
{
	std::string a = Write("a/one.txt", "x");
	std::string b = Write("a/two.txt", "x");
	GrepWindow* window = WindowWithFiles({a, b});
	// Rows: a, its line, b, its line. The line of b alone.
	locked(window, [&] {
		auto* list = dynamic_cast<GrepListView*>(window->FindView("SearchResults"));
		list->DeselectAll();
		list->Select(3, true);
	});
	post(window, MSG_SELECT_IN_TRACKER);
	file_manager_call first{"ShowItems", {Encoded("a/two.txt")}};
	EXPECT_EQ(fEnvironment->WaitForCalls(1), (std::vector<file_manager_call>{first}));

	// The same action again, with the stand-in still running: the folder shows again, with one
	// of its files, since this file manager would open a window for each.
	post(window, MSG_SELECT_ALL);
	post(window, MSG_SELECT_IN_TRACKER);
	file_manager_call second{"ShowItems", {Encoded("a/one.txt")}};
	EXPECT_EQ(fEnvironment->WaitForCalls(2), (std::vector<file_manager_call>{first, second}));
}
