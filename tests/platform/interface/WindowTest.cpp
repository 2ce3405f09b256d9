/*
 * Follows a window from its creation to its end: how frames are limited and reported, how input
 * from the display becomes hook calls and control messages, and which updates go back. The window
 * stays unshown until a test calls Show, so views can be built and changed before that without the
 * lock. Afterwards work goes in through Send or InWindow, both of which wait until it is handled,
 * or under a WindowLock. With a connection attached, the updates are recorded as lists of
 * operations that tests can inspect. A test whose window quits by itself must tell fShown and
 * clear fWindow, or TearDown would use a deleted window.
 */
#include <gtest/gtest.h>

#include "platform/interface/Button.h"
#include "platform/interface/CheckBox.h"
#include "platform/interface/OutlineListView.h"
#include "platform/interface/Screen.h"
#include "platform/interface/StringItem.h"
#include "tests/platform/interface/InterfaceTestSupport.h"

using namespace interface_test;

namespace {

// Used by InWindow alone, to tell its own message from the ones under test.
constexpr uint32 kWork = four_char_code("tWRK");
constexpr uint32 kClicked = 1009;
constexpr uint32 kPressed = 1000;

// Turns the four edges into text, so that a failed comparison prints both rectangles.
std::string describe(BRect r)
{
	return testing::PrintToString(std::vector<float>{r.left, r.top, r.right, r.bottom});
}

class WindowTest : public testing::Test {
protected:
	void SetUp() override
	{
		fRecord = std::make_shared<MessageRecord>();
		fWindow = new RecordingWindow(fRecord);
	}
	void TearDown() override
	{
		// Windows that were never shown are still quit the same way.
		if (fShown == nullptr && fWindow != nullptr)
			fShown = std::make_unique<ShownWindow>(fWindow, fRecord);
		// Quits the window if it is still there; after a test that saw it go, fShown has been told
		// so and fWindow is null.
		fShown.reset();
	}
	void Show() { fShown = std::make_unique<ShownWindow>(fWindow, fRecord); }
	// Takes the message by value, so a test can send the same click twice. A failed ASSERT in here
	// returns from Send, not from the test.
	void Send(BMessage message)
	{
		ASSERT_EQ(BMessenger(fWindow).SendMessage(&message), B_OK);
		ASSERT_TRUE(drain(fWindow));
	}
	// Runs work in the window thread, as a handler would.
	void InWindow(std::function<void()> work)
	{
		// Replaces whatever handler the test had set before, and stays in place afterwards,
		// reacting to kWork alone.
		fWindow->fOnMessage = [work](BMessage* message) {
			if (message->what != kWork)
				return false;
			work();
			return true;
		};
		// Send returns after the window has handled the message, so work may capture the test's
		// locals by reference and the test can read them right after the call.
		Send(BMessage(kWork));
	}

	PrivateHome fHome;
	std::shared_ptr<MessageRecord> fRecord;
	RecordingWindow* fWindow = nullptr;
	std::unique_ptr<ShownWindow> fShown;
};

} // namespace

TEST_F(WindowTest, SizeLimitsClampEveryResize)
{
	struct Case {
		const char* name;
		float width, height;
		float expectedWidth, expectedHeight;
	};
	const Case cases[] = {
	    {"inside", 400, 300, 400, 300},
	    {"too small", 50, 20, 200, 100},
	    {"too wide", 20000, 300, 10000, 300},
	    {"too high", 300, 20000, 300, 10000},
	    {"exactly the minimum", 200, 100, 200, 100},
	};
	// The order is minimum and maximum width, then minimum and maximum height: 50 by 20 becomes
	// 200 by 100.
	fWindow->SetSizeLimits(200, 10000, 100, 10000);
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		fWindow->ResizeTo(c.width, c.height);
		EXPECT_EQ(fWindow->Frame().Width(), c.expectedWidth);
		EXPECT_EQ(fWindow->Frame().Height(), c.expectedHeight);
		// Bounds must follow the limited size too, and start at 0, 0 wherever the window stands.
		EXPECT_EQ(describe(fWindow->Bounds()),
		          describe(BRect(0, 0, c.expectedWidth, c.expectedHeight)));
	}
	// A frame smaller than the limits grows when they are set.
	fWindow->ResizeTo(210, 110);
	fWindow->SetSizeLimits(300, 10000, 250, 10000);
	// The left top corner stays at 100, 100, and the window grows to the right and down: 100 + 300
	// = 400 and 100 + 250 = 350.
	EXPECT_EQ(describe(fWindow->Frame()), describe(BRect(100, 100, 400, 350)));
}

