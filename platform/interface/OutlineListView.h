#pragma once

// BOutlineListView: a list whose rows may have sub-rows one level deeper, shown or hidden by
// expanding or collapsing the row above them. CountItems / ItemAt / IndexOf count the displayed
// rows; the FullList operations count every row. Removing a row removes its sub-rows too (they
// are deleted; the row itself goes to the caller). Touched only with its window locked.

#include "platform/interface/ListView.h"

class BOutlineListView : public BListView {
public:
	BOutlineListView(BRect frame, const char* name, list_view_type type = B_SINGLE_SELECTION_LIST,
	                 uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
	                 uint32 flags = B_WILL_DRAW | B_FRAME_EVENTS | B_NAVIGABLE);
	~BOutlineListView() override;

	// Appends at the end of the full list, at the row's own level.
	bool AddItem(BListItem* item) override;
	// Inserts before the displayed row at index, at the row's own level.
	bool AddItem(BListItem* item, int32 index) override;
	// Inserts the row directly below superitem, as its first sub-row, one level deeper.
	bool AddUnder(BListItem* item, BListItem* superitem);
	BListItem* RemoveItem(int32 index) override;
	bool RemoveItem(BListItem* item) override;
	bool RemoveItems(int32 index, int32 count) override;

	void Expand(BListItem* item);
	void Collapse(BListItem* item);
	bool IsExpanded(int32 fullListIndex) const;
	// The row that a row sits under, or nullptr for a top-level row.
	BListItem* Superitem(const BListItem* item) const;
	// The number of sub-rows of a row (every level below it), displayed or not.
	int32 CountItemsUnder(const BListItem* item, bool oneLevelOnly) const;

	void MessageReceived(BMessage* message) override;
	ViewKind Kind() const override { return ViewKind::OutlineListView; }

protected:
	bool HidesCollapsedRows() const override { return true; }

private:
	int32 SubtreeEnd(int32 fullIndex) const;
	BListItem* RemoveWithSubitems(int32 fullIndex);
};
