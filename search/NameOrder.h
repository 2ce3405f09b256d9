#pragma once

// The order in which a sorted walk visits the entries of a folder, as file managers show them:
// names compared character by character with case folded, a run of digits compared as the
// number it spells (`f2` before `f10`), and a dot before any other character (`a.txt` before
// `a-b.txt`, `v1.9` before `v1.10`). Case folding is Unicode's, the same whatever the user's
// locale; a byte that is not UTF-8 sorts after every character. Names that differ only in case
// or leading zeros are ordered by their bytes, so the order is total. Any thread.

#include <string>

// Negative when `a` comes before `b`, positive when after, 0 only for equal names.
int compare_names(const std::string& a, const std::string& b);

// For sorting: whether `a` comes before `b`.
inline bool name_order_less(const std::string& a, const std::string& b)
{
	return compare_names(a, b) < 0;
}
