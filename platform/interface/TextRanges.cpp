/*
 * Packs a list of ranges into one 64-bit word, whose low bit tells a single inline range from a
 * pointer to a heap array. The constructor picks the form, and the accessors decode it through
 * IsEmpty and IsInline. Each object owns its array: copying allocates a new one, moving hands it
 * over, and Release frees it.
 */
#include "platform/interface/TextRanges.h"

#include <algorithm>

// An inline range needs 32 bits for the start, 31 for the end and 1 for the tag.
static_assert(sizeof(uintptr_t) == 8, "one range is kept in a 64-bit word");

TextRanges::TextRanges(const std::vector<std::pair<int32, int32>>& ranges)
{
	std::vector<std::pair<int32, int32>> kept;
	for (const auto& range : ranges) {
		// Drops empty, reversed and negative ranges. The form is chosen by what is left, so two
		// ranges of which one is empty are still stored inline.
		if (range.second > range.first && range.first >= 0)
			kept.push_back(range);
	}
	if (kept.empty())
		return;
	if (kept.size() == 1) {
		// For [3, 7) this is 3 << 32 | 7 << 1 | 1, or 0x30000000F. An end below 2^31 still fits
		// the lower half after the shift.
		fBits =
		    (uintptr_t(uint32(kept[0].first)) << 32) | (uintptr_t(uint32(kept[0].second)) << 1) | 1;
		return;
	}
	// Two ranges take 5 integers: the count, then two pairs. The array is aligned for int32, so
	// the low bit of its address is 0 and cannot be taken for the inline tag.
	int32* data = new int32[1 + 2 * kept.size()];
	data[0] = int32(kept.size());
	for (size_t i = 0; i < kept.size(); i++) {
		data[1 + 2 * i] = kept[i].first;
		data[2 + 2 * i] = kept[i].second;
	}
	fBits = reinterpret_cast<uintptr_t>(data);
}

TextRanges::TextRanges(const TextRanges& other)
{
	*this = other;
}

TextRanges& TextRanges::operator=(const TextRanges& other)
{
	// Without this check, Release would free the array that is about to be copied.
	if (this == &other)
		return *this;
	Release();
	if (other.IsEmpty() || other.IsInline()) {
		fBits = other.fBits;
		return *this;
	}
	const size_t size = size_t(1 + 2 * other.Count());
	int32* data = new int32[size];
	std::copy(other.Data(), other.Data() + size, data);
	fBits = reinterpret_cast<uintptr_t>(data);
	return *this;
}

TextRanges::TextRanges(TextRanges&& other) noexcept : fBits(other.fBits)
{
	// The array has one owner; leaving the word here would free it twice.
	other.fBits = 0;
}

TextRanges& TextRanges::operator=(TextRanges&& other) noexcept
{
	if (this != &other) {
		Release();
		fBits = other.fBits;
		other.fBits = 0;
	}
	return *this;
}

TextRanges::~TextRanges()
{
	Release();
}

void TextRanges::Release()
{
	if (!IsEmpty() && !IsInline())
		delete[] Data();
	fBits = 0;
}

int32 TextRanges::Count() const
{
	if (IsEmpty())
		return 0;
	return IsInline() ? 1 : Data()[0];
}

int32 TextRanges::StartAt(int32 index) const
{
	// The index is not checked: it must be from 0 to Count() - 1. An inline range ignores it,
	// while an empty list would read through a null pointer.
	return IsInline() ? int32(uint32(fBits >> 32)) : Data()[1 + 2 * index];
}

int32 TextRanges::EndAt(int32 index) const
{
	// Undoes the packing: a lower half of 0xF shifted right by one gives the end 7.
	return IsInline() ? int32(uint32(fBits & 0xffffffff) >> 1) : Data()[2 + 2 * index];
}

std::vector<std::pair<int32, int32>> TextRanges::ToVector() const
{
	std::vector<std::pair<int32, int32>> ranges;
	for (int32 i = 0; i < Count(); i++)
		ranges.emplace_back(StartAt(i), EndAt(i));
	return ranges;
}

bool TextRanges::operator==(const TextRanges& other) const
{
	// Compares contents, since equal lists of several ranges lie at different addresses.
	if (Count() != other.Count())
		return false;
	for (int32 i = 0; i < Count(); i++) {
		if (StartAt(i) != other.StartAt(i) || EndAt(i) != other.EndAt(i))
			return false;
	}
	return true;
}