TEST_F(WindowTest, ProgramMovesAndResizesReachTheHooksOnceTheThreadRuns)
{
	fWindow->MoveTo(50, 60);
	fWindow->ResizeTo(320, 240);
	fWindow->MoveBy(10, 10);
	// The frame has already changed, but the hooks run in the window's thread, which starts with
	// Show.
	EXPECT_TRUE(fRecord->Events().empty());
	Show();
	ASSERT_TRUE(drain(fWindow));
	// Each report carries the frame the window has by the time the report is handled.
	EXPECT_EQ(fRecord->Events(),
	          (std::vector<std::string>{"moved 60,70", "resized 320x240", "moved 60,70"}));
	WindowLock lock(fWindow);
	// From the corner at 60, 70: 60 + 320 = 380 and 70 + 240 = 310.
	EXPECT_EQ(describe(fWindow->Frame()), describe(BRect(60, 70, 380, 310)));
}

TEST_F(WindowTest, UserMovesAndResizesUpdateTheFrameWithinTheLimits)
{
	auto* view = new BView(BRect(0, 0, 299, 199), "all", B_FOLLOW_ALL_SIDES, 0);
	fWindow->AddChild(view);
	fWindow->SetSizeLimits(150, 1000, 100, 1000);
	Show();
	BMessage moved(B_WINDOW_MOVED);
	moved.AddPoint("where", BPoint(30, 40));
	Send(moved);
	// A width of 120 is below the minimum of 150, so both the hook and the frame get 150; the
	// height of 500 is within the limits and passes unchanged.
	BMessage resized(B_WINDOW_RESIZED);
	resized.AddFloat("width", 120);
	resized.AddFloat("height", 500);
	Send(resized);
	EXPECT_EQ(fRecord->Events(), (std::vector<std::string>{"moved 30,40", "resized 150x500"}));
	WindowLock lock(fWindow);
	EXPECT_EQ(describe(fWindow->Frame()), describe(BRect(30, 40, 180, 540)));
	// A view that follows all sides changes by as much as the window does, measured by the limited
	// width and not by the 120 asked for.
	EXPECT_EQ(describe(view->Frame()), describe(BRect(0, 0, 150, 500)));
}

TEST_F(WindowTest, CloseBoxAsksQuitRequestedAndQuits)
{
	Show();
	fWindow->fAllowQuit = false;
	// The refusal must leave the window alive and working, which the next request relies on.
	Send(BMessage(B_QUIT_REQUESTED));
	EXPECT_EQ(fRecord->Events(), std::vector<std::string>{"quit requested"});
	EXPECT_FALSE(fRecord->IsDeleted());
	fWindow->fAllowQuit = true;
	// Posted directly and not with Send, which would go on to drain a window that may be deleted
	// already.
	ASSERT_EQ(BMessenger(fWindow).SendMessage(B_QUIT_REQUESTED), B_OK);
	EXPECT_TRUE(fRecord->WaitForDeleted());
	// The window has deleted itself; without these two steps TearDown would try to quit it again.
	fShown->Gone();
	fWindow = nullptr;
}

