// Conversions of search texts and result lines, with their space limits and diagnostics.

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>

#include "platform/textencoding/UTF8.h"
#include "search/Utf8Strdup.h"

namespace {

// The converted texts are released with free, not delete. Holding them in a unique_ptr frees them
// also when an assertion leaves the test early.
struct Freed {
	void operator()(char* text) const { free(text); }
};
using Text = std::unique_ptr<char, Freed>;

struct ConversionCase {
	const char* name;
	bool toUtf8;
	uint32 encoding;
	std::string input;
	// Counted in bytes, not characters, and it may be less than the input holds: 2 of the 4
	// Shift-JIS bytes of "日本" give "日" alone.
	int32 length;
	std::string output;
	// The diagnostic line expected on standard error, empty when the text fits.
	std::string diagnostic;
};

// Several rows grow: four half-width katakana go from 4 bytes to 12, and "éè" from 4 to 6 in
// EUC-JP. Literals are split before a "b" because a hex escape would otherwise take that letter as
// a further digit.
const ConversionCase kConversionCases[] = {
    {"Shift-JIS to UTF-8", true, B_SJIS_CONVERSION, "\x93\xfa\x96\x7b", 4, "日本", ""},
    {"only the given length is converted", true, B_SJIS_CONVERSION, "\x93\xfa\x96\x7b", 2, "日",
     ""},
    {"EUC-JP to UTF-8", true, B_EUC_CONVERSION, "\xc6\xfc\xcb\xdc", 4, "日本", ""},
    {"JIS to UTF-8", true, B_JIS_CONVERSION, "\x1b$BF|K\\\x1b(B", 10, "日本", ""},
    {"half-width katakana triple their length", true, B_SJIS_CONVERSION, "\xb1\xb2\xb3\xb4", 4,
     "ｱｲｳｴ", ""},
    {"an overline in JIS Roman triples its length", true, B_JIS_CONVERSION, "\x1b(J~~\x1b(B", 8,
     "‾‾", ""},
    // The converters know no such encoding and convert nothing.
    {"an unknown encoding to UTF-8", true, 5, "abc", 3, "",
     "strdup_to_utf8(5, 3) dst allocate smoalled(0)\n"},
    {"an unknown encoding from UTF-8", false, 5, "abc", 3, "",
     "strdup_from_utf8(5, 3) dst allocate smoalled(0)\n"},
    {"an empty text", true, B_SJIS_CONVERSION, "", 0, "", ""},
    {"UTF-8 to Shift-JIS", false, B_SJIS_CONVERSION, "日本", 6, "\x93\xfa\x96\x7b", ""},
    {"UTF-8 to EUC-JP", false, B_EUC_CONVERSION, "日本", 6, "\xc6\xfc\xcb\xdc", ""},
    {"letters of JIS X 0212 grow in EUC-JP", false, B_EUC_CONVERSION, "éè", 4,
     "\x8f\xab\xb1\x8f\xab\xb2", ""},
    {"a character EUC-JP lacks becomes the substitute", false, B_EUC_CONVERSION,
     "a\xf0\x9f\x98\x80"
     "b",
     6,
     "a\x1a"
     "b",
     ""},
    {"JIS shift sequences outgrow a short text", false, B_JIS_CONVERSION, "日本語のテキスト", 24,
     "\x1b$BF|K\\8l$N%F%-%9%H\x1b(B", ""},
};

TEST(Utf8StrdupTest, ConvertsWithinTheSpaceAndReportsShortfalls)
{
	for (const ConversionCase& row : kConversionCases) {
		SCOPED_TRACE(row.name);
		// Capturing covers the conversion alone and ends before the checks.
		testing::internal::CaptureStderr();
		Text result(row.toUtf8 ? strdup_to_utf8(row.encoding, row.input.c_str(), row.length)
		                       : strdup_from_utf8(row.encoding, row.input.c_str(), row.length));
		std::string diagnostics = testing::internal::GetCapturedStderr();
		// A shortfall is no null result: the rows with an unknown encoding expect an empty text
		// together with the diagnostic line.
		ASSERT_NE(result, nullptr);
		EXPECT_EQ(std::string(result.get()), row.output);
		EXPECT_EQ(diagnostics, row.diagnostic);
	}
}

// Holds a UTF-8 text and its exact JIS bytes. Each run of kanji or kana costs two 3-byte shift
// sequences, so "日" grows from 3 bytes to 8 and "日a本b", with two runs, from 8 to 18.
struct JisCase {
	const char* text;
	std::string jis;
};

// Short texts, where the shift sequences weigh most against the text's own length.
const JisCase kShortJisCases[] = {
    {"日", "\x1b$BF|\x1b(B"},
    {"日本", "\x1b$BF|K\\\x1b(B"},
    {"ア", "\x1b$B%\"\x1b(B"},
    {"日a", "\x1b$BF|\x1b(Ba"},
    {"a日", "a\x1b$BF|\x1b(B"},
    {"日a本b", "\x1b$BF|\x1b(Ba\x1b$BK\\\x1b(Bb"},
    {"日本橋三丁", "\x1b$BF|K\\66;0Cz\x1b(B"},
};

TEST(Utf8StrdupTest, ShortJisTextsConvertWhole)
{
	for (const JisCase& row : kShortJisCases) {
		SCOPED_TRACE(row.text);
		int32 length = int32(strlen(row.text));
		testing::internal::CaptureStderr();
		Text jis(strdup_from_utf8(B_JIS_CONVERSION, row.text, length));
		std::string diagnostics = testing::internal::GetCapturedStderr();
		ASSERT_NE(jis, nullptr);
		EXPECT_EQ(std::string(jis.get()), row.jis);
		// Silence shows that the space sufficed, as a shortfall would be reported on standard
		// error.
		EXPECT_EQ(diagnostics, "");
		// The way back must restore the text. strlen can measure the JIS form because it contains
		// no zero bytes.
		Text back(strdup_to_utf8(B_JIS_CONVERSION, jis.get(), int32(strlen(jis.get()))));
		ASSERT_NE(back, nullptr);
		EXPECT_STREQ(back.get(), row.text);
	}
}

TEST(Utf8StrdupTest, EveryCallStartsInTheInitialState)
{
	// A line that ends inside a kanji shift must not make the next line read as kanji.
	Text first(strdup_to_utf8(B_JIS_CONVERSION, "\x1b$BF|", 5));
	ASSERT_NE(first, nullptr);
	EXPECT_STREQ(first.get(), "日");
	// These are the same two bytes that meant "日" after the shift in the first call, which never
	// shifted back to ASCII. Read from the initial state they are the letter F and a bar; with
	// state carried over they would come out as the kanji again.
	Text second(strdup_to_utf8(B_JIS_CONVERSION, "F|", 2));
	ASSERT_NE(second, nullptr);
	EXPECT_STREQ(second.get(), "F|");
}

} // namespace
