// The access keys of a menu: one per entry, never shared within the menu, taken from the
// start of a word where one is free.

#include <gtest/gtest.h>

#include <QString>

#include <string>
#include <vector>

#include "platform/server/Mnemonics.h"

namespace {

// Feeds whole menus to Mnemonics::Choose, which returns one number per label, and passes each
// label with its number to Mnemonics::Mark, whose text is compared with what Qt should be given.
// Keys are handed out in label order, so an earlier entry limits the later ones. In the tables a
// single "&" marks the key and "&&" is a literal ampersand.
struct MenuCase {
	const char* name;
	std::vector<const char*> labels;
	std::vector<const char*> shown; // as Qt shows them, access key marked with "&"
};

} // namespace

TEST(MnemonicsTest, EachEntryOfAMenuGetsAKeyOfItsOwn)
{
	// In the third menu "Show Lines" finds S taken by "Skip" and L by "Look", so it falls back to
	// the h of "Show". In the last one "R&D" takes R, which leaves "r" without a key, while "d"
	// still gets its own.
	const MenuCase cases[] = {
	    {"the menu bar",
	     {"File", "Actions", "Preferences", "History", "Encoding"},
	     {"&File", "&Actions", "&Preferences", "&History", "&Encoding"}},
	    {"a later entry takes the start of its next word",
	     {"Search", "Select All", "Trim to Selection", "Open Selection", "Show Files in Tracker",
	      "Copy Text to Clipboard"},
	     {"&Search", "Select &All", "&Trim to Selection", "&Open Selection",
	      "Show &Files in Tracker", "&Copy Text to Clipboard"}},
	    {"with every word start taken, another letter",
	     {"Follow symbolic links", "Look in sub-directories",
	      "Skip sub-directories starting with a dot", "Case sensitive", "Escape search text",
	      "Text files only", "Open files in Pe", "Show Lines"},
	     {"&Follow symbolic links", "&Look in sub-directories",
	      "&Skip sub-directories starting with a dot", "&Case sensitive", "&Escape search text",
	      "&Text files only", "&Open files in Pe", "S&how Lines"}},
	    {"case does not make a second key",
	     {"UTF8", "ShiftJIS", "EUC", "JIS", "utf16"},
	     {"&UTF8", "&ShiftJIS", "&EUC", "&JIS", "u&tf16"}},
	    {"ampersands are shown, never keys; a label without a free letter gets none",
	     {"R&D", "r", "d", "&&", ""},
	     {"&R&&D", "r", "&d", "&&&&", ""}},
	};
	for (const MenuCase& test : cases) {
		SCOPED_TRACE(test.name);
		std::vector<QString> labels;
		for (const char* label : test.labels)
			labels.push_back(QString::fromUtf8(label));
		const std::vector<int> chosen = Mnemonics::Choose(labels);
		// Stops here on a mismatch, since the loop below indexes both vectors with the same i.
		ASSERT_EQ(chosen.size(), labels.size());
		for (size_t i = 0; i < labels.size(); i++)
			EXPECT_EQ(Mnemonics::Mark(labels[i], chosen[i]).toStdString(), test.shown[i]);
	}
}

TEST(MnemonicsTest, EntriesAddedAtTheEndLeaveTheKeysBeforeThemAlone)
{
	std::vector<QString> labels{QStringLiteral("needle"), QStringLiteral("haystack")};
	const std::vector<int> before = Mnemonics::Choose(labels);
	labels.push_back(QStringLiteral("needles and pins"));
	labels.push_back(QStringLiteral("hay"));
	// The first two labels keep n and h. "needles and pins" then finds n taken and moves to the a
	// of "and"; "hay" finds both h and a taken and is left with y.
	const std::vector<int> after = Mnemonics::Choose(labels);
	EXPECT_EQ(after[0], before[0]);
	EXPECT_EQ(after[1], before[1]);
	EXPECT_EQ(Mnemonics::Mark(labels[2], after[2]).toStdString(), "needles &and pins");
	EXPECT_EQ(Mnemonics::Mark(labels[3], after[3]).toStdString(), "ha&y");
}
