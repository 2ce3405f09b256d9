// The order of a sorted walk: case folded, numbers by their value, a dot first, UTF-8 folded the
// same whatever the locale, and a total order for names alike but for case or zeros.

#include "search/NameOrder.h"

#include <algorithm>
#include <clocale>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace {

// Every name in the order a sorted walk visits them.
const std::vector<std::string> kInOrder = {
    ".bashrc",      // a dot before everything
    "a.txt",        // the end of a name's stem before any other character
    "a-b.txt",      //
    "a1",           // a number before the letters
    "a2.txt",       //
    "a10",          // 2 before 10
    "apple",        //
    "Banana",       // case folded: between apple and F1
    "banana",       // alike but for case: by bytes, capital first
    "F1",           //
    "f2",           //
    "f007",         // the value 7 as "f7": alike, so by bytes
    "f7",           //
    "f10",          //
    "v1.9",         // version numbers part by part
    "v1.10",        //
    "x",            // a name before its longer forms
    "x.tar",        //
    "x.tar.gz",     //
    "x-y",          //
    "x1.tar",       //
    "zebra",        //
    "\xc3\x89mile", // É folds to é, after every ASCII letter
    "\xc3\xa9mile", // é
    "\xc3\x9c"
    "ber", // Ü
    "\xc3\xbc"
    "ber9", // ü
    "\xc3\xbc"
    "ber10",        //
    "\xce\xa9mega", // Ω
    "\xcf\x89mega", // ω
    "\xff"
    "name", // a byte that is no UTF-8 after every character
};

std::vector<std::string> sorted(std::vector<std::string> names)
{
	std::sort(names.begin(), names.end(), name_order_less);
	return names;
}

} // namespace

TEST(NameOrderTest, SortsNamesAsAFileManagerShowsThem)
{
	std::vector<std::string> shuffled = kInOrder;
	std::mt19937 random(20270103);
	for (int round = 0; round < 20; round++) {
		std::shuffle(shuffled.begin(), shuffled.end(), random);
		EXPECT_EQ(sorted(shuffled), kInOrder);
	}
	// A strict order: each pair one way round only, every name equal only to itself.
	for (size_t i = 0; i < kInOrder.size(); i++) {
		for (size_t j = 0; j < kInOrder.size(); j++) {
			int order = compare_names(kInOrder[i], kInOrder[j]);
			EXPECT_EQ(order < 0, i < j) << kInOrder[i] << " / " << kInOrder[j];
			EXPECT_EQ(order == 0, i == j) << kInOrder[i] << " / " << kInOrder[j];
		}
	}
}

TEST(NameOrderTest, TheOrderIsTheSameWhateverTheLocale)
{
	for (const char* locale : {"C", "C.UTF-8", "POSIX"}) {
		SCOPED_TRACE(locale);
		ASSERT_NE(setlocale(LC_ALL, locale), nullptr);
		std::vector<std::string> reversed(kInOrder.rbegin(), kInOrder.rend());
		EXPECT_EQ(sorted(reversed), kInOrder);
	}
	setlocale(LC_ALL, "C");
}
