#include "platform/support/Utf8Characters.h"

#include <gtest/gtest.h>

#include <cstring>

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
