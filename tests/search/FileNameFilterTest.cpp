// What the "Files:" field's text takes: names of files searched and folders entered, and the
// texts refused with a message.

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "search/FileNameFilter.h"

namespace {

// Tables of filter texts go through FileNameFilter::SetTo, and the tests check its status, its
// message and what the filter then accepts. Each row gets a new filter, so no patterns carry over
// from one row to the next. Files and folders are asked about separately, because one name can be
// refused as a file and still be entered as a folder.
struct MatchCase {
	const char* filter;
	std::vector<std::string> files;    // searched
	std::vector<std::string> notFiles; // not searched
	std::vector<std::string> folders;  // entered
	std::vector<std::string> notFolders;
};

TEST(FileNameFilterTest, PatternsDecideByNameAlone)
{
	// "!*.log" refuses the file app.log but still lets a folder of that name be entered. A
	// trailing "/" turns this round: "!build/" and "node_modules/" both keep the folder out, with
	// or without the "!", and leave files of those names searched.
	const MatchCase cases[] = {
	    {"", {"a.cpp", ".x", "Makefile"}, {}, {"build", ".git"}, {}},
	    {"*.cpp *.h", {"main.cpp", "a.h", ".hidden.cpp"}, {"a.c", "main.cpp~", "h"}, {"src"}, {}},
	    {"*.cpp,*.h !*_test.cpp",
	     {"main.cpp", "test.cpp", "x.h"},
	     {"main_test.cpp", "x.hpp"},
	     {"main_test.cpp"},
	     {}},
	    {"!*.log !*.min.js", {"a.js", "log", "x.c"}, {"app.log", "a.min.js"}, {"app.log"}, {}},
	    {"!build/ node_modules/",
	     {"build", "node_modules"},
	     {},
	     {"src", "builds"},
	     {"build", "node_modules"}},
	    {"*.[ch] file?.txt", {"a.c", "b.h", "file1.txt"}, {"a.o", "file10.txt"}, {}, {}},
	    {"[!.]* []x]*", {"a", "]x", "x"}, {".a"}, {}, {}},
	    {"[[:digit:]]*.txt", {"1.txt"}, {"a.txt"}, {}, {}},
	    {"Makefile", {"Makefile"}, {"makefile", "Makefile.am"}, {}, {}},
	    {"with\\ blank.txt a\\,b",
	     {"with blank.txt", "a,b"},
	     {"with", "blank.txt", "a", "b"},
	     {},
	     {}},
	    {"\\!bang", {"!bang"}, {"bang"}, {}, {}},
	};
	for (const MatchCase& c : cases) {
		SCOPED_TRACE(c.filter);
		FileNameFilter filter;
		// Filled beforehand, so the check below proves that success clears an old message.
		BString error("left over");
		ASSERT_EQ(filter.SetTo(c.filter, &error), B_OK);
		EXPECT_STREQ(error.String(), "");
		for (const std::string& name : c.files)
			EXPECT_TRUE(filter.AcceptsFile(name.c_str())) << name;
		for (const std::string& name : c.notFiles)
			EXPECT_FALSE(filter.AcceptsFile(name.c_str())) << name;
		for (const std::string& name : c.folders)
			EXPECT_TRUE(filter.AcceptsFolder(name.c_str())) << name;
		for (const std::string& name : c.notFolders)
			EXPECT_FALSE(filter.AcceptsFolder(name.c_str())) << name;
	}
}

TEST(FileNameFilterTest, TextsWithoutPatternsAreEmpty)
{
	for (const char* text : {"", " ", ",", " ,\t, \n"}) {
		SCOPED_TRACE(text);
		FileNameFilter filter;
		ASSERT_EQ(filter.SetTo(text), B_OK);
		EXPECT_TRUE(filter.IsEmpty());
	}
	FileNameFilter filter;
	ASSERT_EQ(filter.SetTo("x"), B_OK);
	EXPECT_FALSE(filter.IsEmpty());
	// A null text counts as an empty one, and it must also drop the "x" set just before.
	ASSERT_EQ(filter.SetTo(nullptr), B_OK);
	EXPECT_TRUE(filter.IsEmpty()) << "a new text replaces the old patterns";
}

TEST(FileNameFilterTest, AMalformedPatternIsRefusedWithAMessage)
{
	// The message quotes only the pattern at fault, but a lone "\" at the end quotes the whole
	// text. In "x[]" the "]" comes first in the set and so is a member, which leaves the "[" open.
	const struct {
		const char* filter;
		const char* message;
	} cases[] = {
	    {"*.cpp *.[ch", "\"*.[ch\" has a \"[\" without its \"]\""},
	    {"[", "\"[\" has a \"[\" without its \"]\""},
	    {"x[]", "\"x[]\" has a \"[\" without its \"]\""},
	    {"[[:alpha]", "\"[[:alpha]\" has a \"[\" without its \"]\""},
	    {"!build[/", "\"!build[/\" has a \"[\" without its \"]\""},
	    {"src/*.cpp", "\"src/*.cpp\" holds a \"/\": patterns match names, not paths"},
	    {"*.txt !", "\"!\" names nothing"},
	    {"/", "\"/\" names nothing"},
	    {"*.txt abc\\", "\"*.txt abc\\\" ends in a lone \"\\\""},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.filter);
		FileNameFilter filter;
		// Without a pattern set first, IsEmpty below would hold even if a refusal left old
		// patterns in place.
		ASSERT_EQ(filter.SetTo("*.keep"), B_OK);
		BString error;
		EXPECT_EQ(filter.SetTo(c.filter, &error), B_BAD_VALUE);
		EXPECT_STREQ(error.String(), c.message);
		EXPECT_TRUE(filter.IsEmpty()) << "a refused text leaves no pattern behind";
	}
	// A closed bracket with an escaped "]" inside, and a "[" escaped, are fine.
	FileNameFilter filter;
	// The filter receives [\]]x \[y, where the escaped "]" is the set's only member and the next
	// one closes it.
	EXPECT_EQ(filter.SetTo("[\\]]x \\[y"), B_OK);
	EXPECT_TRUE(filter.AcceptsFile("]x"));
	EXPECT_TRUE(filter.AcceptsFile("[y"));
}

} // namespace
