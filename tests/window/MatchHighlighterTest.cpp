// Where the window highlights a search's matches: the table gives lines with the expected
// matches between guillemets, for texts, cases, options, the user's locale and the files'
// encodings.

#include "window/MatchHighlighter.h"

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/interface/TextRanges.h"
#include "window/ResultLines.h"

namespace {

constexpr const char* kOpen = "\xc2\xab";  // «
constexpr const char* kClose = "\xc2\xbb"; // »
constexpr uint32 kUTF8 = 0, kShiftJIS = 11, kEUC = 12, kJIS = 13;

// Splits "say «hello»" into the line "say hello" and the ranges of the marked parts.
std::string unmark(const std::string& marked, std::vector<std::pair<int32, int32>>* ranges)
{
	std::string line;
	int32 start = -1;
	for (size_t i = 0; i < marked.size();) {
		if (marked.compare(i, 2, kOpen) == 0) {
			start = int32(line.size());
			i += 2;
		} else if (marked.compare(i, 2, kClose) == 0) {
			ranges->emplace_back(start, int32(line.size()));
			i += 2;
		} else {
			line += marked[i++];
		}
	}
	return line;
}

// Sets the locale grep ran in for the highlighter to read, and restores the old one.
class LocaleScope {
public:
	explicit LocaleScope(const char* locale)
	{
		const char* old = getenv("LC_ALL");
		fHadOld = old != nullptr;
		if (fHadOld)
			fOld = old;
		setenv("LC_ALL", locale, 1);
	}
	~LocaleScope()
	{
		if (fHadOld)
			setenv("LC_ALL", fOld.c_str(), 1);
		else
			unsetenv("LC_ALL");
	}

private:
	bool fHadOld = false;
	std::string fOld;
};

} // namespace

TEST(MatchHighlighterTest, HighlightsWhatGrepMatchedForTextsCasesAndEncodings)
{
	const struct {
		const char* text;
		bool caseSensitive;
		bool escapeText;
		uint32 encoding;
		const char* locale;
		const char* marked;
	} cases[] = {
	    // Plain words, with and without case.
	    {"hello", false, true, kUTF8, "C.UTF-8", "say «hello», «HELLO» and «HeLLo»"},
	    {"hello", true, true, kUTF8, "C.UTF-8", "say «hello», HELLO and HeLLo"},
	    {"aa", true, true, kUTF8, "C.UTF-8", "«aa»«aa»a: leftmost, never overlapping"},
	    {"needle", false, true, kUTF8, "C.UTF-8", "no match here"},
	    // Letters beyond ASCII fold by character in a UTF-8 locale, as grep -i does there.
	    {"é", false, true, kUTF8, "C.UTF-8", "caf«é» CAF«É» cafe"},
	    {"É", false, true, kUTF8, "C.UTF-8", "caf«é» CAF«É» cafe"},
	    {"é", true, true, kUTF8, "C.UTF-8", "caf«é» CAFÉ"},
	    {"straße", false, true, kUTF8, "C.UTF-8", "«Straße» «STRAßE» STRASSE STRAẞE"},
	    {"µ", false, true, kUTF8, "C.UTF-8", "«µ»«μ»«Μ» m"},
	    {"s", false, true, kUTF8, "C.UTF-8", "«s»«S»«ſ» ß"},
	    {"σ", false, true, kUTF8, "C.UTF-8", "«σ»«ς»«Σ»"},
	    {"ａ", false, true, kUTF8, "C.UTF-8", "«ａ»«Ａ» a A"},
	    // A user's locale that is not a UTF-8 one changes nothing: grep runs in C.UTF-8 then.
	    {"hello", false, true, kUTF8, "C", "«HELLO» «hello»"},
	    {"é", false, true, kUTF8, "C", "«é» «É»"},
	    {"CAFÉ", false, true, kUTF8, "POSIX", "«café» «CAFÉ» «cafÉ» «CAFé»"},
	    // A line that is not valid UTF-8: the bad byte matches nothing, the rest as usual.
	    {"abc", false, true, kUTF8, "C.UTF-8", "\xff«abc»\xc3«ABC»"},
	    // Escaped, the text is a literal whatever grep would make of it.
	    {"a.b", false, true, kUTF8, "C.UTF-8", "«a.b» axb «A.B»"},
	    {"[x]*", true, true, kUTF8, "C.UTF-8", "«[x]*» xx"},
	    {"$HOME \"q\"", true, true, kUTF8, "C.UTF-8", "echo «$HOME \"q\"»"},
	    // Unescaped, the text is grep's syntax: only a plain word is matched as it stands.
	    {"needle", false, false, kUTF8, "C.UTF-8", "«Needle» in a haystack"},
	    {"a+b:c", true, false, kUTF8, "C.UTF-8", "«a+b:c» aab:c"},
	    {"nee.le", false, false, kUTF8, "C.UTF-8", "needle nee.le"},
	    {"a b", false, false, kUTF8, "C.UTF-8", "a b"},
	    {"-v", false, false, kUTF8, "C.UTF-8", "-v -V"},
	    {"x*", false, false, kUTF8, "C.UTF-8", "x* xx"},
	    {"it's", false, false, kUTF8, "C.UTF-8", "it's"},
	    // Files in Japanese encodings are searched as decoded characters, so a character never
	    // matches inside another; ASCII letters still fold.
	    {"ア", false, true, kShiftJIS, "C", "«ア»ヂ«ア»"},
	    {"needle", false, true, kShiftJIS, "C", "針 «NEEDLE»"},
	    {"針", true, true, kEUC, "C", "«針»と糸、«針»"},
	    {"needle", false, true, kJIS, "C", "針と«Needle»"},
	    {"アイ", true, true, kShiftJIS, "C", "«アイ» ｱｲ «アイ»"},
	    {"Ｎ", false, true, kEUC, "C", "«ｎ»«Ｎ» n"},
	    // The text as the encoding names its characters: a wave dash typed is the full-width
	    // tilde of a Shift-JIS file.
	    {"a〜b", true, true, kShiftJIS, "C", "«a～b» a〜b"},
	};
	for (const auto& row : cases) {
		SCOPED_TRACE(std::string(row.text) + " in \"" + row.marked + "\", encoding " +
		             std::to_string(row.encoding) + ", " + row.locale +
		             (row.caseSensitive ? ", case sensitive" : "") +
		             (row.escapeText ? "" : ", unescaped"));
		LocaleScope locale(row.locale);
		MatchHighlighter highlighter(row.text, row.caseSensitive, row.escapeText, row.encoding);
		std::vector<std::pair<int32, int32>> expected;
		const std::string line = unmark(row.marked, &expected);
		EXPECT_EQ(highlighter.Find(line.data(), int32(line.size())), expected);
	}
}

