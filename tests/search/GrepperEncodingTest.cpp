// Searching files written in Japanese encodings: the search text is converted into the file's
// encoding, and grep's lines come back in UTF-8.

#include <clocale>
#include <cstdlib>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

#include "model/Model.h"
#include "platform/textencoding/UTF8.h"
#include "tests/search/SearchTestSupport.h"

namespace {

struct EncodingCase {
	const char* name;
	uint32 encoding;
	const char* iconvName;
	std::string text;
};

const EncodingCase kEncodingCases[] = {
    {"Shift-JIS", B_SJIS_CONVERSION, "CP932", "テキスト"},
    // The second byte of 表 in Shift-JIS is a backslash; it must reach grep as a literal.
    {"Shift-JIS with a backslash byte", B_SJIS_CONVERSION, "CP932", "表示"},
    {"EUC-JP", B_EUC_CONVERSION, "EUC-JP", "テキスト"},
    // Long enough that the shift sequences fit the converted text's space.
    {"ISO-2022-JP", B_JIS_CONVERSION, "ISO-2022-JP", "日本語のテキスト"},
};

class GrepperEncodingTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		// The user's locale is UTF-8, as on a current desktop: grep would take lines in
		// other encodings for binary there.
		setenv("LC_ALL", "C.UTF-8", 1);
	}
	void TearDown() override { unsetenv("LC_ALL"); }

	TempTree fTree;
};

TEST_F(GrepperEncodingTest, FindsTheTextAndReportsLinesInUtf8)
{
	const std::vector<std::string> lines = {"最初の行", "日本語のテキスト", "表示する",
	                                        "ASCII needle", "最後の行"};
	for (const EncodingCase& row : kEncodingCases) {
		SCOPED_TRACE(row.name);
		const std::string relative = std::string("files/") + row.iconvName + ".txt";
		fTree.WriteFile(relative, encode_lines(lines, row.iconvName));
		Model model;
		model.fEncoding = row.encoding;
		model.fTextOnly = false;
		set_selection_target(&model, {fTree.Path(relative)});

		std::vector<BMessage> messages = run_search(&model, row.text.c_str());
		std::vector<std::string> expected;
		for (size_t i = 0; i < lines.size(); i++) {
			if (lines[i].find(row.text) != std::string::npos)
				expected.push_back(std::to_string(i + 1) + ":" + lines[i] + "\n");
		}
		ASSERT_FALSE(expected.empty());
		EXPECT_EQ(error_texts(messages), std::vector<std::string>());
		EXPECT_EQ(result_texts(messages, fTree.Path(relative)), expected);
	}
}

const char* const kJapaneseLines[] = {
    "東京都日本橋三丁目", "アイウ", "ヂヅ", "モ", "ASCII Needle", "日本",
};

struct CharacterCase {
	const char* name;
	const char* text;
	bool caseSensitive;
	// The lines (from 1) that hold the text as characters.
	std::vector<int> lines;
};

const CharacterCase kCharacterCases[] = {
    {"a text in the middle of a run", "日本橋三丁目", false, {1}},
    {"a short text", "日本", false, {1, 6}},
    // ア and ヂ differ only in a byte that is A or a in Shift-JIS; ヂ and モ only in one that
    // is B or b in JIS. Neither has case.
    {"a character without case, ア", "ア", false, {2}},
    {"a character without case, ヂ", "ヂ", false, {3}},
    {"case folds where characters have it", "needle", false, {5}},
    {"case counts when asked", "needle", true, {}},
    {"a character the encoding lacks", "😀", false, {}},
};

const EncodingCase kJapaneseEncodings[] = {
    {"Shift-JIS", B_SJIS_CONVERSION, "CP932", ""},
    {"EUC-JP", B_EUC_CONVERSION, "EUC-JP", ""},
    {"JIS", B_JIS_CONVERSION, "ISO-2022-JP", ""},
};

TEST_F(GrepperEncodingTest, FindsExactlyTheLinesThatHoldTheCharacters)
{
	std::vector<std::string> lines(std::begin(kJapaneseLines), std::end(kJapaneseLines));
	for (const EncodingCase& encoding : kJapaneseEncodings) {
		const std::string relative = std::string("files/") + encoding.iconvName + ".txt";
		fTree.WriteFile(relative, encode_lines(lines, encoding.iconvName));
		for (const CharacterCase& row : kCharacterCases) {
			SCOPED_TRACE(std::string(encoding.name) + ": " + row.name);
			Model model;
			model.fEncoding = encoding.encoding;
			model.fTextOnly = false;
			model.fCaseSensitive = row.caseSensitive;
			set_selection_target(&model, {fTree.Path(relative)});

			std::vector<BMessage> messages = run_search(&model, row.text);
			std::vector<std::string> expected;
			for (int line : row.lines)
				expected.push_back(std::to_string(line) + ":" + lines[line - 1] + "\n");
			EXPECT_EQ(error_texts(messages), std::vector<std::string>());
			EXPECT_EQ(result_texts(messages, fTree.Path(relative)), expected);
		}
	}
}