TEST_F(WindowTest, ACheckBoxClickFlipsTheValueBeforeItsMessageArrives)
{
	auto* check =
	    new BCheckBox(BRect(0, 0, 80, 20), "ShowLines", "Show Lines", new BMessage(kClicked));
	check->SetValue(B_CONTROL_ON);
	fWindow->AddChild(check);
	// Neither on nor off, so a message that never arrived would show.
	int32 valueSeen = -1;
	// Reads the value at the moment the message is handled: the box starts on, so the first click
	// must already read off. Returning false leaves the message to the window's usual handling.
	fWindow->fOnMessage = [&](BMessage* message) {
		if (message->what == kClicked)
			valueSeen = check->Value();
		return false;
	};
	Show();
	BMessage click(B_DISPLAY_CLICK);
	click.AddInt32("view", int32(check->DisplayId()));
	Send(click);
	EXPECT_EQ(valueSeen, B_CONTROL_OFF);
	Send(click);
	EXPECT_EQ(valueSeen, B_CONTROL_ON);
	EXPECT_EQ(fRecord->Count(kClicked), 2);
	// Setting the value posts nothing.
	InWindow([&] { check->SetValue(B_CONTROL_OFF); });
	// A message posted by SetValue would be waiting in the queue; it gets its chance to arrive
	// before the count is taken again.
	ASSERT_TRUE(drain(fWindow));
	EXPECT_EQ(fRecord->Count(kClicked), 2);
}

TEST_F(WindowTest, EnterPressesTheDefaultButtonOnlyWhileItIsEnabled)
{
	auto* button = new BButton(BRect(0, 0, 80, 24), "Button", "Search", new BMessage(kPressed));
	// Made default before it is attached, as the search window does.
	button->MakeDefault(true);
	fWindow->AddChild(button);
	// The button was made default while it had no window, so attaching it has to pass that on.
	EXPECT_EQ(fWindow->DefaultButton(), button);
	button->SetEnabled(false);
	Show();
	// Enter and a click take different ways to the button, and both must be ignored while it is
	// disabled. Once it is enabled each gives one message, which makes 2.
	Send(BMessage(B_DISPLAY_ENTER));
	BMessage click(B_DISPLAY_CLICK);
	click.AddInt32("view", int32(button->DisplayId()));
	Send(click);
	EXPECT_EQ(fRecord->Count(kPressed), 0);
	InWindow([&] { button->SetEnabled(true); });
	Send(BMessage(B_DISPLAY_ENTER));
	Send(click);
	EXPECT_EQ(fRecord->Count(kPressed), 2);
}

TEST_F(WindowTest, RemovedViewsStopBeingFocusAndDefault)
{
	auto* button = new BButton(BRect(0, 0, 80, 24), "Button", "Search", new BMessage(kPressed));
	fWindow->AddChild(button);
	button->MakeDefault(true);
	button->MakeFocus(true);
	EXPECT_TRUE(button->IsFocus());
	// Removing a view does not delete it: the test owns the button again and deletes it. The
	// window must drop its focus and default pointers at this step, or they would point at freed
	// memory after the delete.
	EXPECT_TRUE(fWindow->RemoveChild(button));
	EXPECT_EQ(fWindow->DefaultButton(), nullptr);
	EXPECT_EQ(fWindow->CurrentFocus(), nullptr);
	EXPECT_EQ(button->Window(), nullptr);
	delete button;
	EXPECT_EQ(fWindow->CountChildren(), 0);
}

TEST_F(WindowTest, ScreenWithoutADisplayIsTheFallbackScreen)
{
	// Edges are inclusive, so 1279 by 799 stands for 1280 by 800 pixels. A BScreen made once a
	// connection is attached takes that display's frame instead.
	EXPECT_EQ(describe(BScreen(fWindow).Frame()), describe(BRect(0, 0, 1279, 799)));
	AttachedConnection connection;
	EXPECT_EQ(describe(BScreen(fWindow).Frame()), describe(BRect(0, 0, 1919, 1079)));
}