TEST(MatchHighlighterTest, NothingIsHighlightedForAnEmptyTextOrGrepSyntax)
{
	LocaleScope locale("C.UTF-8");
	for (const char* text : {"", "^start", "end$", "a\\|b", "[abc]", "a b", "~user", "#x", "-e"}) {
		SCOPED_TRACE(text);
		MatchHighlighter highlighter(text, false, false, kUTF8);
		EXPECT_FALSE(highlighter.CanHighlight());
	}
	EXPECT_TRUE(MatchHighlighter("a.b", false, true, kUTF8).CanHighlight());
}

TEST(MatchHighlighterTest, ReportPiecesAreMatchedAsWholeLinesWithoutTheirNumbers)
{
	LocaleScope locale("C.UTF-8");
	MatchHighlighter highlighter("12", true, true, kUTF8);
	// A line longer than the worker's read buffer arrives in pieces: only the first has a
	// number, and a match may be split between two pieces.
	const std::string head = "7:" + std::string(1019, 'x') + "1";
	// A remark without a number is no line of the file.
	const std::vector<std::string> texts = {"12:a 12 b\n", head,        "2 and 12\n",
	                                        "3:no\n",      "9:12:12\n", "Binary file 12 matches\n"};
	ResultLines lines(texts);
	EXPECT_EQ(lines.CountPieces(), 6);
	EXPECT_EQ(lines.CountLines(), 4);
	std::vector<TextRanges> highlights = lines.Highlight(highlighter);
	ASSERT_EQ(highlights.size(), 6u);
	EXPECT_TRUE(highlights[5].IsEmpty());
	using Ranges = std::vector<std::pair<int32, int32>>;
	EXPECT_EQ(highlights[0].ToVector(), (Ranges{{5, 7}})) << "the line number is not matched";
	EXPECT_EQ(highlights[1].ToVector(), (Ranges{{1021, 1022}}));
	EXPECT_EQ(highlights[2].ToVector(), (Ranges{{0, 1}, {6, 8}}));
	EXPECT_TRUE(highlights[3].IsEmpty());
	EXPECT_EQ(highlights[4].ToVector(), (Ranges{{2, 4}, {5, 7}}));
}
