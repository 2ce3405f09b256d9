// Which files are text to the search, and what a file with stray bytes or a binary file shows:
// every matching line of a file taken as text, and one row for a binary file that matches.

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "model/Model.h"
#include "tests/search/SearchTestSupport.h"

namespace {

const std::string kPng = std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x10", 20);
const std::string kNul(1, '\0');

struct ContentCase {
	const char* name;
	std::string content;
	// The type recorded with the file; empty for the type that its content gives.
	const char* recordedType;
	bool textOnly;
	// The rows under the file; empty when the file has no result (or is not searched).
	std::vector<std::string> rows;
};

const ContentCase kContentCases[] = {
    {"a Latin-1 byte, text only", "caf\xe9 needle\nplain\n", "", true, {"1:caf\x1a needle\n"}},
    {"a Latin-1 byte, all files", "caf\xe9 needle\nplain\n", "", false, {"1:caf\x1a needle\n"}},
    {"a stray NUL in a file recorded as text",
     "first needle\nsecond" + kNul + "line needle\n",
     "text/plain",
     true,
     {"1:first needle\n", "2:second\x1aline needle\n"}},
    {"a binary file that matches",
     kPng + "needle" + kNul + "more\n",
     "",
     false,
     {"Binary file matches"}},
    {"a binary file whose NUL comes late",
     std::string(100000, 'x') + "\nneedle\n" + kNul,
     "",
     false,
     {"Binary file matches"}},
    {"a binary file without the text", kPng + "nothing" + kNul, "", false, {}},
    {"a binary file, text only", kPng + "needle" + kNul, "", true, {}},
};

class GrepperTextTest : public ::testing::Test {
protected:
	void SetUp() override { setenv("LC_ALL", "C.UTF-8", 1); }
	void TearDown() override { unsetenv("LC_ALL"); }

	TempTree fTree;
};

TEST_F(GrepperTextTest, ShowsEveryMatchingLineOfTextAndOneRowForBinary)
{
	int number = 0;
	for (const ContentCase& row : kContentCases) {
		SCOPED_TRACE(row.name);
		const std::string relative = "files/case" + std::to_string(number++);
		fTree.WriteFile(relative, row.content);
		if (row.recordedType[0] != '\0')
			fTree.SetMimeType(relative, row.recordedType);
		Model model;
		model.fTextOnly = row.textOnly;
		set_selection_target(&model, {fTree.Path(relative)});

		std::vector<BMessage> messages = run_search(&model, "needle");
		EXPECT_EQ(error_texts(messages), std::vector<std::string>());
		EXPECT_EQ(result_texts(messages, fTree.Path(relative)), row.rows);
	}
}

TEST_F(GrepperTextTest, PiecesOfALongLineEndBetweenCharacters)
{
	std::string line;
	for (int i = 0; i < 1000; i++)
		line += "日";
	line += "needle";
	fTree.WriteFile("files/long.txt", line + "\n");
	Model model;
	model.fTextOnly = false;
	set_selection_target(&model, {fTree.Path("files/long.txt")});

	std::vector<BMessage> messages = run_search(&model, "needle");
	std::vector<std::string> pieces = result_texts(messages, fTree.Path("files/long.txt"));
	std::string joined;
	for (const std::string& piece : pieces) {
		EXPECT_LE(piece.size(), 1023u);
		// Each piece starts with a character of its own, never inside one.
		EXPECT_NE(static_cast<unsigned char>(piece[0]) & 0xC0, 0x80) << piece.size();
		joined += piece;
	}
	EXPECT_GT(pieces.size(), 2u);
	EXPECT_EQ(joined, "1:" + line + "\n");
}

struct TypeCase {
	const char* name;
	std::string content;
	const char* recordedType;
	bool searched;
};

// What "Text files only" takes: text and message types, and every type that the shared MIME
// database makes a kind of text/plain.
const TypeCase kTypeCases[] = {
    {"JSON", "{\"needle\": [1, 2, 3]}\n", "", true},
    {"JSON recorded", "{\"needle\": 1}\n", "application/json", true},
    {"JavaScript recorded", "var needle = 1;\n", "application/javascript", true},
    {"JavaScript under its alias", "var needle = 1;\n", "text/javascript", true},
    {"XML", "<?xml version=\"1.0\"?>\n<a>needle</a>\n", "", true},
    {"XML recorded", "<a>needle</a>\n", "application/xml", true},
    {"SVG recorded", "<svg>needle</svg>\n", "image/svg+xml", true},
    {"a shell script", "#!/bin/sh\necho needle\n", "", true},
    {"a shell script recorded", "echo needle\n", "application/x-shellscript", true},
    {"YAML recorded", "needle: 1\n", "application/x-yaml", true},
    {"mail", "Subject: needle\n\nbody\n", "message/rfc822", true},
    {"an image", kPng + "needle", "", false},
    {"an image recorded", "needle\n", "image/png", false},
    {"an executable recorded", "needle\n", "application/x-executable", false},
    {"bytes recorded", "needle\n", "application/octet-stream", false},
};

TEST_F(GrepperTextTest, TextFilesOnlyTakesTheKindsOfText)
{
	int number = 0;
	for (const TypeCase& row : kTypeCases) {
		SCOPED_TRACE(row.name);
		const std::string relative = "files/type" + std::to_string(number++);
		fTree.WriteFile(relative, row.content);
		if (row.recordedType[0] != '\0')
			fTree.SetMimeType(relative, row.recordedType);
		Model model;
		model.fTextOnly = true;
		set_selection_target(&model, {fTree.Path(relative)});

		std::vector<BMessage> messages = run_search(&model, "needle");
		EXPECT_EQ(searched_files(messages).size(), row.searched ? 1u : 0u);
	}
}

} // namespace
