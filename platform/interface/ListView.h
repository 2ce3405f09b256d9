#pragma once

// BListView: a list of rows (BListItem) with a single or multiple selection and an invocation
// message (a double-click or Enter posts a copy to the window). The list owns its rows while
// they are in it and deletes those still there when it goes; MakeEmpty and RemoveItem hand them
// back without deleting them, and MakeEmptyAndDeleteItems deletes them. Indices are those of the
// displayed rows (for an outline list, rows under collapsed rows are not displayed; see
// BOutlineListView for the full list). Rows reach the display in batches, so adding a million rows
// costs one update. B_SELECT_ALL makes a multiple-selection list select every displayed row.
// Touched only with its window locked.

#include <memory>
#include <vector>

#include "platform/interface/Invoker.h"
#include "platform/interface/ListItem.h"
#include "platform/interface/View.h"

class BListView : public BView, public BInvoker {
public:
	BListView(BRect frame, const char* name, list_view_type type = B_SINGLE_SELECTION_LIST,
	          uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
	          uint32 flags = B_WILL_DRAW | B_FRAME_EVENTS | B_NAVIGABLE);
	~BListView() override;

	// Appends, or inserts before the displayed row at index. The list takes the row; a row
	// already in a list is refused.
	virtual bool AddItem(BListItem* item);
	virtual bool AddItem(BListItem* item, int32 index);
	// Removes and returns the row (the caller deletes it).
	virtual BListItem* RemoveItem(int32 index);
	virtual bool RemoveItem(BListItem* item);
	virtual bool RemoveItems(int32 index, int32 count);
	// Removes every row without deleting any.
	virtual void MakeEmpty();
	// Removes every row and deletes them.
	void MakeEmptyAndDeleteItems();

	int32 CountItems() const;
	BListItem* ItemAt(int32 index) const;
	int32 IndexOf(const BListItem* item) const;

	list_view_type ListType() const { return fListType; }

	// A hint the display shows in the list while it has no rows ("" for none).
	void SetEmptyText(const char* text);
	const char* EmptyText() const { return fEmptyText.String(); }

	// Selection by displayed index. Without extend the other rows are deselected; a
	// single-selection list always keeps at most one row selected.
	void Select(int32 index, bool extend = false);
	void Select(int32 from, int32 to, bool extend = false);
	void Deselect(int32 index);
	void DeselectAll();
	bool IsItemSelected(int32 index) const;
	// The displayed index of the n-th selected row in list order, or -1 when there are fewer
	// than n + 1 selected rows.
	int32 CurrentSelection(int32 n = 0) const;

	// Takes ownership; posted (a copy) whenever the selection changes.
	void SetSelectionMessage(BMessage* message);
	// The invocation message is the invoker's message.
	void SetInvocationMessage(BMessage* message) { (void)SetMessage(message); }
	BMessage* InvocationMessage() const { return Message(); }
	status_t Invoke(BMessage* message = nullptr) override;

	virtual void SelectionChanged() {}

	void MessageReceived(BMessage* message) override;
	ViewKind Kind() const override { return ViewKind::ListView; }
	void DescribeState(ViewState* state) const override;

	// The full list (every row, displayed or not), in order.
	int32 FullListCountItems() const;
	BListItem* FullListItemAt(int32 index) const;
	int32 FullListIndexOf(const BListItem* item) const;

protected:
	BLooper* DefaultTarget() const override;
	bool HandleScripting(BMessage* message, const char* property) override;
	void DescribeTree(std::vector<DisplayOp>* ops, int32 index) const override;
	void WillFlush() override;

	// Whether rows under collapsed rows are hidden (outline lists).
	virtual bool HidesCollapsedRows() const { return false; }
	// Inserts a row at a full-list index; the list takes it.
	void InsertFull(int32 fullIndex, BListItem* item);
	// Removes count rows from a full-list index and returns them.
	std::vector<BListItem*> RemoveFull(int32 fullIndex, int32 count);
	// The displayed rows changed (rows shown or hidden).
	void ShownChanged();
	// The full-list index of a displayed index (the end of the list for CountItems()).
	int32 FullIndexOfShown(int32 index) const;
	// Applies a selection that the user made (full-list indices).
	void ApplySelection(const std::vector<int32>& fullIndices);
	// Deselects the rows under the row at a full-list index; true when any was selected.
	bool DeselectHidden(int32 fullIndex);
	// The selection changed: tell the display, the hook and the selection message.
	void SelectionDidChange(bool tellDisplay = true);
	void RecordRow(int32 fullIndex) const;
	// The rows themselves (every row, in order).
	const std::vector<BListItem*>& FullList() const;
	// The full-list index of the row that the row at fullIndex sits under, or -1.
	int32 SuperIndexOf(int32 fullIndex) const;

private:
	friend class BListItem;
	friend class BWindow;
	void ItemChanged(BListItem* item);
	void ItemExpandedChanged(BListItem* item);
	void ItemDeleted(BListItem* item);
	const std::vector<BListItem*>& Shown() const;
	const std::vector<int32>& Selection() const;
	void Materialize() const;
	void RefreshHints() const;
	static DisplayRow RowOf(const BListItem* item);

	list_view_type fListType;
	BString fEmptyText;
	// Every row. Rows added one after another at the same place (sub-rows added under a row,
	// each becoming its first) wait in fStaged, newest last, and join in one step at the next
	// look at the list, so that adding k sub-rows costs O(k) and not O(k^2).
	mutable std::vector<BListItem*> fItems;
	mutable std::vector<BListItem*> fStaged;
	mutable int32 fStagedAt = -1;
	mutable bool fHintsValid = true;
	// The displayed rows of an outline list, rebuilt when needed.
	mutable std::vector<BListItem*> fShown;
	mutable bool fShownValid = true;
	// While fShown is valid: rows appended at the end are displayed when their level is at most
	// this (UINT32_MAX when nothing above the end is collapsed).
	mutable uint32 fTailHideBelow = UINT32_MAX;
	// For each row, the full-list index of the row it sits under (-1 at the top), rebuilt when
	// the rows change so that walking up from many rows costs O(1) a step.
	mutable std::vector<int32> fSuperIndex;
	mutable bool fSuperIndexValid = false;
	// Displayed indices of the selected rows, ascending, rebuilt when needed.
	mutable std::vector<int32> fSelection;
	mutable bool fSelectionValid = true;
	mutable bool fSelectionDirty = false;
	std::unique_ptr<BMessage> fSelectionMessage;
};
