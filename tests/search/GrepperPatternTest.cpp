// How the search text becomes grep's pattern: the prepared word, and what the real grep makes
// of it on real files.

#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "model/MessageCodes.h"
#include "model/Model.h"
#include "search/Grepper.h"
#include "tests/search/SearchTestSupport.h"

namespace {

// Two tables drive most of the checks here. The first compares the word a Grepper prepares from
// the search text, straight after construction; the second runs whole searches, so that shell and
// grep both take the word apart, and compares the lines that come back. A last test searches for
// texts that would create a marker file if the shell ran part of them, then repeats this unescaped
// to prove that the marker can appear.
struct PatternCase {
	const char* text;
	bool escape;
	const char* pattern;
};

const PatternCase kPatternCases[] = {
    {"a.b", true, "\"a\\.b\""},
    {"cost $5", true, "\"cost \\\\\\$5\""},
    {"back\\slash", true, "\"back\\\\\\\\slash\""},
    {"say \"hi\"", true, "\"say \\\"hi\\\"\""},
    {"run `id`", true, "\"run \\`id\\`\""},
    {"it's", true, "\"it's\""},
    {"[a]*-:^,", true, "\"\\[a\\]\\*\\-\\:\\^\\,\""},
    {"a?b+c", true, "\"a?b+c\""},
    {"plain words 123", true, "\"plain words 123\""},
    // Bytes of other encodings pass unchanged; an escaped byte stays escaped inside them.
    {"\xe6\x97\xa5\x95\x5c", true, "\"\xe6\x97\xa5\x95\\\\\\\\\""},
    {"", true, "\"\""},
    {"-w foo", false, "-w foo"},
    {"a.b $x `y` \\", false, "a.b $x `y` \\"},
};

TEST(GrepperPatternTest, PreparesTheWordOfTheCommandLine)
{
	TempTree tree;
	for (const PatternCase& row : kPatternCases) {
		SCOPED_TRACE(row.text);
		Model model;
		// The flag is set before the Grepper is built. Start is not called: the word is ready
		// after construction, without a thread.
		model.fEscapeText = row.escape;
		Grepper grepper(row.text, &model);
		EXPECT_STREQ(grepper.Pattern(), row.pattern);
	}
}

struct MatchCase {
	const char* name;
	const char* text;
	bool escape;
	bool caseSensitive;
	std::vector<std::string> lines;
	// The lines grep printed, in order; no result message when empty.
	std::vector<std::string> matched;
};

// With -w foo unescaped, the shell splits the text into an option and a pattern: foobar drops out
// as it is no whole word, while foo and say -w foo match. Escaped, the dash gets a backslash in
// front, so grep does not take the word for an option.
const MatchCase kMatchCases[] = {
    {"a dot is literal", "a.b", true, false, {"axb", "a.b"}, {"2:a.b\n"}},
    {"a dot matches any byte unescaped",
     "a.b",
     false,
     false,
     {"axb", "a.b"},
     {"1:axb\n", "2:a.b\n"}},
    {"a dollar reaches grep, nothing is expanded",
     "cost $5",
     true,
     false,
     {"cost 5", "cost $5", "cost $HOME5"},
     {"2:cost $5\n"}},
    {"a backquote is a character", "say `x`", true, false, {"say x", "say `x`"}, {"2:say `x`\n"}},
    {"a backslash is literal",
     "back\\slash",
     true,
     false,
     {"backslash", "back\\slash"},
     {"2:back\\slash\n"}},
    {"an apostrophe", "it's", true, false, {"its", "it's"}, {"2:it's\n"}},
    {"a plus is literal", "a+b", true, false, {"ab", "aab", "a+b"}, {"3:a+b\n"}},
    {"a question mark is literal", "a?b", true, false, {"ab", "b", "a?b"}, {"3:a?b\n"}},
    {"commas, colons and dashes are literal",
     "x,y:z-w",
     true,
     false,
     {"x,y:z-w", "xyzw"},
     {"1:x,y:z-w\n"}},
    {"a double quote", "say \"x\"", true, false, {"say x", "say \"x\""}, {"2:say \"x\"\n"}},
    {"brackets are literal", "[ab]", true, false, {"a", "[ab]"}, {"2:[ab]\n"}},
    {"a star and a caret are literal", "^x*", true, false, {"xx", "^x*y"}, {"2:^x*y\n"}},
    {"a leading dash is no option",
     "-w foo",
     true,
     false,
     {"foo", "say -w foo"},
     {"2:say -w foo\n"}},
    {"unescaped, the shell gives grep two arguments",
     "-w foo",
     false,
     false,
     {"foobar", "foo", "say -w foo"},
     {"2:foo\n", "3:say -w foo\n"}},
    {"case is ignored by default",
     "Needle",
     true,
     false,
     {"NEEDLE", "needle", "nodle"},
     {"1:NEEDLE\n", "2:needle\n"}},
    {"case is matched when asked", "Needle", true, true, {"NEEDLE", "Needle"}, {"2:Needle\n"}},
    {"no line matches", "absent", true, false, {"present"}, {}},
};

TEST(GrepperPatternTest, GrepReceivesTheTextAsMeant)
{
	TempTree tree;
	int fileNumber = 0;
	for (const MatchCase& row : kMatchCases) {
		SCOPED_TRACE(row.name);
		std::string path = tree.Path("files/lines" + std::to_string(fileNumber++) + ".txt");
		std::string content;
		for (const std::string& line : row.lines)
			content += line + "\n";
		// WriteFile takes a path relative to the tree, so the root and the slash after it are cut
		// off again.
		tree.WriteFile(path.substr(tree.Root().size() + 1), content);

		Model model;
		model.fEscapeText = row.escape;
		model.fCaseSensitive = row.caseSensitive;
		model.fTextOnly = false;
		set_selection_target(&model, {path});
		std::vector<BMessage> messages = run_search(&model, row.text);
		// Without this check, a row that expects no lines would also pass when grep failed.
		EXPECT_EQ(error_texts(messages), std::vector<std::string>());
		EXPECT_EQ(result_texts(messages, path), row.matched);
	}
}

TEST(GrepperPatternTest, EscapedTextRunsNoCommand)
{
	TempTree tree;
	tree.WriteFile("files/a.txt", "nothing to see\n");
	// The marker is not removed between the texts. Once one text creates it, the later ones fail
	// too, so the first failure is the one to look at.
	const std::string marker = tree.Path("marker");
	const std::string texts[] = {"$(touch " + marker + ")", "`touch " + marker + "`",
	                             "\"; touch " + marker + "; echo \"",
	                             "\\\"$(touch " + marker + ")"};
	for (const std::string& text : texts) {
		SCOPED_TRACE(text);
		Model model;
		model.fEscapeText = true;
		set_selection_target(&model, {tree.Path("files/a.txt")});
		std::vector<BMessage> messages = run_search(&model, text.c_str());
		EXPECT_EQ(error_texts(messages), std::vector<std::string>());
		struct stat st;
		EXPECT_NE(stat(marker.c_str(), &st), 0) << "the text ran a command";
	}

	// Unescaped, the shell interprets the text: the marker shows the check above can fail.
	Model model;
	model.fEscapeText = false;
	set_selection_target(&model, {tree.Path("files/a.txt")});
	// touch prints nothing, so the substitution leaves just x as the pattern. This search has to
	// come last, because it creates the marker.
	std::string text = "$(touch " + marker + ")x";
	(void)run_search(&model, text.c_str());
	struct stat st;
	EXPECT_EQ(stat(marker.c_str(), &st), 0);
}

} // namespace
