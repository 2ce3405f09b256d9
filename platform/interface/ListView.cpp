/*
 * Keeps the rows of a list in one full vector, fItems, and derives from it on demand the displayed
 * rows, the selected indices and the super-row indices. Changes go through InsertFull and
 * RemoveFull, which record an op for the display at once and mark the derived caches stale;
 * readers go through Shown, Selection or FullList, which join staged rows and rebuild what is
 * stale. Selection changes are only flagged, and WillFlush sends the whole selection once.
 * Displayed and full-list indices differ as soon as a collapsed row hides others, so a displayed
 * index has to pass through FullIndexOfShown before it reaches the full-list methods.
 */
#include "platform/interface/ListView.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <unordered_set>

#include "platform/interface/TextRanges.h"
#include "platform/interface/Window.h"

BListView::BListView(BRect frame, const char* name, list_view_type type, uint32 resizingMode,
                     uint32 flags)
    : BView(frame, name, resizingMode, flags), BInvoker(nullptr, nullptr, nullptr), fListType(type)
{
}

BListView::~BListView()
{
	// Rows still in the list go with it, as the rest of a window's contents do.
	Materialize();
	// The rows leave fItems and lose their owner before they are deleted. Otherwise ~BListItem
	// would call ItemDeleted, which would search and erase from the vector for one row after
	// another.
	std::vector<BListItem*> rows;
	rows.swap(fItems);
	for (BListItem* item : rows) {
		item->fOwner = nullptr;
		delete item;
	}
}

bool BListView::AddItem(BListItem* item)
{
	return AddItem(item, CountItems());
}

// Index counts displayed rows, and CountItems() itself is allowed and means append. On false the
// list has not taken the row, so it still belongs to the caller.
bool BListView::AddItem(BListItem* item, int32 index)
{
	AssertLocked();
	if (item == nullptr || item->fOwner != nullptr || index < 0 || index > CountItems())
		return false;
	InsertFull(FullIndexOfShown(index), item);
	return true;
}

// Takes out this one row only: in an outline, the rows under it stay in the list.
BListItem* BListView::RemoveItem(int32 index)
{
	AssertLocked();
	if (index < 0 || index >= CountItems())
		return nullptr;
	std::vector<BListItem*> removed = RemoveFull(FullIndexOfShown(index), 1);
	return removed.empty() ? nullptr : removed.front();
}

// Works with the full-list index, so a row hidden under a collapsed one can be removed too. False
// means the row is null or not in this list.
bool BListView::RemoveItem(BListItem* item)
{
	int32 index = FullListIndexOf(item);
	if (index < 0)
		return false;
	AssertLocked();
	RemoveFull(index, 1);
	return true;
}

bool BListView::RemoveItems(int32 index, int32 count)
{
	AssertLocked();
	if (index < 0 || count < 0 || index + count > CountItems())
		return false;
	// Goes from the last row to the first so that the indices still to be removed do not shift.
	// Each row passes through the virtual RemoveItem, so an override sees them one by one.
	for (int32 i = index + count - 1; i >= index; i--)
		RemoveItem(i);
	return true;
}

void BListView::MakeEmpty()
{
	AssertLocked();
	Materialize();
	if (fItems.empty())
		return;
	// The returned pointers are dropped here: the rows live on without an owner, and the caller
	// must have its own record of them to delete them.
	RemoveFull(0, int32(fItems.size()));
}

void BListView::MakeEmptyAndDeleteItems()
{
	AssertLocked();
	Materialize();
	if (fItems.empty())
		return;
	std::vector<BListItem*> removed = RemoveFull(0, int32(fItems.size()));
	for (BListItem* item : removed)
		delete item;
}

int32 BListView::CountItems() const
{
	return int32(Shown().size());
}

BListItem* BListView::ItemAt(int32 index) const
{
	const std::vector<BListItem*>& shown = Shown();
	if (index < 0 || index >= int32(shown.size()))
		return nullptr;
	return shown[size_t(index)];
}

// In a plain list the displayed and full indices are the same. In an outline Shown() first brings
// fShownIndex up to date, and a row hidden under a collapsed one gives -1 although it is in the
// list.
int32 BListView::IndexOf(const BListItem* item) const
{
	if (item == nullptr || item->fOwner != this)
		return -1;
	const std::vector<BListItem*>& shown = Shown();
	if (!HidesCollapsedRows())
		return FullListIndexOf(item);
	int32 index = item->fShownIndex;
	if (index >= 0 && index < int32(shown.size()) && shown[size_t(index)] == item)
		return index;
	return -1;
}