TEST_F(GrepperEncodingTest, TheTextNamesCharactersAsTheEncodingDoes)
{
	// Shift-JIS has one wave: a wave dash typed in UTF-8 finds the full-width tilde that a
	// Shift-JIS file decodes to.
	fTree.WriteFile("files/wave.txt", encode_lines({"一～二", "三"}, "CP932"));
	Model model;
	model.fEncoding = B_SJIS_CONVERSION;
	model.fTextOnly = false;
	set_selection_target(&model, {fTree.Path("files/wave.txt")});
	std::vector<BMessage> messages = run_search(&model, "一〜二");
	EXPECT_EQ(result_texts(messages, fTree.Path("files/wave.txt")),
	          std::vector<std::string>{"1:一～二\n"});
}

TEST_F(GrepperEncodingTest, AFileThatCannotBeReadIsAnErrorInEveryEncoding)
{
	fTree.MakeDir("files/folder");
	fTree.MakeLink("files/folder-link", "folder");
	fTree.MakeLink("files/broken-link", "nothing-there");
	for (uint32 encoding : {uint32(0), uint32(B_SJIS_CONVERSION), uint32(B_EUC_CONVERSION),
	                        uint32(B_JIS_CONVERSION)}) {
		SCOPED_TRACE(encoding);
		Model model;
		model.fEncoding = encoding;
		model.fTextOnly = false;
		model.fRecurseLinks = false;
		set_selection_target(&model,
		                     {fTree.Path("files/folder-link"), fTree.Path("files/broken-link")});
		std::vector<BMessage> messages = run_search(&model, "needle");
		EXPECT_EQ(error_texts(messages),
		          (std::vector<std::string>{
		              fTree.Path("files/folder-link") + ": There was a problem running grep.",
		              fTree.Path("files/broken-link") + ": There was a problem running grep."}));
	}
}

TEST_F(GrepperEncodingTest, CaseFoldsAcrossLettersInAnyLocale)
{
	fTree.WriteFile("files/utf8.txt", "première ligne\nÉTÉ chaud\n");
	// A user's locale without UTF-8 still searches characters, not bytes.
	for (const char* locale : {"C.UTF-8", "C", "POSIX"}) {
		SCOPED_TRACE(locale);
		setenv("LC_ALL", locale, 1);
		Model model;
		model.fEncoding = 0;
		model.fTextOnly = false;
		model.fCaseSensitive = false;
		set_selection_target(&model, {fTree.Path("files/utf8.txt")});

		testing::internal::CaptureStderr();
		std::vector<BMessage> messages = run_search(&model, "été");
		std::string diagnostics = testing::internal::GetCapturedStderr();
		EXPECT_EQ(result_texts(messages, fTree.Path("files/utf8.txt")),
		          std::vector<std::string>{"2:ÉTÉ chaud\n"});
		EXPECT_EQ(diagnostics, "");
	}
}

TEST_F(GrepperEncodingTest, HalfWidthKatakanaLinesArriveWhole)
{
	// One byte each in Shift-JIS, three in UTF-8.
	const std::string katakana = "ｱｲｳｴｵｶｷｸｹｺ";
	fTree.WriteFile("files/kana.txt", encode_lines({katakana}, "CP932"));
	Model model;
	model.fEncoding = B_SJIS_CONVERSION;
	model.fTextOnly = false;
	set_selection_target(&model, {fTree.Path("files/kana.txt")});

	testing::internal::CaptureStderr();
	std::vector<BMessage> messages = run_search(&model, "ｱｲ");
	std::string diagnostics = testing::internal::GetCapturedStderr();

	EXPECT_EQ(result_texts(messages, fTree.Path("files/kana.txt")),
	          std::vector<std::string>{"1:" + katakana + "\n"});
	EXPECT_EQ(diagnostics.find("smoalled"), std::string::npos) << diagnostics;
}

// Encoding values that no menu item offers, as a damaged or foreign settings file may hold.
const uint32 kUnknownEncodings[] = {1, 5, 14, 0xFFFFFFFF};

TEST_F(GrepperEncodingTest, AnUnknownEncodingSearchesUtf8)
{
	fTree.WriteFile("files/utf8.txt", "first line\nthe needle in UTF-8: été\nlast line\n");
	for (uint32 encoding : kUnknownEncodings) {
		SCOPED_TRACE(encoding);
		Model model;
		model.fEncoding = encoding;
		model.fTextOnly = false;
		set_selection_target(&model, {fTree.Path("files/utf8.txt")});

		testing::internal::CaptureStderr();
		std::vector<BMessage> messages = run_search(&model, "needle");
		std::string diagnostics = testing::internal::GetCapturedStderr();
		EXPECT_EQ(result_texts(messages, fTree.Path("files/utf8.txt")),
		          std::vector<std::string>{"2:the needle in UTF-8: été\n"});
		EXPECT_EQ(diagnostics.find("smoalled"), std::string::npos) << diagnostics;
	}
}

} // namespace
