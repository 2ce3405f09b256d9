#include "window/ResultLineItem.h"

ResultLineItem::ResultLineItem(const char* text, bool continuesLine, bool endsLine)
    : BStringItem(text), fContinuesLine(continuesLine), fEndsLine(endsLine)
{
}

ResultLineItem::~ResultLineItem() = default;
