// How the per-file command reads the file: a file small enough is read whole and grep runs on
// it in the command's place, a larger one is streamed to grep; both give the same rows, in every
// encoding and for every kind of content. A file that something else put in place of the one
// the walk looked at is searched as it is then, and only while it is a regular file.

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "model/MessageCodes.h"
#include "model/Model.h"
#include "platform/textencoding/UTF8.h"
#include "search/SearchPaths.h"
#include "tests/search/SearchTestSupport.h"

namespace {

const std::string kNul(1, '\0');

struct ReadingCase {
	const char* name;
	std::string content;
	uint32 encoding;
	const char* text;
	bool caseSensitive;
	bool textOnly;
	std::vector<std::string> rows;
};

const std::vector<std::string> kJapanese = {"日本語のテキスト", "別の行"};

const ReadingCase kReadingCases[] = {
    {"ASCII",
     "a needle\nno\nNEEDLE here\n",
     0,
     "needle",
     false,
     false,
     {"1:a needle\n", "3:NEEDLE here\n"}},
    {"ASCII, case sensitive",
     "a needle\nno\nNEEDLE here\n",
     0,
     "needle",
     true,
     false,
     {"1:a needle\n"}},
    {"multi-byte UTF-8, case folded",
     "première ligne\nÉTÉ chaud\nété\n",
     0,
     "été",
     false,
     false,
     {"2:ÉTÉ chaud\n", "3:été\n"}},
    {"multi-byte UTF-8 text in an ASCII file", "the needle\n", 0, "née", false, false, {}},
    {"ASCII text in a UTF-8 file",
     "naïve needle\nNEEDLE\n",
     0,
     "needle",
     false,
     false,
     {"1:naïve needle\n", "2:NEEDLE\n"}},
    {"Latin-1",
     "caf\xe9 needle\nneedle\n",
     0,
     "needle",
     false,
     false,
     {"1:caf\x1a needle\n", "2:needle\n"}},
    {"a NUL byte, text only off",
     "x\nneedle" + kNul + "here\n",
     0,
     "needle",
     false,
     false,
     {"Binary file matches"}},
    {"a NUL byte, text only on",
     "x\nneedle" + kNul + "here\n",
     0,
     "needle",
     false,
     true,
     {"2:needle\x1ahere\n"}},
    {"a NUL byte without the text", "x" + kNul + "y\n", 0, "needle", false, false, {}},
    {"empty", "", 0, "needle", false, false, {}},
    {"no final line feed", "x\nthe needle", 0, "needle", false, false, {"2:the needle\n"}},
    {"Shift-JIS",
     encode_lines(kJapanese, "CP932"),
     B_SJIS_CONVERSION,
     "テキスト",
     false,
     false,
     {"1:日本語のテキスト\n"}},
    {"EUC-JP",
     encode_lines(kJapanese, "EUC-JP"),
     B_EUC_CONVERSION,
     "テキスト",
     false,
     false,
     {"1:日本語のテキスト\n"}},
    {"ISO-2022-JP",
     encode_lines(kJapanese, "ISO-2022-JP"),
     B_JIS_CONVERSION,
     "日本語のテキスト",
     false,
     false,
     {"1:日本語のテキスト\n"}},
};

// Lines in front of a file's content that make it too large to be read whole.
constexpr int kPaddingLines = 90000;
const char kPaddingLine[] = "padding line\n";

std::string padded(const std::string& content)
{
	std::string result;
	result.reserve(kPaddingLines * (sizeof(kPaddingLine) - 1) + content.size());
	for (int i = 0; i < kPaddingLines; i++)
		result += kPaddingLine;
	return result + content;
}

// The rows of the content with the padding in front: the same lines, further down.
std::vector<std::string> padded_rows(const std::vector<std::string>& rows)
{
	std::vector<std::string> result;
	for (const std::string& row : rows) {
		size_t colon = row.find(':');
		if (colon == std::string::npos || colon == 0) {
			result.push_back(row);
			continue;
		}
		result.push_back(std::to_string(std::stoi(row.substr(0, colon)) + kPaddingLines) +
		                 row.substr(colon));
	}
	return result;
}

class GrepperReadingTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		setenv("LC_ALL", "C.UTF-8", 1);
		fTree.MakeDir("side");
	}
	void TearDown() override
	{
		set_shell_path_for_testing(nullptr);
		unsetenv("LC_ALL");
	}

	// The messages of a search of the one file `relative` with the row's options.
	std::vector<BMessage> Search(const ReadingCase& row, const std::string& relative)
	{
		if (row.textOnly)
			fTree.SetMimeType(relative, "text/plain");
		Model model;
		model.fEncoding = row.encoding;
		model.fCaseSensitive = row.caseSensitive;
		model.fTextOnly = row.textOnly;
		set_selection_target(&model, {fTree.Path(relative)});
		return run_search(&model, row.text);
	}

	// A shell that, the first time it runs the command of `target`, puts `replacement` in its
	// place, then runs the command line as the system shell does: the file changes after the
	// walk has looked at it and before the command reads it.
	void SwapBeforeTheCommand(const std::string& replacement, const std::string& target)
	{
		fTree.WriteFile("side/swap-once", "");
		fTree.WriteFile("side/shell", "#!/bin/sh\n"
		                              "case \"$2\" in *'\"" +
		                                  target +
		                                  "\"'*)\n"
		                                  "  if mv '" +
		                                  fTree.Path("side/swap-once") + "' '" +
		                                  fTree.Path("side/swapped") +
		                                  "' 2>/dev/null; then\n"
		                                  "    mv -f '" +
		                                  replacement + "' '" + target +
		                                  "'\n"
		                                  "  fi\n"
		                                  "esac\n"
		                                  "exec /bin/sh \"$@\"\n");
		ASSERT_EQ(chmod(fTree.Path("side/shell").c_str(), 0755), 0);
		set_shell_path_for_testing(fTree.Path("side/shell").c_str());
	}

	TempTree fTree;
};

