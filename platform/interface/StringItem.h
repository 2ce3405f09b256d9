#pragma once

// BStringItem: a list row that shows one line of text, parts of which may be highlighted (the
// matches in a line of search results). Touched only with its list's window locked.
//
// A list may hold a million of them: MakeWithText makes one whose text lives in the row's own
// allocation (one allocation a row instead of two). Rows made either way, and those of derived
// classes, are deleted with delete.

#include <cstddef>
#include <new>
#include <utility>

#include "platform/interface/ItemPool.h"
#include "platform/interface/ListItem.h"
#include "platform/interface/TextRanges.h"

class BStringItem : public BListItem {
public:
	explicit BStringItem(const char* text, uint32 outlineLevel = 0, bool expanded = true);
	~BStringItem() override;
	BStringItem(const BStringItem&) = delete;
	BStringItem& operator=(const BStringItem&) = delete;

	// A row of `length` bytes of `text` (no terminator needed), stored with the row.
	static BStringItem* MakeWithText(const char* text, size_t length, uint32 outlineLevel = 0,
	                                 bool expanded = true)
	{
		return MakeWithTextAfter<BStringItem>(text, length, outlineLevel, expanded);
	}

	const char* Text() const { return fText; }
	virtual void SetText(const char* text);

	// Byte ranges of the text to show highlighted.
	const TextRanges& Highlights() const { return fHighlights; }
	void SetHighlights(TextRanges highlights);

	const char* DisplayText() const override { return fText; }
	const TextRanges* DisplayHighlights() const override { return &fHighlights; }

	// Rows come from the ItemPool, those made by MakeWithText with their text after them.
	static void* operator new(size_t size);
	static void operator delete(void* memory, size_t size);

protected:
	// Where a row made by MakeWithTextAfter keeps its text: right after the object.
	struct TextAfter {
		char* storage;
	};
	BStringItem(TextAfter where, const char* text, size_t length, uint32 outlineLevel,
	            bool expanded);
	// Makes a row of a class derived from this one with its text in the same allocation: the
	// class has a public constructor taking (TextAfter, text, length, args...) that hands the
	// first three to the constructor above.
	template <class Row, class... Args>
	static Row* MakeWithTextAfter(const char* text, size_t length, Args&&... args)
	{
		void* memory = ItemPool::Allocate(sizeof(Row) + length + 1);
		TextAfter where{static_cast<char*>(memory) + sizeof(Row)};
		return ::new (memory) Row(where, text, length, std::forward<Args>(args)...);
	}

private:
	// The text in a buffer of the row's own, released with it.
	void Assign(const char* text, size_t length);
	void Release();

	char* fText;
	TextRanges fHighlights;
	// Whether fText is a buffer of its own (else it lies in the row's allocation).
	bool fOwnsText = false;
};
