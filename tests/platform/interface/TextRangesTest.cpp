// Highlighted ranges as rows keep them: none, one held in place, or several; copies and moves
// keep exactly the ranges given, whatever their offsets.

#include "platform/interface/TextRanges.h"

#include <string>

#include <gtest/gtest.h>

#include "platform/interface/StringItem.h"

namespace {

using Ranges = std::vector<std::pair<int32, int32>>;

} // namespace

// Each row goes through construction, copy, assignment and move, and has to come out the same
// every time.
TEST(TextRangesTest, KeepTheRangesGivenThroughCopiesAndMoves)
{
	const struct {
		const char* name;
		Ranges given;
		// A range is dropped when its end is not beyond its start, so {5, 4} goes as well as {3,
		// 3}.
		Ranges kept;
	} cases[] = {
	    {"none", {}, {}},
	    {"empty ranges are left out", {{3, 3}, {5, 4}}, {}},
	    {"one at the start", {{0, 1}}, {{0, 1}}},
	    {"one far into a long line", {{2000000000, 2147483647}}, {{2000000000, 2147483647}}},
	    {"several", {{2, 4}, {6, 8}, {10, 11}}, {{2, 4}, {6, 8}, {10, 11}}},
	    {"several with an empty one among them", {{2, 4}, {5, 5}, {6, 8}}, {{2, 4}, {6, 8}}},
	};
	for (const auto& row : cases) {
		SCOPED_TRACE(row.name);
		TextRanges ranges(row.given);
		EXPECT_EQ(ranges.ToVector(), row.kept);
		EXPECT_EQ(ranges.Count(), int32(row.kept.size()));
		EXPECT_EQ(ranges.IsEmpty(), row.kept.empty());

		TextRanges copy(ranges);
		EXPECT_EQ(copy, ranges);
		// Starts with two ranges of its own, so the assignment has to replace old contents, also
		// with none or with one.
		TextRanges assigned(Ranges{{1, 2}, {3, 4}});
		assigned = ranges;
		EXPECT_EQ(assigned.ToVector(), row.kept);
		TextRanges moved(std::move(copy));
		EXPECT_EQ(moved.ToVector(), row.kept);
		// A moved-from object is read on purpose here: being empty afterwards is part of what the
		// class promises.
		EXPECT_TRUE(copy.IsEmpty());
		// The copies are independent: the original can go first.
		{
			TextRanges gone(row.given);
			assigned = gone;
		}
		EXPECT_EQ(assigned.ToVector(), row.kept);
	}
	// Equality looks at the end offsets and at the number of ranges, not just at the first start.
	EXPECT_NE(TextRanges(Ranges{{1, 2}}), TextRanges(Ranges{{1, 3}}));
	EXPECT_NE(TextRanges(Ranges{{1, 2}}), TextRanges(Ranges{{1, 2}, {4, 5}}));
}

TEST(TextRangesTest, AStringItemShowsItsHighlights)
{
	BStringItem item("3:a needle");
	EXPECT_TRUE(item.DisplayHighlights()->IsEmpty());
	// "3:a " takes bytes 0 to 3, so "needle" is 4 up to but not including 10.
	item.SetHighlights(TextRanges(Ranges{{4, 10}}));
	EXPECT_EQ(item.DisplayHighlights()->ToVector(), (Ranges{{4, 10}}));
}
