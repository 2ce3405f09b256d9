// The pool list rows come from: every row keeps its bytes to itself and is aligned as operator
// new aligns, whatever the order rows go in and whichever thread releases them; a block goes
// back once its last row is gone, and nothing is left once every row and its maker are gone.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/interface/ItemPool.h"
#include "platform/interface/OutlineListView.h"
#include "platform/interface/StringItem.h"

namespace {

struct Row {
	char* memory;
	size_t size;
	unsigned char fill;
};

// Rows of the sizes, each filled with a byte of its own.
std::vector<Row> make_rows(const std::vector<size_t>& sizes)
{
	std::vector<Row> rows;
	for (size_t i = 0; i < sizes.size(); i++) {
		Row row{static_cast<char*>(ItemPool::Allocate(sizes[i])), sizes[i],
		        static_cast<unsigned char>(i * 37 + 1)};
		memset(row.memory, row.fill, row.size);
		rows.push_back(row);
	}
	return rows;
}

bool intact(const Row& row)
{
	for (size_t i = 0; i < row.size; i++) {
		if (static_cast<unsigned char>(row.memory[i]) != row.fill)
			return false;
	}
	return true;
}

} // namespace

TEST(ItemPoolTest, RowsKeepTheirBytesWhateverOrderAndThreadReleasesThem)
{
	enum Order { AsMade, Reversed, EveryOtherFirst };
	const struct {
		const char* name;
		std::vector<size_t> sizes;
		Order order;
		bool releasedElsewhere; // released by a thread other than their maker
	} cases[] = {
	    {"rows of a results list", std::vector<size_t>(20000, 104), AsMade, false},
	    {"mixed sizes, last first", {1, 15, 16, 17, 64, 100, 1000, 4095}, Reversed, false},
	    {"at and past the largest pooled size",
	     {ItemPool::kLargestPooled, ItemPool::kLargestPooled + 1, 100000, 8},
	     EveryOtherFirst,
	     false},
	    {"more than a block, released by another thread",
	     std::vector<size_t>(3 * ItemPool::kBlockSize / 200, 200), EveryOtherFirst, true},
	};
	for (const auto& test : cases) {
		SCOPED_TRACE(test.name);
		const int64_t before = ItemPool::CountBlocks();
		std::vector<Row> rows;
		// Made in a thread of their own, whose block goes when it ends.
		std::thread maker([&] { rows = make_rows(test.sizes); });
		maker.join();
		for (const Row& row : rows) {
			EXPECT_EQ(reinterpret_cast<uintptr_t>(row.memory) % __STDCPP_DEFAULT_NEW_ALIGNMENT__,
			          0u);
			EXPECT_TRUE(intact(row)) << "a row of " << row.size << " bytes was overwritten";
		}
		std::vector<size_t> order(rows.size());
		for (size_t i = 0; i < order.size(); i++)
			order[i] = i;
		if (test.order == Reversed)
			std::reverse(order.begin(), order.end());
		if (test.order == EveryOtherFirst)
			std::stable_partition(order.begin(), order.end(), [](size_t i) { return i % 2 == 0; });
		auto release = [&] {
			for (size_t n = 0; n < order.size(); n++) {
				// The rows still there are untouched by those released before them.
				if (n == order.size() / 2) {
					for (size_t m = n; m < order.size(); m++)
						EXPECT_TRUE(intact(rows[order[m]]));
				}
				ItemPool::Release(rows[order[n]].memory, rows[order[n]].size);
			}
		};
		if (test.releasedElsewhere) {
			std::thread releaser(release);
			releaser.join();
		} else {
			release();
		}
		EXPECT_EQ(ItemPool::CountBlocks(), before);
	}
}

TEST(ItemPoolTest, ABlockGoesBackWithItsLastRowWhileItsMakerGoesOn)
{
	const int64_t before = ItemPool::CountBlocks();
	// More than a block's worth: the first block holds rows of the first batch only.
	const size_t moreThanABlock = ItemPool::kBlockSize / 100 + 1;
	std::vector<Row> first, second;
	std::thread maker([&] {
		first = make_rows(std::vector<size_t>(moreThanABlock, 100));
		second = make_rows(std::vector<size_t>(moreThanABlock, 100));
		// Releasing the first batch gives its first block back, while the maker still fills
		// another.
		const int64_t filling = ItemPool::CountBlocks();
		EXPECT_GE(filling, before + 2);
		for (const Row& row : first)
			ItemPool::Release(row.memory, row.size);
		EXPECT_LT(ItemPool::CountBlocks(), filling);
		EXPECT_GT(ItemPool::CountBlocks(), before);
	});
	maker.join();
	for (const Row& row : second) {
		EXPECT_TRUE(intact(row));
		ItemPool::Release(row.memory, row.size);
	}
	EXPECT_EQ(ItemPool::CountBlocks(), before);
}

TEST(ItemPoolTest, AListOfRowsOfEveryKindGivesEveryBlockBackWhenItGoes)
{
	const int64_t before = ItemPool::CountBlocks();
	std::thread window([] {
		auto* list = new BOutlineListView(BRect(0, 0, 99, 99), "Rows");
		for (int32 file = 0; file < 200; file++) {
			const std::string name = "/a/file" + std::to_string(file);
			list->AddItem(new BStringItem(name.c_str(), 0, true));
			for (int32 line = 0; line < 100; line++) {
				const std::string text = std::to_string(line) + ":a needle here";
				list->AddItem(BStringItem::MakeWithText(text.data(), text.size(), 1));
			}
			// A very long line is a row allocated apart.
			const std::string longLine(ItemPool::kLargestPooled * 2, 'x');
			list->AddItem(BStringItem::MakeWithText(longLine.data(), longLine.size(), 1));
		}
		EXPECT_STREQ(static_cast<BStringItem*>(list->FullListItemAt(1))->Text(), "0:a needle here");
		delete list;
	});
	window.join();
	EXPECT_EQ(ItemPool::CountBlocks(), before);
}
