/*
 * The two constructors differ in how the base class receives the text, by pointer alone or with
 * its length; both keep the same flags.
 */
#include "window/ResultLineItem.h"

ResultLineItem::ResultLineItem(const char* text, bool continuesLine, bool endsLine)
    : BStringItem(text), fContinuesLine(continuesLine), fEndsLine(endsLine)
{
}

ResultLineItem::ResultLineItem(TextAfter where, const char* text, size_t length, bool continuesLine,
                               bool endsLine)
    : BStringItem(where, text, length, 0, true), fContinuesLine(continuesLine), fEndsLine(endsLine)
{
}

ResultLineItem::~ResultLineItem() = default;
