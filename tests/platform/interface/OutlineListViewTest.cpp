/*
 * Checks an outline list of string rows that keeps two views of its rows: the full list, and the
 * displayed rows left when sub-rows of collapsed rows are hidden. Helpers add a file row with its
 * lines and read texts or selected indexes back, so that a test changes the list and compares
 * whole vectors. The window tests send messages to a shown window and wait before they read the
 * list under its lock. The last test applies a long pseudo-random mix of changes and compares the
 * list with a plain recomputation after each one.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/interface/OutlineListView.h"
#include "platform/interface/StringItem.h"
#include "tests/platform/interface/InterfaceTestSupport.h"

using namespace interface_test;

namespace {

// Reads either the full or the displayed rows. The cast is unchecked, so the list may hold only
// BStringItem rows or types derived from it.
std::vector<std::string> texts(const BListView& list, bool full)
{
	std::vector<std::string> result;
	int32 count = full ? list.FullListCountItems() : list.CountItems();
	for (int32 i = 0; i < count; i++) {
		BListItem* item = full ? list.FullListItemAt(i) : list.ItemAt(i);
		result.push_back(static_cast<BStringItem*>(item)->Text());
	}
	return result;
}

// CurrentSelection(n) gives the displayed index of the nth selected row and a negative value past
// the last one, which ends the loop.
std::vector<int32> selection(const BListView& list)
{
	std::vector<int32> result;
	for (int32 n = 0; list.CurrentSelection(n) >= 0; n++)
		result.push_back(list.CurrentSelection(n));
	return result;
}

// Adds a file row with its lines the way the search window does: the file at the end, then the
// lines from the last to the first, each directly under the file.
BStringItem* add_file(BOutlineListView& list, const char* path, std::vector<const char*> lines,
                      bool expanded = true)
{
	auto* file = new BStringItem(path);
	EXPECT_TRUE(list.AddItem(file));
	file->SetExpanded(expanded);
	// AddUnder puts each new row first under the file, so going backwards leaves the lines in
	// their given order: for {"1:one", "2:two"}, "2:two" goes in first and "1:one" then lands
	// above it.
	for (auto line = lines.rbegin(); line != lines.rend(); ++line)
		EXPECT_TRUE(list.AddUnder(new BStringItem(*line), file));
	return file;
}

class OutlineListViewTest : public testing::Test {
protected:
	BOutlineListView fList{BRect(0, 0, 40, 80), "SearchResults", B_MULTIPLE_SELECTION_LIST,
	                       B_FOLLOW_ALL_SIDES};

	// Frees the rows a test leaves in fList. A test deletes only the rows it has taken out itself.
	void TearDown() override { fList.MakeEmptyAndDeleteItems(); }
};

} // namespace

TEST_F(OutlineListViewTest, AddUnderInsertsDirectlyBelowAsTheFirstSubRow)
{
	// Both calls return the file row, which later serves as the super-row to add under and to look
	// up.
	BStringItem* a = add_file(fList, "/a", {"1:one", "2:two", "3:three"});
	BStringItem* b = add_file(fList, "/b", {"7:seven"});
	EXPECT_EQ(texts(fList, true),
	          (std::vector<std::string>{"/a", "1:one", "2:two", "3:three", "/b", "7:seven"}));
	EXPECT_EQ(a->OutlineLevel(), 0u);
	EXPECT_EQ(fList.FullListItemAt(1)->OutlineLevel(), 1u);

	// One more under the first row goes first under it, before its other sub-rows.
	ASSERT_TRUE(fList.AddUnder(new BStringItem("0:zero"), a));
	EXPECT_EQ(texts(fList, true), (std::vector<std::string>{"/a", "0:zero", "1:one", "2:two",
	                                                        "3:three", "/b", "7:seven"}));
	// Sub-rows nest one level deeper than their super-row.
	BListItem* two = fList.FullListItemAt(3);
	// Index 3 is "2:two", because "0:zero" has moved the older lines down by one.
	ASSERT_TRUE(fList.AddUnder(new BStringItem("deeper"), two));
	EXPECT_EQ(fList.FullListItemAt(4)->OutlineLevel(), 2u);
	EXPECT_EQ(fList.Superitem(fList.FullListItemAt(4)), two);
	EXPECT_EQ(fList.Superitem(two), a);
	EXPECT_EQ(fList.Superitem(b), nullptr);
	// The full list is now /a, 0:zero, 1:one, 2:two, deeper, 3:three, /b, so /b is at 6. Of the
	// five rows below /a, "deeper" is at level 2 and drops out when only direct sub-rows are
	// counted, which leaves 4.
	EXPECT_EQ(fList.FullListIndexOf(b), 6);
	EXPECT_EQ(fList.CountItemsUnder(a, false), 5);
	EXPECT_EQ(fList.CountItemsUnder(a, true), 4);

	// A row that is not in the list cannot take sub-rows.
	BStringItem stranger("elsewhere");
	auto* orphan = new BStringItem("orphan");
	EXPECT_FALSE(fList.AddUnder(orphan, &stranger));
	// After a refused AddUnder the row still belongs to the caller.
	delete orphan;
}

TEST_F(OutlineListViewTest, CollapsedRowsHideTheirSubRowsFromTheDisplayedRows)
{
	struct Case {
		const char* name;
		bool aExpanded;
		bool bExpanded;
		std::vector<std::string> displayed;
	};
	const Case cases[] = {
	    {"both expanded", true, true, {"/a", "1:one", "2:two", "/b", "7:seven", "err"}},
	    {"first collapsed", false, true, {"/a", "/b", "7:seven", "err"}},
	    {"second collapsed", true, false, {"/a", "1:one", "2:two", "/b", "err"}},
	    {"both collapsed", false, false, {"/a", "/b", "err"}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		// The expanded flag is set before the rows get their sub-rows, as the window does.
		add_file(fList, "/a", {"1:one", "2:two"}, c.aExpanded);
		add_file(fList, "/b", {"7:seven"}, c.bExpanded);
		fList.AddItem(new BStringItem("err"));
		EXPECT_EQ(texts(fList, false), c.displayed);
		EXPECT_EQ(fList.FullListCountItems(), 6);
		EXPECT_EQ(fList.CountItems(), int32(c.displayed.size()));
		// "err" is at 5 in the full list in each case, but its displayed index shrinks with the
		// hidden rows: with both files collapsed it is 2.
		EXPECT_EQ(fList.IndexOf(fList.FullListItemAt(5)), int32(c.displayed.size()) - 1);
		EXPECT_EQ(fList.IsExpanded(0), c.aExpanded);
		// The cases share fList, so each must leave it empty for the next.
		fList.MakeEmptyAndDeleteItems();
	}
}

TEST_F(OutlineListViewTest, ExpandAndCollapseChangeTheDisplayedRows)
{
	BStringItem* a = add_file(fList, "/a", {"1:one", "2:two"}, false);
	add_file(fList, "/b", {"7:seven"});
	EXPECT_EQ(texts(fList, false), (std::vector<std::string>{"/a", "/b", "7:seven"}));
	fList.Expand(a);
	EXPECT_EQ(texts(fList, false),
	          (std::vector<std::string>{"/a", "1:one", "2:two", "/b", "7:seven"}));
	// With both files expanded nothing is hidden above /b, so its displayed index equals its full
	// index, 3.
	EXPECT_EQ(fList.IndexOf(fList.FullListItemAt(3)), 3);
	fList.Collapse(fList.FullListItemAt(3));
	EXPECT_EQ(texts(fList, false), (std::vector<std::string>{"/a", "1:one", "2:two", "/b"}));
	// "7:seven" is still at 4 in the full list, but a hidden row has no displayed index. Only four
	// rows are displayed, so displayed index 4 is past the end and gives null.
	EXPECT_EQ(fList.IndexOf(fList.FullListItemAt(4)), -1);
	EXPECT_EQ(fList.ItemAt(4), nullptr);
}

TEST_F(OutlineListViewTest, CurrentSelectionWalksSelectedRowsInListOrder)
{
	add_file(fList, "/a", {"1:one", "2:two"});
	add_file(fList, "/b", {"7:seven"});
	// The rows are selected in the order 4, 1, 3 to show that the result follows the list and not
	// the order of the calls.
	fList.Select(4);
	fList.Select(1, true);
	fList.Select(3, true);
	EXPECT_EQ(selection(fList), (std::vector<int32>{1, 3, 4}));
	EXPECT_TRUE(fList.FullListItemAt(3)->IsSelected());
	EXPECT_TRUE(fList.IsItemSelected(3));
	EXPECT_FALSE(fList.IsItemSelected(2));
	fList.Deselect(3);
	EXPECT_EQ(selection(fList), (std::vector<int32>{1, 4}));
	// Without extend, a new selection replaces the old.
	fList.Select(0);
	EXPECT_EQ(selection(fList), (std::vector<int32>{0}));
	// The range 1 to 3 includes both ends, and extend keeps row 0 selected beside it.
	fList.Select(1, 3, true);
	EXPECT_EQ(selection(fList), (std::vector<int32>{0, 1, 2, 3}));
	fList.DeselectAll();
	EXPECT_EQ(fList.CurrentSelection(0), -1);
}

TEST_F(OutlineListViewTest, CollapsingDeselectsTheRowsItHides)
{
	BStringItem* a = add_file(fList, "/a", {"1:one", "2:two"});
	add_file(fList, "/b", {"7:seven"});
	// Selects all five rows, so that the collapse has both hidden and remaining rows to deal with.
	fList.Select(0, 4);
	fList.Collapse(a);
	// Displayed now: /a, /b, 7:seven.
	EXPECT_EQ(selection(fList), (std::vector<int32>{0, 1, 2}));
	// Index 1 of the full list is "1:one", which has lost its selection. /b and 7:seven kept
	// theirs, although their displayed indexes moved from 3 and 4 to 1 and 2.
	EXPECT_FALSE(fList.FullListItemAt(1)->IsSelected());
}

TEST_F(OutlineListViewTest, SingleSelectionListKeepsOneRow)
{
	// No list type is passed, so this also checks that the default is single selection.
	BOutlineListView single(BRect(0, 0, 10, 10), "single");
	add_file(single, "/a", {"1:one", "2:two"});
	single.Select(0);
	// Extend has no effect here: row 2 replaces row 0 instead of joining it.
	single.Select(2, true);
	EXPECT_EQ(selection(single), (std::vector<int32>{2}));
	single.Select(0, 2);
	EXPECT_EQ(selection(single), (std::vector<int32>{2}));
	// TearDown empties only fList, so this local list is emptied by hand.
	single.MakeEmptyAndDeleteItems();
}

TEST_F(OutlineListViewTest, MakeEmptyGivesTheRowsBackAndRemoveTakesSubRowsAlong)
{
	BStringItem* a = add_file(fList, "/a", {"1:one", "2:two"});
	BStringItem* b = add_file(fList, "/b", {"7:seven"});
	// Selects "1:one", a sub-row of /a, so that removing /a must also drop a selected row from the
	// selection.
	fList.Select(1);

	// Removing a row takes its sub-rows with it; the row itself comes back to the caller.
	EXPECT_TRUE(fList.RemoveItem(a));
	EXPECT_EQ(a->Owner(), nullptr);
	EXPECT_EQ(texts(fList, true), (std::vector<std::string>{"/b", "7:seven"}));
	EXPECT_EQ(fList.CurrentSelection(0), -1);
	delete a;

	// The pointers are collected first, because after MakeEmpty the list no longer hands them out
	// and the caller must free them.
	std::vector<BListItem*> rows;
	for (int32 i = 0; i < fList.FullListCountItems(); i++)
		rows.push_back(fList.FullListItemAt(i));
	fList.MakeEmpty();
	EXPECT_EQ(fList.FullListCountItems(), 0);
	EXPECT_EQ(fList.CountItems(), 0);
	// The rows still live, belong to nobody, and can be added again.
	for (BListItem* row : rows)
		EXPECT_EQ(row->Owner(), nullptr);
	EXPECT_TRUE(fList.AddItem(b));
	// /b is back in the list and will be freed by TearDown. Deleting it here as well would free it
	// twice.
	for (BListItem* row : rows) {
		if (row != b)
			delete row;
	}
	EXPECT_EQ(fList.CountItems(), 1);
}

TEST_F(OutlineListViewTest, ARowDeletedWhileInTheListLeavesIt)
{
	add_file(fList, "/a", {"1:one"});
	add_file(fList, "/b", {});
	// Deletes "1:one" without calling RemoveItem first. The list must drop the row by itself, or
	// texts would read a freed item.
	delete fList.FullListItemAt(1);
	EXPECT_EQ(texts(fList, true), (std::vector<std::string>{"/a", "/b"}));
}

TEST_F(OutlineListViewTest, StringItemsChangeTheirText)
{
	auto* item = new BStringItem("old");
	fList.AddItem(item);
	item->SetText("new");
	EXPECT_STREQ(static_cast<BStringItem*>(fList.ItemAt(0))->Text(), "new");
}

// The request goes to the list as a message, as a menu or shortcut could send it. /a is collapsed,
// so four of the five rows are displayed and the multiple selection list selects 0 to 3; the
// single selection list selects nothing.
TEST(ListViewWindowTest, SelectAllSelectsEveryDisplayedRowOfAMultipleSelectionList)
{
	PrivateHome home;
	struct Case {
		list_view_type type;
		std::vector<int32> expected;
	};
	const Case cases[] = {
	    {B_MULTIPLE_SELECTION_LIST, {0, 1, 2, 3}},
	    {B_SINGLE_SELECTION_LIST, {}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.type);
		auto record = std::make_shared<MessageRecord>();
		auto* window = new RecordingWindow(record);
		auto* list = new BOutlineListView(BRect(0, 0, 40, 80), "SearchResults", c.type);
		window->AddChild(list);
		add_file(*list, "/a", {"1:one"}, false);
		add_file(*list, "/b", {"2:two", "3:three"});
		ShownWindow shown(window, record);
		ASSERT_EQ(BMessenger(list).SendMessage(B_SELECT_ALL), B_OK);
		// SendMessage without a reply does not wait for the handler, so the queue is drained
		// before the selection is read.
		ASSERT_TRUE(drain(window));
		// Declared after shown, so the lock is released before shown is destroyed.
		WindowLock lock(window);
		EXPECT_EQ(selection(*list), c.expected);
		// The hidden row stays unselected.
		EXPECT_FALSE(list->FullListItemAt(1)->IsSelected());
		list->MakeEmptyAndDeleteItems();
	}
}

TEST(ListViewWindowTest, InvocationAndSelectionFromTheDisplayReachTheWindow)
{
	PrivateHome home;
	constexpr uint32 kInvoked = 1011;
	constexpr uint32 kSelected = 1099;
	auto record = std::make_shared<MessageRecord>();
	auto* window = new RecordingWindow(record);
	auto* list =
	    new BOutlineListView(BRect(0, 0, 40, 80), "SearchResults", B_MULTIPLE_SELECTION_LIST);
	list->SetInvocationMessage(new BMessage(kInvoked));
	list->SetSelectionMessage(new BMessage(kSelected));
	window->AddChild(list);
	add_file(*list, "/a", {"1:one", "2:two"});
	ShownWindow shown(window, record);

	// The message goes to the window, not to the list; the "view" field carries the display id
	// that picks the list. Both indexes travel in one message, in reverse order, and the selection
	// still comes back as 0, 2.
	BMessage selected(B_DISPLAY_LIST_SELECTION);
	selected.AddInt32("view", int32(list->DisplayId()));
	selected.AddInt32("index", 2);
	selected.AddInt32("index", 0);
	ASSERT_EQ(BMessenger(window).SendMessage(&selected), B_OK);
	BMessage invoked(B_DISPLAY_LIST_INVOKE);
	invoked.AddInt32("view", int32(list->DisplayId()));
	invoked.AddInt32("index", 2);
	ASSERT_EQ(BMessenger(window).SendMessage(&invoked), B_OK);
	// The invocation was sent last, so once it is recorded the selection message has been handled
	// too. Codes then shows that two selected rows gave one kSelected.
	ASSERT_TRUE(record->WaitFor(kInvoked));
	EXPECT_EQ(record->Codes(), (std::vector<uint32>{kSelected, kInvoked}));
	WindowLock lock(window);
	EXPECT_EQ(selection(*list), (std::vector<int32>{0, 2}));
	list->MakeEmptyAndDeleteItems();
}

TEST(ListViewOwnershipTest, RowsStillInTheListGoWithIt)
{
	// Counts destructions in a variable outside the item, so that the count can still be read
	// after the item is gone.
	struct CountedItem : BStringItem {
		explicit CountedItem(int32* deleted) : BStringItem("row"), fDeleted(deleted) {}
		~CountedItem() override { (*fDeleted)++; }
		int32* fDeleted;
	};
	int32 deleted = 0;
	auto* kept = new CountedItem(&deleted);
	{
		BOutlineListView list(BRect(0, 0, 10, 10), "list");
		auto* file = new CountedItem(&deleted);
		list.AddItem(file);
		list.AddUnder(new CountedItem(&deleted), file);
		list.AddItem(kept);
		EXPECT_TRUE(list.RemoveItem(kept));
	}
	// The file row and its sub-row went with the list. The removed row did not, so the count is 2
	// and not 3 until it is deleted below.
	EXPECT_EQ(deleted, 2);
	delete kept;
	EXPECT_EQ(deleted, 3);
}

TEST(OutlineListViewCacheTest, DisplayedRowsStayRightThroughAnyMixOfChanges)
{
	// Each step changes the list one way and then reads it, so that the list's caches of the
	// displayed rows and the selection are used and kept up to date between changes. After each
	// step the displayed rows must be those a walk of the full list gives.
	BOutlineListView list(BRect(0, 0, 10, 10), "list", B_MULTIPLE_SELECTION_LIST);
	std::vector<BListItem*> tops;
	// The fixed start value makes each run take the same steps, so the step number in a failure
	// leads back to the same change.
	uint32 state = 12345;
	// A linear congruential generator that wraps at 32 bits. It uses the upper half of the state
	// because the low bits repeat after short periods. From 12345 the first state is 3554416254,
	// its upper half is 54236, and 54236 % 7 is 0, so step 0 adds a top row. The range must not be
	// 0, hence the count checks in the cases.
	auto next = [&state](uint32 range) {
		state = state * 1103515245u + 12345u;
		return (state >> 16) % range;
	};
	for (int32 step = 0; step < 3000; step++) {
		SCOPED_TRACE(step);
		// Taken before the change. The cases use it only to choose a row; the checks after the
		// switch ask the list again.
		int32 count = list.FullListCountItems();
		switch (next(7)) {
		case 0: {
			auto* item = new BStringItem("top", 0, next(2) == 0);
			list.AddItem(item);
			tops.push_back(item);
			break;
		}
		case 1:
			// Appended below the last row, one level deeper at most.
			if (count > 0) {
				// Either a sibling of the last row or its first sub-row: below a last row of level
				// 1 the new row gets level 1 or 2.
				uint32 level = list.FullListItemAt(count - 1)->OutlineLevel() + next(2);
				list.AddItem(new BStringItem("appended", level, next(2) == 0));
			}
			break;
		case 2:
			if (count > 0)
				list.AddUnder(new BStringItem("under"), list.FullListItemAt(next(count)));
			break;
		case 3:
			if (count > 0) {
				BListItem* item = list.FullListItemAt(next(count));
				// The flag is changed on the item and not through Expand or Collapse, so the list
				// must notice it and also deselect the rows that become hidden.
				item->SetExpanded(!item->IsExpanded());
			}
			break;
		case 4:
			if (list.CountItems() > 0)
				list.Select(next(list.CountItems()), next(2) == 0);
			break;
		case 5:
			// Removal happens on only a quarter of these draws, which lets the list grow. The
			// first row is always displayed, so a non-empty full list gives a displayed range
			// above 0.
			if (count > 0 && next(4) == 0) {
				BListItem* removed = list.RemoveItem(next(list.CountItems()));
				tops.erase(std::remove(tops.begin(), tops.end(), removed), tops.end());
				delete removed;
			}
			break;
		default:
			if (count > 0)
				list.FullListItemAt(count - 1)->SetExpanded(next(2) == 0);
			break;
		}
		// The displayed rows by a plain walk of the full list.
		std::vector<BListItem*> expected;
		// Holds the level of the collapsed row whose sub-rows are being skipped, or the maximum
		// when nothing is hidden. After a collapsed row of level 1, rows of level 2 and deeper are
		// skipped until a row of level 1 or 0 comes. Skipped rows leave it unchanged, so an
		// expanded row inside a collapsed one does not show its own sub-rows.
		uint32 hideBelow = UINT32_MAX;
		for (int32 i = 0; i < list.FullListCountItems(); i++) {
			BListItem* item = list.FullListItemAt(i);
			if (item->OutlineLevel() > hideBelow) {
				ASSERT_FALSE(item->IsSelected()) << "hidden row " << i << " is selected";
				continue;
			}
			hideBelow = item->IsExpanded() ? UINT32_MAX : item->OutlineLevel();
			expected.push_back(item);
		}
		ASSERT_EQ(list.CountItems(), int32(expected.size()));
		std::vector<int32> selected;
		for (int32 i = 0; i < int32(expected.size()); i++) {
			ASSERT_EQ(list.ItemAt(i), expected[size_t(i)]) << "displayed row " << i;
			ASSERT_EQ(list.IndexOf(expected[size_t(i)]), i);
			if (expected[size_t(i)]->IsSelected())
				selected.push_back(i);
		}
		for (int32 n = 0; n < int32(selected.size()); n++)
			ASSERT_EQ(list.CurrentSelection(n), selected[size_t(n)]);
		// One past the last selected row must give -1, which catches a stale extra entry that the
		// loop above would miss.
		ASSERT_EQ(list.CurrentSelection(int32(selected.size())), -1);
		// The check below may scan back over many rows for each row, so it runs on every 50th step
		// only, 60 times in all.
		if (step % 50 != 0)
			continue;
		// Every row sits under the nearest row above it of a lower level.
		for (int32 i = 0; i < list.FullListCountItems(); i++) {
			BListItem* item = list.FullListItemAt(i);
			BListItem* super = nullptr;
			// Rows of level 0 skip the loop and expect null. With levels 0, 1, 2, 1 the last row
			// passes over rows 2 and 1, neither of which is lower, and finds row 0.
			for (int32 j = i - 1; j >= 0 && item->OutlineLevel() > 0; j--) {
				if (list.FullListItemAt(j)->OutlineLevel() < item->OutlineLevel()) {
					super = list.FullListItemAt(j);
					break;
				}
			}
			ASSERT_EQ(list.Superitem(item), super) << "row " << i;
		}
	}
}