void BListView::SetEmptyText(const char* text)
{
	AssertLocked();
	BString newText(text);
	if (newText == fEmptyText)
		return;
	fEmptyText = newText;
	RecordOp(display_op::ViewLabel{DisplayId(), fEmptyText});
}

void BListView::Select(int32 index, bool extend)
{
	Select(index, index, extend);
}

// The bounds may come in either order. A range that reaches outside the displayed rows is ignored
// as a whole, not clamped. The hook and the message follow only if a row's flag really changed.
void BListView::Select(int32 from, int32 to, bool extend)
{
	AssertLocked();
	const std::vector<BListItem*>& shown = Shown();
	int32 count = int32(shown.size());
	if (from > to)
		std::swap(from, to);
	if (from < 0 || to >= count)
		return;
	if (fListType == B_SINGLE_SELECTION_LIST) {
		// One row only: the last of the range.
		from = to;
		// The bounds are already in order here, so the row kept is the one with the higher index:
		// Select(5, 2) selects row 5. Extending is turned off so that the earlier selection is
		// cleared.
		extend = false;
	}
	bool changed = false;
	if (!extend) {
		// Clearing flags does not touch the cached index vector being walked; it goes stale only
		// in SelectionDidChange, after the loops. Rows inside the new range are skipped so that
		// reselecting the same range reports no change.
		for (int32 selected : Selection()) {
			if (selected >= from && selected <= to)
				continue;
			shown[size_t(selected)]->fSelected = false;
			changed = true;
		}
	}
	for (int32 i = from; i <= to; i++) {
		if (!shown[size_t(i)]->fSelected) {
			shown[size_t(i)]->fSelected = true;
			changed = true;
		}
	}
	if (changed)
		SelectionDidChange();
}

void BListView::Deselect(int32 index)
{
	AssertLocked();
	BListItem* item = ItemAt(index);
	if (item == nullptr || !item->fSelected)
		return;
	item->fSelected = false;
	SelectionDidChange();
}

void BListView::DeselectAll()
{
	AssertLocked();
	const std::vector<int32>& selection = Selection();
	if (selection.empty())
		return;
	const std::vector<BListItem*>& shown = Shown();
	for (int32 index : selection)
		shown[size_t(index)]->fSelected = false;
	SelectionDidChange();
}

bool BListView::IsItemSelected(int32 index) const
{
	BListItem* item = ItemAt(index);
	return item != nullptr && item->fSelected;
}

int32 BListView::CurrentSelection(int32 n) const
{
	const std::vector<int32>& selection = Selection();
	if (n < 0 || n >= int32(selection.size()))
		return -1;
	return selection[size_t(n)];
}

// The previous message is deleted; nullptr stops the notifications.
void BListView::SetSelectionMessage(BMessage* message)
{
	fSelectionMessage.reset(message);
}

status_t BListView::Invoke(BMessage* message)
{
	return BInvoker::Invoke(message);
}

void BListView::MessageReceived(BMessage* message)
{
	// A single-selection list swallows the message without doing anything. With specifiers it is a
	// scripting message and goes on to BView.
	if (message->what == B_SELECT_ALL && !message->HasSpecifiers()) {
		if (fListType == B_MULTIPLE_SELECTION_LIST && CountItems() > 0)
			Select(0, CountItems() - 1, false);
		return;
	}
	BView::MessageReceived(message);
}

void BListView::DescribeState(ViewState* state) const
{
	BView::DescribeState(state);
	state->listType = fListType;
	state->label = fEmptyText;
}

int32 BListView::FullListCountItems() const
{
	Materialize();
	return int32(fItems.size());
}

BListItem* BListView::FullListItemAt(int32 index) const
{
	Materialize();
	if (index < 0 || index >= int32(fItems.size()))
		return nullptr;
	return fItems[size_t(index)];
}