TEST_F(WindowTest, TitleIsKeptAndReported)
{
	fWindow->SetTitle("Rummixfinder: /home/user");
	EXPECT_STREQ(fWindow->Title(), "Rummixfinder: /home/user");
	EXPECT_EQ(fWindow->Type(), B_DOCUMENT_WINDOW);
}

// The connection is a member of the fixture, so it is attached before SetUp makes the window and
// still there when TearDown quits it.
class DisplayUpdateTest : public WindowTest {
protected:
	AttachedConnection fConnection;
};

TEST_F(DisplayUpdateTest, NothingReachesTheDisplayBeforeTheFirstShow)
{
	auto* button = new BButton(BRect(0, 0, 80, 24), "Button", "Search", nullptr);
	fWindow->AddChild(button);
	button->SetLabel("Cancel");
	fWindow->SetTitle("Changed");
	// Three changes so far, none of them sent: there is no window on the display yet that they
	// could refer to.
	EXPECT_EQ(fConnection->CountUpdates(), 0);
	Show();
	ASSERT_TRUE(fConnection->WaitForUpdates(1));
	std::vector<DisplayOp> ops = fConnection->Ops();
	// The first update describes the window as it is now.
	ASSERT_GE(ops.size(), 3u);
	// The order matters to the display: the window is created first, then its views, and it is
	// shown last, when it is complete. std::get_if gives null for another kind of operation, hence
	// the ASSERT before use.
	auto* create = std::get_if<display_op::WindowCreate>(&ops[0]);
	ASSERT_NE(create, nullptr);
	EXPECT_EQ(create->title, "Changed");
	EXPECT_EQ(create->window, fWindow->DisplayId());
	auto* view = std::get_if<display_op::ViewCreate>(&ops[1]);
	ASSERT_NE(view, nullptr);
	EXPECT_EQ(view->state.kind, ViewKind::Button);
	EXPECT_EQ(view->state.label, "Cancel");
	EXPECT_EQ(view->state.name, "Button");
	EXPECT_TRUE(std::holds_alternative<display_op::WindowShow>(ops.back()));
	// The new label has gone out inside the view's creation, so sending it again as a change would
	// be superfluous.
	EXPECT_TRUE(ops_of<display_op::ViewLabel>(ops).empty());
}

TEST_F(DisplayUpdateTest, ChangesOfOneMessageArriveTogetherAndInOrder)
{
	auto* button = new BButton(BRect(0, 0, 80, 24), "Button", "Search", nullptr);
	auto* check = new BCheckBox(BRect(0, 30, 80, 50), "ShowLines", "Show Lines", nullptr);
	fWindow->AddChild(button);
	fWindow->AddChild(check);
	Show();
	ASSERT_TRUE(fConnection->WaitForUpdates(1));
	// Drops the first update, which describes the whole window, so the counts below cover the
	// changes alone.
	fConnection->Clear();
	InWindow([&] {
		button->SetLabel("Cancel");
		check->SetValue(B_CONTROL_ON);
		button->SetEnabled(false);
		fWindow->SetTitle("Searching");
	});
	// Four changes made while handling one message leave as a single update when the handling
	// ends, in the order of the calls and across different views.
	ASSERT_EQ(fConnection->CountUpdates(), 1);
	std::vector<DisplayOp> ops = fConnection->Ops();
	ASSERT_EQ(ops.size(), 4u);
	EXPECT_EQ(std::get<display_op::ViewLabel>(ops[0]).label, "Cancel");
	EXPECT_EQ(std::get<display_op::ViewLabel>(ops[0]).view, button->DisplayId());
	EXPECT_EQ(std::get<display_op::ViewValue>(ops[1]).value, B_CONTROL_ON);
	EXPECT_FALSE(std::get<display_op::ViewEnabled>(ops[2]).enabled);
	EXPECT_EQ(std::get<display_op::WindowTitle>(ops[3]).title, "Searching");
}

