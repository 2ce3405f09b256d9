/*
 * Manages the text of a list row, which lies in one of three places: the shared empty string, the
 * storage behind the row object, or a heap buffer. fOwnsText is true only for the heap buffer, the
 * one kind that Release frees.
 */
#include "platform/interface/StringItem.h"

#include <cstring>
#include <new>

namespace {

char kEmpty[] = "";

} // namespace

BStringItem::BStringItem(const char* text, uint32 outlineLevel, bool expanded)
    : BListItem(outlineLevel, expanded), fText(kEmpty)
{
	if (text != nullptr)
		Assign(text, strlen(text));
}

BStringItem::BStringItem(TextAfter where, const char* text, size_t length, uint32 outlineLevel,
                         bool expanded)
    : BListItem(outlineLevel, expanded), fText(where.storage)
{
	// With a length of 0, text may be null; the storage must hold length + 1 bytes.
	if (length > 0)
		memcpy(where.storage, text, length);
	where.storage[length] = '\0';
}

void* BStringItem::operator new(size_t size)
{
	return ItemPool::Allocate(size);
}

void BStringItem::operator delete(void* memory, size_t size)
{
	ItemPool::Release(memory, size);
}

BStringItem::~BStringItem()
{
	Release();
}

void BStringItem::Assign(const char* text, size_t length)
{
	// Copied before Release, so text may point into the row's current text.
	char* buffer = new char[length + 1];
	memcpy(buffer, text, length);
	buffer[length] = '\0';
	Release();
	fText = buffer;
	fOwnsText = true;
}

void BStringItem::Release()
{
	if (fOwnsText)
		delete[] fText;
	fText = kEmpty;
	fOwnsText = false;
}

void BStringItem::SetText(const char* text)
{
	if (text == nullptr)
		text = "";
	if (strcmp(text, fText) == 0)
		return;
	Assign(text, strlen(text));
	Changed();
}

void BStringItem::SetHighlights(TextRanges highlights)
{
	if (highlights == fHighlights)
		return;
	fHighlights = std::move(highlights);
	Changed();
}
