#pragma once

// BListItem: one row of a list view: an outline level, an expanded flag (whether the rows under
// it are shown in an outline list), a selected flag and an enabled flag. A list owns the rows
// added to it while they are in it. Touched only with the list's window locked.

#include "platform/support/SupportDefs.h"

class BListView;
class TextRanges;

class BListItem {
public:
	explicit BListItem(uint32 outlineLevel = 0, bool expanded = true);
	BListItem(const BListItem&) = delete;
	BListItem& operator=(const BListItem&) = delete;
	virtual ~BListItem();

	uint32 OutlineLevel() const { return fLevel; }
	bool IsExpanded() const { return fExpanded; }
	// May be set before the row has sub-rows; in a list it shows or hides them.
	void SetExpanded(bool expanded);
	bool IsSelected() const { return fSelected; }
	// The B_ROW_* flags of how the display shows the row (0: plain).
	uint8 Look() const { return fLook; }
	void SetLook(uint8 look);

	// The text the display shows for the row (none for a plain item).
	virtual const char* DisplayText() const { return ""; }
	// The byte ranges of that text the display shows highlighted (none for a plain item).
	virtual const TextRanges* DisplayHighlights() const { return nullptr; }

	// The list the row is in, or nullptr.
	BListView* Owner() const { return fOwner; }

protected:
	// Tells the list that the row's look changed (its text, for instance).
	void Changed();

private:
	friend class BListView;
	friend class BOutlineListView;

	BListView* fOwner = nullptr;
	uint32 fLevel;
	bool fExpanded;
	bool fSelected = false;
	uint8 fLook = 0;
	// Index hints kept by the list so that lookups are usually O(1); checked before use.
	mutable int32 fFullIndexHint = -1;
	mutable int32 fShownIndex = -1;
};
