/*
 * Runs the UTF-8 helpers over byte strings written as hex escapes, checking how they count
 * characters, tell continuation bytes, find places to cut and decode one character. Much of the
 * data is broken on purpose: pieces that end inside a character, stray continuation bytes and
 * forbidden encodings. The tests share no state, and the tables name each expected result beside
 * its input.
 */
#include "platform/support/Utf8Characters.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(Utf8CharactersTest, CountsCharactersNotBytes)
{
	// The length is given apart from the text, so a row can stop inside a character or go on past
	// a terminator: "ab\0cd" is passed with length 5 and counts 2.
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

// Continuation bytes run from 0x80 to 0xBF, so the values sit on both sides of each edge: 0x7F and
// 0x80, 0xBF and 0xC0.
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
		// The last cut at or before the limit that splits no character. In "a\xC3\xA9z" a limit of
		// 2 falls between the two bytes of the letter, so the cut moves back to 1.
		size_t before;
		// The length left once an unfinished character at the end is dropped: "ab\xE2\x82" keeps 2
		// of its 4 bytes. Without any lead byte nothing is dropped, so "\x80\x80" keeps both.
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

TEST(Utf8CharactersTest, DecodesStrictly)
{
	struct Case {
		const char* what;
		std::string text;
		char32_t character;
		size_t size;
	};
	// Some literals are split before the letter a because a hex escape takes every hex digit that
	// follows it, and a is one.
	const Case cases[] = {
	    {"ASCII", "az", U'a', 1},
	    {"two bytes", "\xC3\xA9!", U'\u00E9', 2},
	    {"three bytes", "\xE2\x82\xAC", U'\u20AC', 3},
	    {"four bytes", "\xF0\x9F\x98\x80", U'\U0001F600', 4},
	    {"a stray continuation byte",
	     "\x80"
	     "a",
	     kUtf8Invalid, 1},
	    {"an overlong slash", "\xC0\xAF", kUtf8Invalid, 1},
	    {"an overlong three-byte form", "\xE0\x80\xAF", kUtf8Invalid, 1},
	    {"a surrogate", "\xED\xA0\x80", kUtf8Invalid, 1},
	    {"past U+10FFFF", "\xF4\x90\x80\x80", kUtf8Invalid, 1},
	    {"a lead byte past F4", "\xF5\x80\x80\x80", kUtf8Invalid, 1},
	    {"cut short by the end", "\xE2\x82", kUtf8Invalid, 1},
	    {"cut short by another character",
	     "\xE2\x82"
	     "a",
	     kUtf8Invalid, 1},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		// No row expects 0, so a call that left the size unset would fail.
		size_t size = 0;
		EXPECT_EQ(decode_utf8(c.text.data(), c.text.size(), &size), c.character);
		EXPECT_EQ(size, c.size);
	}
}
