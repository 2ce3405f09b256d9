#include "platform/interface/StringItem.h"

BStringItem::BStringItem(const char* text, uint32 outlineLevel, bool expanded)
    : BListItem(outlineLevel, expanded), fText(text)
{
}

BStringItem::~BStringItem() = default;

void BStringItem::SetText(const char* text)
{
	BString newText(text);
	if (newText == fText)
		return;
	fText = newText;
	Changed();
}

void BStringItem::SetHighlights(TextRanges highlights)
{
	if (highlights == fHighlights)
		return;
	fHighlights = std::move(highlights);
	Changed();
}
