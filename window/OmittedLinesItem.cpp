/*
 * Makes the row's text once, at construction and at outline level 1, and keeps the bare count
 * beside it for callers that need the number.
 */
#include "window/OmittedLinesItem.h"

#include "window/StatusLine.h"

OmittedLinesItem::OmittedLinesItem(int64 omitted, bool listed)
    : BStringItem(TextFor(omitted, listed).String(), 1), fOmitted(omitted)
{
}

OmittedLinesItem::~OmittedLinesItem() = default;

BString OmittedLinesItem::TextFor(int64 omitted, bool listed)
{
	BString text;
	text << "\xE2\x80\xA6 " << StatusLine::Grouped(omitted) << (listed ? " more" : "")
	     << (omitted == 1 ? " line" : " lines") << " not listed: the results list is full";
	return text;
}
