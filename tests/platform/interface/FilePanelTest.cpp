/*
 * Drives an open panel as a user and a display would and looks at what its target window receives.
 * The fixture shows a recording window and makes a folder with a file, a subfolder and a link;
 * MakePanel aims a panel at them, and Finish sends the report of a closed chooser. The panel
 * filters the reported entries, posts what is left to the target and follows it with a cancel
 * message. That final cancel is the signal the tests wait for before they read the record.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "platform/interface/FilePanel.h"
#include "platform/storage/Path.h"
#include "tests/platform/interface/InterfaceTestSupport.h"

using namespace interface_test;

namespace {

// The code of the message handed to the panel. A choice comes back under this code, and a cancel
// carries it as "old_what".
constexpr uint32 kRefsReceived = 1019;

class FilePanelTest : public testing::Test {
protected:
	void SetUp() override
	{
		fRecord = std::make_shared<MessageRecord>();
		fWindow = new RecordingWindow(fRecord);
		// Shows the window and takes over quitting it, so it comes after the window and its record
		// exist.
		fShown = std::make_unique<ShownWindow>(fWindow, fRecord);
		fFolder = fHome.Root() + "/files";
		ASSERT_EQ(mkdir(fFolder.c_str(), 0700), 0);
		ASSERT_EQ(mkdir((fFolder + "/sub").c_str(), 0700), 0);
		int fd = open((fFolder + "/a.txt").c_str(), O_CREAT | O_WRONLY, 0600);
		ASSERT_GE(fd, 0);
		close(fd);
		// The link is an entry of its own beside its target, which lets the tests tell a chosen
		// link from the file it leads to.
		ASSERT_EQ(symlink("a.txt", (fFolder + "/link").c_str()), 0);
	}
	// Quits the window and waits until it has gone. The panels are locals of the test bodies, so
	// they are deleted before this.
	void TearDown() override { fShown.reset(); }

	entry_ref Ref(const std::string& path)
	{
		entry_ref ref;
		// An ASSERT cannot be used in a function that returns a value, so a failure is noted and
		// the test goes on.
		EXPECT_EQ(get_ref_for_path(path.c_str(), &ref), B_OK) << path;
		return ref;
	}
	std::unique_ptr<BFilePanel> MakePanel(uint32 flavors, bool multiple)
	{
		BMessenger target(fWindow);
		entry_ref start = Ref(fFolder);
		// The panel keeps a copy of the message.
		BMessage message(kRefsReceived);
		// The last two arguments make the panel modal and hide it once the user is done.
		return std::make_unique<BFilePanel>(B_OPEN_PANEL, &target, &start, flavors, multiple,
		                                    &message, nullptr, true, true);
	}
	// What the display reports when the user closes the chooser.
	void Finish(BFilePanel& panel, std::vector<std::string> chosen, const std::string& folder)
	{
		BWindow* window = panel.Window();
		ASSERT_NE(window, nullptr);
		BMessage done(B_DISPLAY_PANEL_DONE);
		for (const std::string& path : chosen) {
			entry_ref ref = Ref(path);
			done.AddRef("refs", &ref);
		}
		// The folder the chooser stood in when it closed, which may differ from the one it opened
		// in.
		entry_ref directory = Ref(folder);
		done.AddRef("directory", &directory);
		ASSERT_EQ(BMessenger(window).SendMessage(&done), B_OK);
		// The cancel is posted after the refs, so once it is recorded the refs are too. An earlier
		// cancel still in the record would end this wait too soon, so a test that calls this
		// repeatedly clears the messages first.
		ASSERT_TRUE(fRecord->WaitFor(B_CANCEL));
	}
	// Collects the refs of the recorded choice messages in the order they came; the inner loop
	// ends when an index past the last ref is asked for.
	std::vector<std::string> ChosenPaths()
	{
		std::vector<std::string> paths;
		for (const BMessage& message : fRecord->Messages()) {
			if (message.what != kRefsReceived)
				continue;
			entry_ref ref;
			for (int32 i = 0; message.FindRef("refs", i, &ref) == B_OK; i++)
				paths.push_back(BPath(&ref).Path());
		}
		return paths;
	}

	// Declared first and so destroyed last: the folders outlive the other members.
	PrivateHome fHome;
	std::shared_ptr<MessageRecord> fRecord;
	RecordingWindow* fWindow = nullptr;
	std::unique_ptr<ShownWindow> fShown;
	std::string fFolder;
};

// Loopers of the process. A looper being deleted is still listed for a moment, so only the
// count is read, never the loopers themselves.
int32 count_loopers()
{
	BLooper::LockLooperList();
	int32 count = BLooper::CountLoopers();
	BLooper::UnlockLooperList();
	return count;
}

} // namespace

TEST_F(FilePanelTest, AChoicePostsTheRefsThenCancelAndClosesThePanel)
{
	std::unique_ptr<BFilePanel> panel =
	    MakePanel(B_FILE_NODE | B_SYMLINK_NODE | B_DIRECTORY_NODE, true);
	// Counted with the panel already made but not shown. Its window, and with it one more looper,
	// comes with Show.
	int32 before = count_loopers();
	panel->Show();
	EXPECT_TRUE(panel->IsShowing());
	EXPECT_EQ(count_loopers(), before + 1);
	ASSERT_NE(panel->Window(), nullptr);
	EXPECT_TRUE(panel->Window()->IsWindowLooper());
	Finish(*panel, {fFolder + "/a.txt", fFolder + "/sub", fFolder + "/link"}, fFolder + "/sub");
	EXPECT_EQ(fRecord->Codes(), (std::vector<uint32>{kRefsReceived, B_CANCEL}));
	EXPECT_EQ(ChosenPaths(),
	          (std::vector<std::string>{fFolder + "/a.txt", fFolder + "/sub", fFolder + "/link"}));
	EXPECT_FALSE(panel->IsShowing());
	entry_ref directory;
	panel->GetPanelDirectory(&directory);
	EXPECT_STREQ(BPath(&directory).Path(), (fFolder + "/sub").c_str());
	// The result of the wait is not checked here, because the comparison that follows fails on a
	// timeout and prints both counts.
	wait_until([&] { return count_loopers() <= before; });
	EXPECT_EQ(count_loopers(), before);
}

TEST_F(FilePanelTest, ACancelPostsOnlyCancel)
{
	std::unique_ptr<BFilePanel> panel = MakePanel(B_FILE_NODE, true);
	panel->Show();
	Finish(*panel, {}, fFolder);
	EXPECT_EQ(fRecord->Codes(), std::vector<uint32>{B_CANCEL});
	const std::vector<BMessage> messages = fRecord->Messages();
	// The cancel names the code of the panel's message, by which a target can tell what was
	// cancelled.
	int32 oldWhat = 0;
	EXPECT_EQ(messages.front().FindInt32("old_what", &oldWhat), B_OK);
	EXPECT_EQ(oldWhat, int32(kRefsReceived));
}

TEST_F(FilePanelTest, OnlyTheAllowedKindsAndCountAreChosen)
{
	struct Case {
		const char* name;
		uint32 flavors;
		bool multiple;
		std::vector<std::string> expected;
	};
	const std::string a = fFolder + "/a.txt";
	const std::string sub = fFolder + "/sub";
	const std::string link = fFolder + "/link";
	// Each round reports the same three entries, and the panel has to drop those it does not
	// allow. "files only" leaves out the link although it leads to a file, and "one entry" keeps
	// just the first of the three, a.txt.
	const Case cases[] = {
	    {"files only", B_FILE_NODE, true, {a}},
	    {"folders only", B_DIRECTORY_NODE, true, {sub}},
	    {"links only", B_SYMLINK_NODE, true, {link}},
	    {"one entry", B_ANY_NODE, false, {a}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		// Refs and cancels of the round before would otherwise be counted with this one.
		fRecord->ClearMessages();
		std::unique_ptr<BFilePanel> panel = MakePanel(c.flavors, c.multiple);
		panel->Show();
		Finish(*panel, {a, sub, link}, fFolder);
		EXPECT_EQ(ChosenPaths(), c.expected);
	}
}

TEST_F(FilePanelTest, ClosingOrDeletingThePanelTellsTheTarget)
{
	std::unique_ptr<BFilePanel> panel = MakePanel(B_FILE_NODE, true);
	panel->Show();
	panel->Show(); // shown already: no second window
	panel->Hide();
	// The first cancel comes from hiding the panel, the second from deleting it while it is
	// showing.
	ASSERT_TRUE(fRecord->WaitFor(B_CANCEL, 1));
	panel->Show();
	panel.reset();
	ASSERT_TRUE(fRecord->WaitFor(B_CANCEL, 2));
	// Lets the window work off what is still queued, so that a surplus cancel would appear in the
	// codes.
	ASSERT_TRUE(drain(fWindow));
	EXPECT_EQ(fRecord->Codes(), (std::vector<uint32>{B_CANCEL, B_CANCEL}));
}

TEST_F(FilePanelTest, TheDisplayLearnsHowToPresentThePanel)
{
	AttachedConnection connection;
	std::unique_ptr<BFilePanel> panel = MakePanel(B_FILE_NODE | B_DIRECTORY_NODE, true);
	panel->Show();
	ASSERT_TRUE(connection->WaitForUpdates(1));
	auto creates = ops_of<display_op::WindowCreate>(connection->Ops());
	ASSERT_FALSE(creates.empty());
	// The panel's window is the latest one created, so the last record describes it.
	const display_op::WindowCreate& create = creates.back();
	EXPECT_TRUE(create.isFilePanel);
	EXPECT_EQ(create.panel.directory, fFolder.c_str());
	EXPECT_EQ(create.panel.nodeFlavors, uint32(B_FILE_NODE | B_DIRECTORY_NODE));
	EXPECT_TRUE(create.panel.allowMultipleSelection);
	EXPECT_TRUE(create.panel.modal);
	// Closes the chooser with nothing chosen, as a user's cancel would.
	Finish(*panel, {}, fFolder);
}
