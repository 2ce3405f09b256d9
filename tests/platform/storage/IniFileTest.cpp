// Desktop entries and mimeapps lists as the roster and the editor stand-in read them.

#include "platform/storage/IniFile.h"
#include "tests/platform/storage/StorageFixture.h"

namespace {

// Writes small ini-style files into the fixture's folder, loads them with IniFile and checks what
// the lookups return. The cases cover trimming of blanks, lines that belong to no group, repeated
// groups and keys, and a failed load after a good one. Has, Value, HasGroup and Group are asked
// about the same loaded object, so their answers must agree with each other.
class IniFileTest : public StorageFixture {};

TEST_F(IniFileTest, ReadsGroupsKeysAndValuesWithoutTheirBlanks)
{
	// The input mixes two line endings and blanks around names and values. It also has a key ahead
	// of any header and a line with no equals sign, neither of which may turn up in a group.
	MakeFile("entry.desktop", "# a comment\n"
	                          "Orphan=before any group\n"
	                          "[Desktop Entry]\r\n"
	                          "  Name = Some Editor \r\n"
	                          "Exec=editor --line %f\n"
	                          "\n"
	                          "NoEquals\n"
	                          "Empty=\n"
	                          "Name[de]=Ein Editor\n"
	                          "[Desktop Action new]\n"
	                          "Exec=editor --new\n");
	IniFile file;
	ASSERT_EQ(file.Load(At("entry.desktop")), B_OK);
	struct Row {
		const char* group;
		const char* key;
		// Needed beside the value because a key with an empty value and a missing key both give an
		// empty string; "Empty" and "NoEquals" differ only here.
		bool present;
		const char* value;
	} rows[] = {
	    {"Desktop Entry", "Name", true, "Some Editor"},
	    {"Desktop Entry", "Exec", true, "editor --line %f"},
	    {"Desktop Entry", "Empty", true, ""},
	    {"Desktop Entry", "Name[de]", true, "Ein Editor"},
	    {"Desktop Entry", "NoEquals", false, ""},
	    {"Desktop Entry", "Orphan", false, ""},
	    {"Desktop Action new", "Exec", true, "editor --new"},
	    {"Desktop Action other", "Exec", false, ""},
	};
	for (const Row& row : rows) {
		SCOPED_TRACE(std::string(row.group) + " " + row.key);
		EXPECT_EQ(file.Has(row.group, row.key), row.present);
		EXPECT_EQ(file.Value(row.group, row.key), row.value);
	}
	EXPECT_TRUE(file.HasGroup("Desktop Entry"));
	EXPECT_FALSE(file.HasGroup("Desktop Action other"));
	ASSERT_NE(file.Group("Desktop Entry"), nullptr);
	// Name, Exec, Empty and Name[de] make four. The localized name is a key of its own, and
	// NoEquals adds nothing.
	EXPECT_EQ(file.Group("Desktop Entry")->size(), 4u);
	EXPECT_EQ(file.Group("Nothing"), nullptr);
}

TEST_F(IniFileTest, AGroupNamedTwiceIsOneAndTheFirstValueOfAKeyCounts)
{
	MakeFile("mimeapps.list", "[Default Applications]\n"
	                          "text/plain=first.desktop;\n"
	                          "[Added Associations]\n"
	                          "text/plain=added.desktop\n"
	                          "[Default Applications]\n"
	                          "text/plain=second.desktop;\n"
	                          "text/html=browser.desktop\n"
	                          "[Broken header\n"
	                          "text/plain=not in any group\n");
	IniFile file;
	ASSERT_EQ(file.Load(At("mimeapps.list")), B_OK);
	// The repeated header reopens the first group, so text/plain is already set when
	// second.desktop comes and keeps first.desktop. The trailing semicolon belongs to the value:
	// lists are not split here.
	EXPECT_EQ(file.Value("Default Applications", "text/plain"), "first.desktop;");
	EXPECT_EQ(file.Value("Default Applications", "text/html"), "browser.desktop");
	EXPECT_EQ(file.Value("Added Associations", "text/plain"), "added.desktop");
	EXPECT_FALSE(file.HasGroup("Broken header"));
}

TEST_F(IniFileTest, AFileThatCannotBeReadIsNotFoundAndLeavesNothingOfAnEarlierLoad)
{
	MakeFile("entry.desktop", "[Desktop Entry]\nName=x\n");
	IniFile file;
	ASSERT_EQ(file.Load(At("entry.desktop")), B_OK);
	// The same object is loaded again on purpose. A failed load has to drop the groups of the
	// earlier one, or a caller would go on seeing entries of another file.
	EXPECT_EQ(file.Load(At("missing.desktop")), B_ENTRY_NOT_FOUND);
	EXPECT_FALSE(file.HasGroup("Desktop Entry"));
}

} // namespace
