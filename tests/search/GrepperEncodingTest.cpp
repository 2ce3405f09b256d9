// Searching files written in Japanese encodings: the search text is converted into the file's
// encoding, and grep's lines come back in UTF-8.

#include <clocale>
#include <cstdlib>
#include <gtest/gtest.h>
#include <iconv.h>
#include <string>
#include <vector>

#include "model/Model.h"
#include "platform/textencoding/UTF8.h"
#include "tests/search/SearchTestSupport.h"

namespace {

// The UTF-8 text in another encoding, made with iconv as a user's tool would write it.
std::string encode(const std::string& utf8, const char* encoding)
{
	iconv_t cd = iconv_open(encoding, "UTF-8");
	EXPECT_NE(cd, iconv_t(-1)) << encoding;
	if (cd == iconv_t(-1))
		return "";
	std::string out(utf8.size() * 4 + 16, '\0');
	char* in = const_cast<char*>(utf8.data());
	size_t inLeft = utf8.size();
	char* outPtr = out.data();
	size_t outLeft = out.size();
	EXPECT_NE(iconv(cd, &in, &inLeft, &outPtr, &outLeft), size_t(-1)) << encoding;
	// Back to the initial state at the end, as a file in a stateful encoding ends.
	iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
	iconv_close(cd);
	out.resize(out.size() - outLeft);
	return out;
}

// Each line encoded on its own, so that a stateful encoding starts every line afresh.
std::string encode_lines(const std::vector<std::string>& lines, const char* encoding)
{
	std::string content;
	for (const std::string& line : lines)
		content += encode(line, encoding) + "\n";
	return content;
}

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

TEST_F(GrepperEncodingTest, Utf8FilesAreSearchedInTheUsersLocale)
{
	fTree.WriteFile("files/utf8.txt", "première ligne\nÉTÉ chaud\n");
	Model model;
	model.fEncoding = 0;
	model.fTextOnly = false;
	model.fCaseSensitive = false;
	set_selection_target(&model, {fTree.Path("files/utf8.txt")});

	testing::internal::CaptureStderr();
	std::vector<BMessage> messages = run_search(&model, "été");
	std::string diagnostics = testing::internal::GetCapturedStderr();
	// Ignoring case across accented letters needs the UTF-8 locale.
	EXPECT_EQ(result_texts(messages, fTree.Path("files/utf8.txt")),
	          std::vector<std::string>{"2:ÉTÉ chaud\n"});
	EXPECT_EQ(diagnostics.find("smoalled"), std::string::npos);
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
