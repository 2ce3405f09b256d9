#pragma once

// TextRanges: an ordered list of byte ranges [start, end) in a text, such as the matches that a
// row of a results list shows highlighted. A plain value (copies copy the ranges) that takes one
// pointer while it is empty, since a list may hold a million rows. Any thread; no sharing.

#include <memory>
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
	TextRanges(TextRanges&&) noexcept = default;
	TextRanges& operator=(TextRanges&&) noexcept = default;

	bool IsEmpty() const { return fData == nullptr; }
	int32 Count() const { return fData != nullptr ? fData[0] : 0; }
	int32 StartAt(int32 index) const { return fData[1 + 2 * index]; }
	int32 EndAt(int32 index) const { return fData[2 + 2 * index]; }
	std::vector<std::pair<int32, int32>> ToVector() const;

	bool operator==(const TextRanges& other) const;
	bool operator!=(const TextRanges& other) const { return !(*this == other); }

private:
	// The count, then each range's start and end.
	std::unique_ptr<int32[]> fData;
};
