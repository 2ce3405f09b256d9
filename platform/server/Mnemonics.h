#pragma once

// Mnemonics: the access keys of a menu bar's menus and of a menu's items (Alt+F opens "File",
// then N chooses "New Window"). The kit's labels carry none, so the display chooses them: in
// each menu, item by item in order, the first letter of a word that no earlier item took, else
// any other letter or digit not taken, else none. So no two entries of one menu share a key,
// and entries added at the end never change the keys of those before them. Pure functions; any
// thread.

#include <QString>

#include <vector>

class Mnemonics {
public:
	// For each label, the index of its access key's character, or -1 for none.
	static std::vector<int> Choose(const std::vector<QString>& labels);
	// The label as Qt shows it: its own ampersands doubled, one before the chosen character.
	static QString Mark(const QString& label, int index);
};