TEST_F(GrepperReadingTest, AFileReadWholeAndOneStreamedGiveTheSameRows)
{
	int number = 0;
	for (const ReadingCase& row : kReadingCases) {
		SCOPED_TRACE(row.name);
		const std::string small = "files/small" + std::to_string(number) + ".txt";
		const std::string large = "files/large" + std::to_string(number) + ".txt";
		number++;
		fTree.WriteFile(small, row.content);
		fTree.WriteFile(large, padded(row.content));

		std::vector<BMessage> smallMessages = Search(row, small);
		EXPECT_EQ(error_texts(smallMessages), std::vector<std::string>());
		EXPECT_EQ(result_texts(smallMessages, fTree.Path(small)), row.rows);

		std::vector<BMessage> largeMessages = Search(row, large);
		EXPECT_EQ(error_texts(largeMessages), std::vector<std::string>());
		EXPECT_EQ(result_texts(largeMessages, fTree.Path(large)), padded_rows(row.rows));
	}
}

TEST_F(GrepperReadingTest, AFileReplacedAfterTheWalkIsSearchedAsItIsThen)
{
	for (bool textOnly : {false, true}) {
		SCOPED_TRACE(textOnly ? "text only" : "all files");
		const std::string target = fTree.Path("files/a.txt");
		fTree.WriteFile("files/a.txt", "plain needle\n");
		// Bytes that are not UTF-8 and a NUL, arriving after the walk has looked at the file.
		fTree.WriteFile("side/new.txt", "caf\xe9 needle\nneedle" + kNul + "\n");
		if (textOnly)
			fTree.SetMimeType("files/a.txt", "text/plain");
		SwapBeforeTheCommand(fTree.Path("side/new.txt"), target);

		Model model;
		model.fTextOnly = textOnly;
		set_selection_target(&model, {target});
		std::vector<BMessage> messages = run_search(&model, "needle");
		EXPECT_EQ(error_texts(messages), std::vector<std::string>());
		EXPECT_EQ(result_texts(messages, target),
		          textOnly ? (std::vector<std::string>{"1:caf\x1a needle\n", "2:needle\x1a\n"})
		                   : std::vector<std::string>{"Binary file matches"});
	}
}

TEST_F(GrepperReadingTest, APipeOrDevicePutInPlaceOfAFoundFileIsAnErrorAndTheSearchGoesOn)
{
	enum class Swap { kPipe, kLinkToDevZero };
	for (Swap swap : {Swap::kPipe, Swap::kLinkToDevZero}) {
		SCOPED_TRACE(swap == Swap::kPipe ? "a pipe" : "a link to /dev/zero");
		const std::string folder = swap == Swap::kPipe ? "pipe" : "zero";
		const std::string target = fTree.Path(folder + "/a.txt");
		const std::string next = fTree.Path(folder + "/b.txt");
		fTree.MakeDir(folder);
		fTree.WriteFile(folder + "/a.txt", "needle\n");
		fTree.WriteFile(folder + "/b.txt", "needle\n");
		const std::string replacement = fTree.Path("side/" + folder);
		if (swap == Swap::kPipe)
			ASSERT_EQ(mkfifo(replacement.c_str(), 0600), 0);
		else
			fTree.MakeLink("side/" + folder, "/dev/zero");
		SwapBeforeTheCommand(replacement, target);

		// Found in a folder, not chosen: the walk would not have searched either.
		Model model;
		model.fTextOnly = false;
		set_folder_target(&model, fTree.Path(folder));
		std::vector<BMessage> messages = run_search(&model, "needle");
		std::vector<std::string> files = searched_files(messages);
		std::sort(files.begin(), files.end());
		EXPECT_EQ(files, (std::vector<std::string>{target, next}));
		EXPECT_EQ(error_texts(messages),
		          std::vector<std::string>{target + ": There was a problem running grep."});
		EXPECT_EQ(result_texts(messages, next), std::vector<std::string>{"1:needle\n"});
		EXPECT_EQ(codes(messages).back(), uint32(MSG_SEARCH_FINISHED));
	}
}

} // namespace
