#include "platform/interface/TextRanges.h"

#include <algorithm>

TextRanges::TextRanges(const std::vector<std::pair<int32, int32>>& ranges)
{
	int32 count = 0;
	for (const auto& [start, end] : ranges) {
		if (end > start)
			count++;
	}
	if (count == 0)
		return;
	fData.reset(new int32[size_t(1 + 2 * count)]);
	fData[0] = count;
	int32* out = &fData[1];
	for (const auto& [start, end] : ranges) {
		if (end <= start)
			continue;
		*out++ = start;
		*out++ = end;
	}
}

TextRanges::TextRanges(const TextRanges& other)
{
	*this = other;
}

TextRanges& TextRanges::operator=(const TextRanges& other)
{
	if (this == &other)
		return *this;
	if (other.fData == nullptr) {
		fData.reset();
		return *this;
	}
	const size_t size = size_t(1 + 2 * other.Count());
	fData.reset(new int32[size]);
	std::copy(other.fData.get(), other.fData.get() + size, fData.get());
	return *this;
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
	if (Count() != other.Count())
		return false;
	for (int32 i = 0; i < Count(); i++) {
		if (StartAt(i) != other.StartAt(i) || EndAt(i) != other.EndAt(i))
			return false;
	}
	return true;
}
