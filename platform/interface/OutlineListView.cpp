/*
 * Keeps an outline as one flat list in which a row's sub-rows follow it directly with higher
 * levels; the tree exists only in that order and those levels. SubtreeEnd finds where a row's
 * sub-rows stop, and counting and removal build on it. Removal by displayed index first finds the
 * row and then its full-list index, since hidden rows make the two indexes differ.
 */
#include "platform/interface/OutlineListView.h"

BOutlineListView::BOutlineListView(BRect frame, const char* name, list_view_type type,
                                   uint32 resizingMode, uint32 flags)
    : BListView(frame, name, type, resizingMode, flags)
{
}

BOutlineListView::~BOutlineListView() = default;

bool BOutlineListView::AddItem(BListItem* item)
{
	AssertLocked();
	if (item == nullptr || item->Owner() != nullptr)
		return false;
	InsertFull(FullListCountItems(), item);
	return true;
}

bool BOutlineListView::AddItem(BListItem* item, int32 index)
{
	return BListView::AddItem(item, index);
}

bool BOutlineListView::AddUnder(BListItem* item, BListItem* superitem)
{
	AssertLocked();
	if (item == nullptr || item->Owner() != nullptr)
		return false;
	int32 superIndex = FullListIndexOf(superitem);
	if (superIndex < 0)
		return false;
	// The row gets its level before it is inserted, whatever level it was made with, and lands
	// ahead of the sub-rows already there.
	item->fLevel = superitem->fLevel + 1;
	InsertFull(superIndex + 1, item);
	return true;
}

BListItem* BOutlineListView::RemoveItem(int32 index)
{
	AssertLocked();
	BListItem* item = ItemAt(index);
	if (item == nullptr)
		return nullptr;
	return RemoveWithSubitems(FullListIndexOf(item));
}

bool BOutlineListView::RemoveItem(BListItem* item)
{
	int32 fullIndex = FullListIndexOf(item);
	if (fullIndex < 0)
		return false;
	AssertLocked();
	RemoveWithSubitems(fullIndex);
	return true;
}

bool BOutlineListView::RemoveItems(int32 index, int32 count)
{
	AssertLocked();
	if (index < 0 || count < 0 || index + count > CountItems())
		return false;
	// Going from the bottom up keeps the remaining indexes valid. A displayed sub-row inside the
	// range is thus taken out on its own and not deleted along with its parent.
	for (int32 i = index + count - 1; i >= index; i--) {
		// Removing a row may take displayed rows below it along; those are gone already.
		if (i < CountItems())
			RemoveItem(i);
	}
	return true;
}

void BOutlineListView::Expand(BListItem* item)
{
	AssertLocked();
	if (item == nullptr || item->Owner() != this)
		return;
	item->SetExpanded(true);
}

void BOutlineListView::Collapse(BListItem* item)
{
	AssertLocked();
	if (item == nullptr || item->Owner() != this)
		return;
	item->SetExpanded(false);
}

bool BOutlineListView::IsExpanded(int32 fullListIndex) const
{
	BListItem* item = FullListItemAt(fullListIndex);
	return item != nullptr && item->IsExpanded();
}

BListItem* BOutlineListView::Superitem(const BListItem* item) const
{
	int32 index = FullListIndexOf(item);
	if (index < 0 || item->OutlineLevel() == 0)
		return nullptr;
	return FullListItemAt(SuperIndexOf(index));
}

int32 BOutlineListView::CountItemsUnder(const BListItem* item, bool oneLevelOnly) const
{
	int32 index = FullListIndexOf(item);
	if (index < 0)
		return 0;
	const std::vector<BListItem*>& rows = FullList();
	int32 end = SubtreeEnd(index);
	if (!oneLevelOnly)
		return end - index - 1;
	int32 count = 0;
	for (int32 j = index + 1; j < end; j++) {
		// Deeper rows are skipped: for a level 0 row followed by levels 1, 2 and 1, the count is
		// 2, against 3 for all levels.
		if (rows[size_t(j)]->OutlineLevel() == item->OutlineLevel() + 1)
			count++;
	}
	return count;
}

void BOutlineListView::MessageReceived(BMessage* message)
{
	BListView::MessageReceived(message);
}

// Returns the index just past the row's last sub-row by stopping at the first row that is not
// deeper. With levels 0, 1, 2, 1, 0, the subtree of row 0 ends at 4 and that of row 1 at 3. The
// index must be valid.
int32 BOutlineListView::SubtreeEnd(int32 fullIndex) const
{
	const std::vector<BListItem*>& rows = FullList();
	uint32 level = rows[size_t(fullIndex)]->OutlineLevel();
	int32 end = fullIndex + 1;
	while (end < int32(rows.size()) && rows[size_t(end)]->OutlineLevel() > level)
		end++;
	return end;
}

BListItem* BOutlineListView::RemoveWithSubitems(int32 fullIndex)
{
	int32 end = SubtreeEnd(fullIndex);
	std::vector<BListItem*> removed = RemoveFull(fullIndex, end - fullIndex);
	if (removed.empty())
		return nullptr;
	// The list owned the sub-rows; the caller gets the row it named.
	for (size_t i = 1; i < removed.size(); i++)
		delete removed[i];
	return removed.front();
}