// Tries the row's remembered index first and trusts it only if that slot really holds the row.
// Inserting or removing rows makes hints behind that place wrong; the first miss renumbers the
// whole list in O(n), after which lookups are O(1) again until the next shift.
int32 BListView::FullListIndexOf(const BListItem* item) const
{
	if (item == nullptr || item->fOwner != this)
		return -1;
	int32 hint = item->fFullIndexHint;
	// Rows before the staged ones keep their places, so their hints hold without joining the
	// staged rows in first (the super-row of a run of AddUnder calls is such a row).
	if (!fStaged.empty() && hint >= 0 && hint < fStagedAt && fItems[size_t(hint)] == item)
		return hint;
	Materialize();
	if (hint >= 0 && hint < int32(fItems.size()) && fItems[size_t(hint)] == item)
		return hint;
	RefreshHints();
	return item->fFullIndexHint;
}

BLooper* BListView::DefaultTarget() const
{
	return Window();
}

// True means that a reply has been sent; false leaves the message to the caller.
bool BListView::HandleScripting(BMessage* message, const char* property)
{
	BMessage result;
	if (message->what == B_EXECUTE_PROPERTY && property[0] == 0) {
		ReplyScripting(message, Invoke());
		return true;
	}
	if (strcmp(property, "Item") == 0) {
		if (message->what == B_COUNT_PROPERTIES) {
			(void)result.AddInt32("result", CountItems());
			ReplyScripting(message, B_OK, &result);
			return true;
		}
		if (message->what != B_GET_PROPERTY)
			return false;
		// Stays -1 for an unsupported specifier or a missing index, which ItemAt turns into
		// nullptr and so into B_BAD_INDEX.
		int32 index = -1;
		BMessage specifier;
		int32 what = 0;
		int32 stackIndex = 0;
		(void)message->GetCurrentSpecifier(&stackIndex, &specifier, &what);
		if (what == B_INDEX_SPECIFIER)
			(void)specifier.FindInt32("index", &index);
		else if (what == B_REVERSE_INDEX_SPECIFIER && specifier.FindInt32("index", &index) == B_OK)
			index = CountItems() - 1 - index; // 0 is the last, as for windows
		BListItem* item = ItemAt(index);
		if (item == nullptr) {
			ReplyScripting(message, B_BAD_INDEX);
			return true;
		}
		(void)result.AddString("result", item->DisplayText());
		(void)result.AddInt32("level", int32(item->OutlineLevel()));
		(void)result.AddBool("selected", item->IsSelected());
		ReplyScripting(message, B_OK, &result);
		return true;
	}
	if (strcmp(property, "Selection") == 0) {
		if (message->what == B_GET_PROPERTY) {
			for (int32 index : Selection())
				(void)result.AddInt32("result", index);
			ReplyScripting(message, B_OK, &result);
			return true;
		}
		if (message->what == B_SET_PROPERTY) {
			// "data": the displayed indices to select, none to clear the selection.
			std::vector<int32> indices;
			int32 index = 0;
			// The indices are all checked before anything is deselected, so a bad one leaves the
			// old selection as it was.
			for (int32 i = 0; message->FindInt32("data", i, &index) == B_OK; i++) {
				if (index < 0 || index >= CountItems()) {
					ReplyScripting(message, B_BAD_INDEX);
					return true;
				}
				indices.push_back(index);
			}
			if (indices.size() > 1 && fListType == B_SINGLE_SELECTION_LIST) {
				ReplyScripting(message, B_BAD_VALUE);
				return true;
			}
			// Each step that changes something notifies on its own: with row 2 selected, setting 1
			// and 4 runs SelectionDidChange three times.
			DeselectAll();
			for (int32 selected : indices)
				Select(selected, true);
			ReplyScripting(message, B_OK);
			return true;
		}
		return false;
	}
	return BView::HandleScripting(message, property);
}

// Describes the full list, hidden rows included, since row ops carry full-list indices. A
// selection made before the view was announced was not flagged for the display then, so it is
// flagged here and goes out with the next flush.
void BListView::DescribeTree(std::vector<DisplayOp>* ops, int32 index) const
{
	BView::DescribeTree(ops, index);
	Materialize();
	display_op::RowsInsert rows{DisplayId(), 0, {}};
	for (BListItem* item : fItems)
		rows.rows.push_back(RowOf(item));
	if (!rows.rows.empty())
		ops->push_back(std::move(rows));
	bool anySelected = std::any_of(fItems.begin(), fItems.end(),
	                               [](const BListItem* item) { return item->fSelected; });
	if (anySelected) {
		fSelectionDirty = true;
		RequestFlushCall();
	}
}