TEST_F(DisplayUpdateTest, PendingChangesAreHandedOverBeforeTheThreadBlocks)
{
	auto* button = new BButton(BRect(0, 0, 80, 24), "Button", "Search", nullptr);
	fWindow->AddChild(button);
	Show();
	ASSERT_TRUE(fConnection->WaitForUpdates(1));
	fConnection->Clear();
	int32 updatesDuringWork = -1;
	InWindow([&] {
		button->SetLabel("Cancel");
		// Sleeping blocks the window thread, so what is pending has to leave first; otherwise the
		// user would not see "Cancel" until the work is over.
		snooze(1000);
		updatesDuringWork = fConnection->CountUpdates();
		button->SetLabel("Search");
		fWindow->UpdateIfNeeded();
		button->SetEnabled(false);
	});
	EXPECT_EQ(updatesDuringWork, 1);
	std::vector<DisplayOp> ops = fConnection->Ops();
	// One update before the snooze, one from UpdateIfNeeded, and one for the disabled button at
	// the end of the message.
	ASSERT_EQ(fConnection->CountUpdates(), 3);
	ASSERT_EQ(ops.size(), 3u);
	EXPECT_EQ(std::get<display_op::ViewLabel>(ops[0]).label, "Cancel");
	EXPECT_EQ(std::get<display_op::ViewLabel>(ops[1]).label, "Search");
	EXPECT_TRUE(std::holds_alternative<display_op::ViewEnabled>(ops[2]));
}

TEST_F(DisplayUpdateTest, ManyRowsTravelAsOneBatchInListOrder)
{
	auto* list =
	    new BOutlineListView(BRect(0, 0, 40, 80), "SearchResults", B_MULTIPLE_SELECTION_LIST);
	fWindow->AddChild(list);
	Show();
	ASSERT_TRUE(fConnection->WaitForUpdates(1));
	fConnection->Clear();
	constexpr int32 kFiles = 1000;
	InWindow([&] {
		for (int32 f = 0; f < kFiles; f++) {
			BString path("/file");
			path << f;
			auto* file = new BStringItem(path.String());
			list->AddItem(file);
			file->SetExpanded(f % 2 == 0);
			// AddUnder puts a row directly below its file, so adding 3, 2, 1 leaves the lines in
			// the order 1, 2, 3.
			for (int32 line = 3; line >= 1; line--) {
				BString text;
				text << line << ":line";
				list->AddUnder(new BStringItem(text.String()), file);
			}
		}
	});
	std::vector<DisplayOp> ops = fConnection->Ops();
	auto inserts = ops_of<display_op::RowsInsert>(ops);
	// Even the expanded flags set on the way travel inside the one batch.
	ASSERT_EQ(inserts.size(), 1u);
	EXPECT_TRUE(ops_of<display_op::RowChange>(ops).empty());
	int32 rows = 0;
	for (const auto& insert : inserts)
		rows += int32(insert.rows.size());
	// One row for the file and three lines below it, for 1000 files: 4000 rows.
	EXPECT_EQ(rows, kFiles * 4);
	// Replaying the operations gives the list's own rows.
	std::vector<DisplayRow> mirror;
	// An index counts in the list as it stands at that operation, so the operations must be
	// replayed in order. Text, level and expanded flag are then compared row by row.
	for (const DisplayOp& op : ops) {
		if (auto* insert = std::get_if<display_op::RowsInsert>(&op))
			mirror.insert(mirror.begin() + insert->index, insert->rows.begin(), insert->rows.end());
		else if (auto* change = std::get_if<display_op::RowChange>(&op))
			mirror[size_t(change->index)] = change->row;
	}
	WindowLock lock(fWindow);
	ASSERT_EQ(int32(mirror.size()), list->FullListCountItems());
	for (int32 i = 0; i < list->FullListCountItems(); i++) {
		auto* item = static_cast<BStringItem*>(list->FullListItemAt(i));
		ASSERT_EQ(mirror[size_t(i)].text, item->Text()) << i;
		ASSERT_EQ(mirror[size_t(i)].level, int32(item->OutlineLevel())) << i;
		ASSERT_EQ(mirror[size_t(i)].expanded, item->IsExpanded()) << i;
	}
	list->MakeEmptyAndDeleteItems();
}

