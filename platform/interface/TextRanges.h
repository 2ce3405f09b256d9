#pragma once

// TextRanges: an ordered list of byte ranges [start, end) in a text, such as the matches that a
// row of a results list shows highlighted. A plain value (copies copy the ranges) of one word:
// no ranges, one range held in the word itself (the usual case for a line of search results),
// or a pointer to more, since a list may hold a million rows. Offsets are below 2^31. Any
// thread; no sharing.

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/support/SupportDefs.h"

class TextRanges {
public:
	TextRanges() = default;
	// Ranges in ascending order, none overlapping another; empty ranges are left out.
	explicit TextRanges(const std::vector<std::pair<int32, int32>>& ranges);
	TextRanges(const TextRanges& other);
	TextRanges& operator=(const TextRanges& other);
	TextRanges(TextRanges&& other) noexcept;
	TextRanges& operator=(TextRanges&& other) noexcept;
	~TextRanges();

	bool IsEmpty() const { return fBits == 0; }
	int32 Count() const;
	int32 StartAt(int32 index) const;
	int32 EndAt(int32 index) const;
	std::vector<std::pair<int32, int32>> ToVector() const;

	bool operator==(const TextRanges& other) const;
	bool operator!=(const TextRanges& other) const { return !(*this == other); }

private:
	// 0: none. Low bit set: one range, its start in the upper half and its end above the low
	// bit. Otherwise a pointer to the count followed by each range's start and end.
	bool IsInline() const { return (fBits & 1) != 0; }
	const int32* Data() const { return reinterpret_cast<const int32*>(fBits); }
	void Release();

	uintptr_t fBits = 0;
};