void BListView::WillFlush()
{
	if (!fSelectionDirty)
		return;
	fSelectionDirty = false;
	Materialize();
	// Selected rows are packed into pairs of first full-list index and length: rows 2, 3, 4 and 7
	// become (2, 3) and (7, 1). With nothing selected the op still goes out, with no ranges, which
	// is how a cleared selection is reported.
	display_op::ListSelection selection{DisplayId(), {}};
	for (int32 i = 0; i < int32(fItems.size()); i++) {
		if (!fItems[size_t(i)]->fSelected)
			continue;
		if (!selection.ranges.empty() &&
		    selection.ranges.back().first + selection.ranges.back().second == i)
			selection.ranges.back().second++;
		else
			selection.ranges.emplace_back(i, 1);
	}
	RecordOp(std::move(selection));
}

// The caller has checked that the row has no owner and that the index is in range. Three cases
// follow: the row joins the staged run at the same index, is appended, or starts a new staged run.
void BListView::InsertFull(int32 fullIndex, BListItem* item)
{
	item->fOwner = this;
	item->fSelected = false;
	fSuperIndexValid = false;
	// Recorded right away, even for a row that is only staged: ops with equal indices, applied in
	// order, give the same sequence that Materialize builds later.
	RecordOp(display_op::RowsInsert{DisplayId(), fullIndex, {RowOf(item)}});
	if (!fStaged.empty() && fullIndex == fStagedAt) {
		fStaged.push_back(item);
		ShownChanged();
		return;
	}
	Materialize();
	if (fullIndex >= int32(fItems.size())) {
		// Appending keeps the caches: the displayed rows can only grow at the end.
		fItems.push_back(item);
		item->fFullIndexHint = int32(fItems.size()) - 1;
		// The new row is shown if its level is not deeper than the collapsed row that hides the
		// tail. With fTailHideBelow 1, a level 2 row stays hidden, while an expanded level 1 row
		// is shown and lifts the limit to UINT_MAX. The cached selection also holds, as the new
		// row is unselected and last.
		if (HidesCollapsedRows() && fShownValid && item->fLevel <= fTailHideBelow) {
			item->fShownIndex = int32(fShown.size());
			fShown.push_back(item);
			fTailHideBelow = item->fExpanded ? UINT_MAX : item->fLevel;
		} else {
			item->fShownIndex = -1;
		}
		return;
	}
	fStaged.push_back(item);
	fStagedAt = fullIndex;
	fHintsValid = false;
	ShownChanged();
}

// Hands the rows back without an owner, so deleting them later does not call into this list. A
// range that does not fit gives an empty vector and changes nothing.
std::vector<BListItem*> BListView::RemoveFull(int32 fullIndex, int32 count)
{
	Materialize();
	std::vector<BListItem*> removed;
	if (fullIndex < 0 || count <= 0 || fullIndex + count > int32(fItems.size()))
		return removed;
	removed.assign(fItems.begin() + fullIndex, fItems.begin() + fullIndex + count);
	fItems.erase(fItems.begin() + fullIndex, fItems.begin() + fullIndex + count);
	bool hadSelection = false;
	for (BListItem* item : removed) {
		hadSelection = hadSelection || item->fSelected;
		item->fOwner = nullptr;
		item->fSelected = false;
		item->fFullIndexHint = -1;
		item->fShownIndex = -1;
	}
	fHintsValid = false;
	fSuperIndexValid = false;
	// The caches are marked stale before the selection hook runs, so a hook that asks the list
	// sees it without the removed rows. The display hears of the removal only, not of a new
	// selection.
	RecordOp(display_op::RowsRemove{DisplayId(), fullIndex, count});
	ShownChanged();
	if (hadSelection)
		SelectionDidChange(false);
	return removed;
}

// The selection cache goes too because it holds displayed indices: collapsing row 0 with two rows
// under it moves the selected row 3 to index 1.
void BListView::ShownChanged()
{
	fShownValid = false;
	fSelectionValid = false;
}

int32 BListView::FullIndexOfShown(int32 index) const
{
	const std::vector<BListItem*>& shown = Shown();
	if (index < 0)
		return -1;
	// The end of the displayed rows maps to the end of the full list: with 5 rows of which 3 are
	// displayed, 3 gives 5, so an appended row lands after the hidden ones.
	if (index >= int32(shown.size()))
		return int32(FullList().size());
	return FullListIndexOf(shown[size_t(index)]);
}

