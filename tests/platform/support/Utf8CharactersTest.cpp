#include "platform/support/Utf8Characters.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(Utf8CharactersTest, CountsCharactersNotBytes)
{
	struct Case {
		const char* text;
		size_t length;
		size_t characters;
	};
	const Case cases[] = {
	    {"", 0, 0},
	    {"plain", 5, 5},
	    {"\xC3\xA9t\xC3\xA9", 5, 3},             // two-byte letters
	    {"\xE2\x82\xAC \xF0\x9F\x98\x80", 8, 3}, // three- and four-byte characters
	    {"\xC3\xA9t\xC3\xA9", 1, 1},             // a length inside a character counts it once
	    {"ab\0cd", 5, 2},                        // the terminator ends the text
	    {"\x80\x80x", 3, 1},                     // stray continuation bytes begin nothing
	};
	for (const Case& c : cases)
		EXPECT_EQ(count_utf8_characters(c.text, c.length), c.characters) << c.text;
}

TEST(Utf8CharactersTest, TellsContinuationBytes)
{
	EXPECT_FALSE(is_utf8_continuation('a'));
	EXPECT_FALSE(is_utf8_continuation(0x7F));
	EXPECT_TRUE(is_utf8_continuation(0x80));
	EXPECT_TRUE(is_utf8_continuation(0xBF));
	EXPECT_FALSE(is_utf8_continuation(0xC0));
	EXPECT_FALSE(is_utf8_continuation(0xF4));
}

TEST(Utf8CharactersTest, CutsOnlyBetweenCharacters)
{
	struct Case {
		const char* what;
		std::string text;
		size_t limit;
		size_t before;
		size_t whole;
	};
	// "a\xC3\xA9" is a, é (two bytes); "\xE2\x82\xAC" is € (three bytes).
	const Case cases[] = {
	    {"plain", "abcdef", 3, 3, 6},
	    {"a limit past the end", "ab", 5, 2, 2},
	    {"a limit inside a character", "a\xC3\xA9z", 2, 1, 4},
	    {"a limit after a character", "a\xC3\xA9z", 3, 3, 4},
	    {"a piece ending in a whole character", "a\xC3\xA9", 3, 3, 3},
	    {"a piece cutting a character", "ab\xE2\x82", 3, 2, 2},
	    {"a piece cutting a four-byte character", "a\xF0\x9F\x98", 4, 4, 1},
	    {"only continuation bytes", "\x80\x80", 1, 0, 2},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		EXPECT_EQ(utf8_boundary_before(c.text.data(), c.text.size(), c.limit), c.before);
		EXPECT_EQ(utf8_whole_characters(c.text.data(), c.text.size()), c.whole);
	}
}
