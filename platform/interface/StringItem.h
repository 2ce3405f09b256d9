#pragma once

// BStringItem: a list row that shows one line of text, parts of which may be highlighted (the
// matches in a line of search results). Touched only with its list's window locked.

#include "platform/interface/ListItem.h"
#include "platform/interface/TextRanges.h"
#include "platform/support/String.h"

class BStringItem : public BListItem {
public:
	explicit BStringItem(const char* text, uint32 outlineLevel = 0, bool expanded = true);
	~BStringItem() override;

	const char* Text() const { return fText.String(); }
	virtual void SetText(const char* text);

	// Byte ranges of the text to show highlighted.
	const TextRanges& Highlights() const { return fHighlights; }
	void SetHighlights(TextRanges highlights);

	const char* DisplayText() const override { return fText.String(); }
	const TextRanges* DisplayHighlights() const override { return &fHighlights; }

private:
	BString fText;
	TextRanges fHighlights;
};