void BListView::ApplySelection(const std::vector<int32>& fullIndices)
{
	// Has to come first: it joins staged rows into fItems, which is indexed directly below, and
	// refreshes the fShownIndex values that the test for hidden rows relies on.
	const std::vector<BListItem*>& shown = Shown();
	std::vector<BListItem*> wanted;
	for (int32 index : fullIndices) {
		if (index < 0 || index >= int32(fItems.size()))
			continue;
		BListItem* item = fItems[size_t(index)];
		// Rows that are not displayed cannot be selected.
		if (HidesCollapsedRows() &&
		    (item->fShownIndex < 0 || item->fShownIndex >= int32(shown.size()) ||
		     shown[size_t(item->fShownIndex)] != item))
			continue;
		wanted.push_back(item);
	}
	if (fListType == B_SINGLE_SELECTION_LIST && wanted.size() > 1)
		wanted.erase(wanted.begin(), wanted.end() - 1);
	bool changed = false;
	std::unordered_set<const BListItem*> keep(wanted.begin(), wanted.end());
	for (int32 index : Selection()) {
		BListItem* item = shown[size_t(index)];
		if (keep.count(item) == 0) {
			item->fSelected = false;
			changed = true;
		}
	}
	for (BListItem* item : wanted) {
		if (!item->fSelected) {
			item->fSelected = true;
			changed = true;
		}
	}
	// The display shows this selection already unless part of it was refused.
	if (changed)
		SelectionDidChange(wanted.size() != fullIndices.size());
}

// With levels 0, 1, 2, 1, 0 and index 0, rows 1 to 3 are deselected. This keeps hidden rows
// unselected; otherwise WillFlush, which scans the full list, would report rows that Selection()
// cannot see. The caller has to call SelectionDidChange when the result is true.
bool BListView::DeselectHidden(int32 fullIndex)
{
	// The rows a collapsed row hides are those below it of a deeper level.
	const std::vector<BListItem*>& rows = FullList();
	if (fullIndex < 0 || fullIndex >= int32(rows.size()))
		return false;
	uint32 level = rows[size_t(fullIndex)]->fLevel;
	bool changed = false;
	for (size_t i = size_t(fullIndex) + 1; i < rows.size() && rows[i]->fLevel > level; i++) {
		if (rows[i]->fSelected) {
			rows[i]->fSelected = false;
			changed = true;
		}
	}
	return changed;
}

void BListView::SelectionDidChange(bool tellDisplay)
{
	// Dropped before the hook and the message, so that a SelectionChanged override reading the
	// selection gets the new one.
	fSelectionValid = false;
	if (tellDisplay && IsAnnounced()) {
		fSelectionDirty = true;
		RequestFlushCall();
	}
	SelectionChanged();
	if (fSelectionMessage != nullptr && Window() != nullptr)
		(void)Window()->PostMessage(fSelectionMessage.get()); // refused only while it quits
}

// Resends the whole row, not just the part that changed. The index is -1 when the row was not
// found, and nothing is sent then.
void BListView::RecordRow(int32 fullIndex) const
{
	if (!IsAnnounced() || fullIndex < 0)
		return;
	RecordOp(display_op::RowChange{DisplayId(), fullIndex, RowOf(FullList()[size_t(fullIndex)])});
}

const std::vector<BListItem*>& BListView::FullList() const
{
	Materialize();
	return fItems;
}

int32 BListView::SuperIndexOf(int32 fullIndex) const
{
	const std::vector<BListItem*>& rows = FullList();
	if (fullIndex < 0 || fullIndex >= int32(rows.size()))
		return -1;
	if (!fSuperIndexValid) {
		// The rows still open above the current one, innermost last.
		std::vector<int32> open;
		fSuperIndex.assign(rows.size(), -1);
		// One pass with a stack whose levels strictly increase; rows at the same or a deeper level
		// are closed before the current row looks for its super-row. Levels 0, 1, 2, 1, 0 give -1,
		// 0, 1, 0, -1. Each row is pushed once and popped at most once, so the rebuild is O(n).
		for (int32 i = 0; i < int32(rows.size()); i++) {
			uint32 level = rows[size_t(i)]->fLevel;
			while (!open.empty() && rows[size_t(open.back())]->fLevel >= level)
				open.pop_back();
			fSuperIndex[size_t(i)] = open.empty() ? -1 : open.back();
			open.push_back(i);
		}
		fSuperIndexValid = true;
	}
	return fSuperIndex[size_t(fullIndex)];
}