TEST_F(DisplayUpdateTest, SelectionReachesTheDisplayAsRangesOfTheFullList)
{
	auto* list =
	    new BOutlineListView(BRect(0, 0, 40, 80), "SearchResults", B_MULTIPLE_SELECTION_LIST);
	fWindow->AddChild(list);
	auto* a = new BStringItem("/a");
	list->AddItem(a);
	// Collapsing the file hides the line below it, which still counts in the full list.
	a->SetExpanded(false);
	list->AddUnder(new BStringItem("1:one"), a);
	list->AddItem(new BStringItem("/b"));
	list->AddItem(new BStringItem("/c"));
	Show();
	ASSERT_TRUE(fConnection->WaitForUpdates(1));
	fConnection->Clear();
	ASSERT_EQ(BMessenger(list).SendMessage(B_SELECT_ALL), B_OK);
	ASSERT_TRUE(drain(fWindow));
	auto selections = ops_of<display_op::ListSelection>(fConnection->Ops());
	ASSERT_EQ(selections.size(), 1u);
	EXPECT_EQ(selections[0].ranges, (std::vector<std::pair<int32, int32>>{{0, 1}, {2, 2}}));
	InWindow([&] { list->MakeEmptyAndDeleteItems(); });
}

TEST_F(WindowTest, QuitFromAnotherThreadTakesTheLockItself)
{
	AttachedConnection connection;
	Show();
	ASSERT_TRUE(connection->WaitForUpdates(1));
	// Called from the test's thread without locking first, unlike the direct calls elsewhere on a
	// shown window.
	fWindow->Quit();
	EXPECT_TRUE(fRecord->WaitForDeleted());
	// The display has to be told as well, or it would keep showing a window that no longer exists.
	EXPECT_FALSE(ops_of<display_op::WindowClose>(connection->Ops()).empty());
	fShown->Gone();
	fWindow = nullptr;
}

TEST_F(WindowTest, ADisplayAttachedLateGetsTheWholeWindowAtItsNextUpdate)
{
	auto* button = new BButton(BRect(0, 0, 80, 24), "Button", "Search", nullptr);
	fWindow->AddChild(button);
	Show();
	// Changed while no display is attached, so there is nobody to send it to; the label must turn
	// up later as part of the view's state.
	InWindow([&] { button->SetLabel("Cancel"); });
	AttachedConnection connection;
	// Attaching sends nothing by itself; the window notices the display when it next has an update
	// to send.
	EXPECT_EQ(connection->CountUpdates(), 0);
	InWindow([&] { fWindow->SetTitle("Later"); });
	// The title change brings a complete description instead of a single title operation: window,
	// view and show, with "Later" and "Cancel" already in them.
	ASSERT_EQ(connection->CountUpdates(), 1);
	std::vector<DisplayOp> ops = connection->Ops();
	auto creates = ops_of<display_op::WindowCreate>(ops);
	ASSERT_EQ(creates.size(), 1u);
	EXPECT_EQ(creates[0].title, "Later");
	auto views = ops_of<display_op::ViewCreate>(ops);
	ASSERT_EQ(views.size(), 1u);
	EXPECT_EQ(views[0].state.label, "Cancel");
	EXPECT_EQ(ops_of<display_op::WindowShow>(ops).size(), 1u);
	// Nothing of what happened before the attach comes on its own.
	EXPECT_TRUE(ops_of<display_op::ViewLabel>(ops).empty());
}
