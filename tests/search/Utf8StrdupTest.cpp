// Conversions of search texts and result lines, with their space limits and diagnostics.

#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <string>

#include "platform/textencoding/UTF8.h"
#include "search/Utf8Strdup.h"

namespace {

// The conversions return memory that is released with free, so the default delete of unique_ptr
// would be wrong.
struct Freed {
	void operator()(char* text) const { free(text); }
};
using Text = std::unique_ptr<char, Freed>;

struct ConversionCase {
	const char* name;
	bool toUtf8;
	uint32 encoding;
	std::string input;
	// Counted in bytes of input, and may be less than the whole: 2 of the 4 Shift-JIS bytes give
	// only the first character.
	int32 length;
	std::string output;
	// The diagnostic line expected on standard error, empty when the text fits.
	std::string diagnostic;
};

// Four half-width katakana need 3 bytes each in UTF-8, 12 in all, but the space is twice the
// input, 8. Two fit, hence the 6 in the diagnostic. The long JIS text does fit: 8 characters of 2
// bytes and two shifts of 3 make 22 of 24 bytes. Literals are split before "b" because it is a hex
// digit and would join the escape in front of it.
const ConversionCase kConversionCases[] = {
    {"Shift-JIS to UTF-8", true, B_SJIS_CONVERSION, "\x93\xfa\x96\x7b", 4, "日本", ""},
    {"only the given length is converted", true, B_SJIS_CONVERSION, "\x93\xfa\x96\x7b", 2, "日",
     ""},
    {"EUC-JP to UTF-8", true, B_EUC_CONVERSION, "\xc6\xfc\xcb\xdc", 4, "日本", ""},
    {"JIS to UTF-8", true, B_JIS_CONVERSION, "\x1b$BF|K\\\x1b(B", 10, "日本", ""},
    {"half-width katakana outgrow twice their length", true, B_SJIS_CONVERSION, "\xb1\xb2\xb3\xb4",
     4, "ｱｲ", "strdup_to_utf8(11, 4) dst allocate smoalled(6)\n"},
    {"an empty text", true, B_SJIS_CONVERSION, "", 0, "", ""},
    {"UTF-8 to Shift-JIS", false, B_SJIS_CONVERSION, "日本", 6, "\x93\xfa\x96\x7b", ""},
    {"UTF-8 to EUC-JP", false, B_EUC_CONVERSION, "日本", 6, "\xc6\xfc\xcb\xdc", ""},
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
		// Captured separately for each row, so that a diagnostic counts against the row that
		// caused it.
		testing::internal::CaptureStderr();
		Text result(row.toUtf8 ? strdup_to_utf8(row.encoding, row.input.c_str(), row.length)
		                       : strdup_from_utf8(row.encoding, row.input.c_str(), row.length));
		std::string diagnostics = testing::internal::GetCapturedStderr();
		ASSERT_NE(result, nullptr);
		EXPECT_EQ(std::string(result.get()), row.output);
		EXPECT_EQ(diagnostics, row.diagnostic);
	}
}

TEST(Utf8StrdupTest, ShortJisTextIsCutAndReported)
{
	// Six bytes of UTF-8 leave no room for the two shift sequences of JIS.
	testing::internal::CaptureStderr();
	Text result(strdup_from_utf8(B_JIS_CONVERSION, "日本", 6));
	std::string diagnostics = testing::internal::GetCapturedStderr();
	ASSERT_NE(result, nullptr);
	// The full result takes 10 bytes: 3 to shift in, 4 for the two characters and 3 to shift back.
	std::string whole = "\x1b$BF|K\\\x1b(B";
	std::string cut = result.get();
	EXPECT_LT(cut.size(), whole.size());
	EXPECT_LE(cut.size(), 6u);
	// Equal to the start of the whole text, so the cut may drop the end but not alter what comes
	// before it. Where exactly it falls is left open.
	EXPECT_EQ(whole.compare(0, cut.size(), cut), 0);
	EXPECT_EQ(diagnostics, "strdup_from_utf8(13, 6) dst allocate smoalled(" +
	                           std::to_string(cut.size()) + ")\n");
}

TEST(Utf8StrdupTest, EveryCallStartsInTheInitialState)
{
	// A line that ends inside a kanji shift must not make the next line read as kanji.
	Text first(strdup_to_utf8(B_JIS_CONVERSION, "\x1b$BF|", 5));
	// The 5 bytes are a 3-byte shift into kanji and one 2-byte character, with no shift back.
	ASSERT_NE(first, nullptr);
	EXPECT_STREQ(first.get(), "日");
	// These are the same two bytes that gave a kanji above; without a shift they must stay plain
	// ASCII.
	Text second(strdup_to_utf8(B_JIS_CONVERSION, "F|", 2));
	ASSERT_NE(second, nullptr);
	EXPECT_STREQ(second.get(), "F|");
}

} // namespace