void BListView::ItemChanged(BListItem* item)
{
	AssertLocked();
	RecordRow(FullListIndexOf(item));
}

void BListView::ItemExpandedChanged(BListItem* item)
{
	AssertLocked();
	int32 fullIndex = FullListIndexOf(item);
	RecordRow(fullIndex);
	if (!HidesCollapsedRows())
		return;
	// Only rows below it change whether they are displayed.
	const std::vector<BListItem*>& rows = FullList();
	// The next row is deeper, so this row has rows under it and the displayed list changes. When
	// collapsing, the selection is cleared from the rows that vanish.
	if (fullIndex + 1 < int32(rows.size()) && rows[size_t(fullIndex + 1)]->fLevel > item->fLevel) {
		ShownChanged();
		if (!item->fExpanded && DeselectHidden(fullIndex))
			SelectionDidChange();
		return;
	}
	// The last row decides whether rows appended after it are displayed.
	bool last = fullIndex == int32(rows.size()) - 1;
	// A last row that is itself hidden must not change the limit, which then belongs to a
	// collapsed row further up. If the cache is stale, Shown() works the limit out anew.
	if (last && fShownValid && item->fShownIndex >= 0)
		fTailHideBelow = item->fExpanded ? UINT_MAX : item->fLevel;
}

// Called from ~BListItem, when the derived part of the row is already destroyed. The removal
// therefore reads only base fields and must not ask the row for its text.
void BListView::ItemDeleted(BListItem* item)
{
	int32 index = FullListIndexOf(item);
	if (index >= 0)
		RemoveFull(index, 1);
}

const std::vector<BListItem*>& BListView::Shown() const
{
	Materialize();
	if (!HidesCollapsedRows())
		return fItems;
	if (fShownValid)
		return fShown;
	fShown.clear();
	// Level of the collapsed row whose sub-rows are being skipped, UINT_MAX for none. With levels
	// 0 (collapsed), 1, 2, 0, rows 0 and 3 are shown. Skipped rows do not alter it, so an expanded
	// row inside a collapsed one stays hidden.
	uint32 hideBelow = UINT_MAX;
	for (BListItem* item : fItems) {
		if (item->fLevel > hideBelow) {
			item->fShownIndex = -1;
			continue;
		}
		hideBelow = item->fExpanded ? UINT_MAX : item->fLevel;
		item->fShownIndex = int32(fShown.size());
		fShown.push_back(item);
	}
	fTailHideBelow = hideBelow;
	fShownValid = true;
	return fShown;
}

const std::vector<int32>& BListView::Selection() const
{
	const std::vector<BListItem*>& shown = Shown();
	if (fSelectionValid)
		return fSelection;
	fSelection.clear();
	for (int32 i = 0; i < int32(shown.size()); i++) {
		if (shown[size_t(i)]->fSelected)
			fSelection.push_back(i);
	}
	fSelectionValid = true;
	return fSelection;
}

// Const because readers call it; it changes how the rows are stored, not their order. A, B and C
// added in turn at index 5 end up as C, B, A at 5, 6 and 7.
void BListView::Materialize() const
{
	if (fStaged.empty())
		return;
	// The newest staged row went in last at the same place, so it comes first.
	fItems.insert(fItems.begin() + fStagedAt, fStaged.rbegin(), fStaged.rend());
	fStaged.clear();
	fStagedAt = -1;
	fHintsValid = false;
}

void BListView::RefreshHints() const
{
	for (int32 i = 0; i < int32(fItems.size()); i++)
		fItems[size_t(i)]->fFullIndexHint = i;
	fHintsValid = true;
}

// Captures the row as it is now, so a later change of its text reaches the display only through
// BListItem::Changed.
DisplayRow BListView::RowOf(const BListItem* item)
{
	DisplayRow row;
	row.text = item->DisplayText();
	if (const TextRanges* highlights = item->DisplayHighlights())
		row.highlights = *highlights;
	row.level = int32(item->fLevel);
	row.expanded = item->fExpanded;
	row.selected = item->fSelected;
	row.look = item->fLook;
	return row;
}
