// How the search text becomes grep's pattern: the prepared word, and what the real grep makes
// of it on real files.

#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "model/MessageCodes.h"
#include "model/Model.h"
#include "search/GrepCommand.h"
#include "search/Grepper.h"
#include "search/SearchPaths.h"
#include "tests/search/SearchTestSupport.h"

namespace {

// The pattern is compared byte for byte, quotes included: escaped text comes back as one
// double-quoted word, unescaped text exactly as it was typed.
struct PatternCase {
	const char* text;
	bool escape;
	const char* pattern;
};

// Escaping serves two readers, the shell first and then grep. For cost $5 the word holds three
// backslashes before the dollar: inside double quotes the shell turns the first two into one and
// the third with the dollar into a plain dollar, so grep gets cost \$5 and takes the dollar
// literally. A backquote matters to the shell alone and needs one backslash; a backslash matters
// to both and becomes four. The question mark and the plus stay bare because they are ordinary
// characters in a basic regular expression.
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
		model.fEscapeText = row.escape;
		// The options are set before the Grepper is built from them, and no search is started: the
		// pattern can be read without one.
		Grepper grepper(row.text, &model);
		EXPECT_STREQ(grepper.Pattern(), row.pattern);
	}
}

// A regular expression reaches grep unaltered as one word after -e; unescaped, the text is the
// user's command line whatever the other options say.
struct ExpressionCase {
	const char* text;
	bool escape;
	const char* pattern;
};

// Nothing can be escaped inside single quotes, so an apostrophe closes the word, stands alone
// behind a backslash and opens the word again: it's becomes 'it'\''s'. Empty text still needs its
// pair of quotes, or -e would take the next word, the file name, as its expression. In the last
// row the -E is part of the typed text.
const ExpressionCase kExpressionCases[] = {
    {"mutex_(try)?lock", true, "-E -e 'mutex_(try)?lock'"},
    {"it's", true, "-E -e 'it'\\''s'"},
    {"-x $HOME `id` \"q\" \\ *", true, "-E -e '-x $HOME `id` \"q\" \\ *'"},
    {"''", true, "-E -e ''\\'''\\'''"},
    {"", true, "-E -e ''"},
    {"-E mutex_(try)?lock", false, "-E mutex_(try)?lock"},
};

TEST(GrepperPatternTest, AnExpressionIsOneSingleQuotedWordAfterItsOptions)
{
	TempTree tree;
	for (const ExpressionCase& row : kExpressionCases) {
		SCOPED_TRACE(row.text);
		Model model;
		model.fEscapeText = row.escape;
		model.fRegularExpression = true;
		// Whole words is on for every row, yet no expected pattern holds -w: that option belongs
		// to the part of the command line in front of the pattern.
		model.fWholeWords = true;
		Grepper grepper(row.text, &model);
		EXPECT_STREQ(grepper.Pattern(), row.pattern);
	}
}

TEST(GrepperPatternTest, TheOptionsStandAfterTheCaseOptionAndOnlyWhenOn)
{
	// The options are compared with their blanks. Without -i its place stays empty between two
	// blanks, so a case-sensitive search has two blanks after -hn.
	struct Row {
		const char* name;
		bool caseSensitive;
		bool wholeWords;
		int32 contextLines;
		const char* options; // between grep and the pattern
	} rows[] = {
	    {"as ever", false, false, 0, " -hn -i "},
	    {"case sensitive: two blanks as ever", true, false, 0, " -hn  "},
	    {"whole words", false, true, 0, " -hn -i -w "},
	    {"context", true, false, 2, " -hn  -C 2 "},
	    {"both", false, true, 3, " -hn -i -w -C 3 "},
	};
	for (const Row& row : rows) {
		SCOPED_TRACE(row.name);
		GrepCommand command("PATTERN", row.caseSensitive, true, 0, true, row.wholeWords,
		                    row.contextLines);
		// The file name is handed over already escaped for double quotes, and the expected line
		// holds it unchanged between them.
		const std::string line = command.CommandLine("/a \\\"b", "/out", false);
		const std::string tail =
		    " 0 text found " + grep_path() + row.options + "PATTERN \"/a \\\"b\" > \"/out\"";
		// A line shorter than the tail has to stop the test here, because the unsigned subtraction
		// below would wrap and substr would throw.
		ASSERT_GE(line.size(), tail.size());
		EXPECT_EQ(line.substr(line.size() - tail.size()), tail);
	}
}

TEST(GrepperPatternTest, UnescapedTheTextIsTheCommandLineWhateverTheSyntaxOptions)
{
	TempTree tree;
	tree.WriteFile("files/a.txt", "foobar\nfoo\nsay -w foo\n");
	Model model;
	model.fEscapeText = false;
	model.fRegularExpression = true;
	model.fWholeWords = true;
	model.fTextOnly = false;
	set_selection_target(&model, {tree.Path("files/a.txt")});
	// As today: the shell gives grep -w and foo, and nothing of the options is added.
	std::vector<BMessage> messages = run_search(&model, "-w foo");
	EXPECT_EQ(result_texts(messages, tree.Path("files/a.txt")),
	          (std::vector<std::string>{"2:foo\n", "3:say -w foo\n"}));
	// Without the shell's -w the text matches inside words: no -w was added for the option.
	messages = run_search(&model, "foo");
	EXPECT_EQ(result_texts(messages, tree.Path("files/a.txt")).size(), 3u);
}

struct MatchCase {
	const char* name;
	const char* text;
	bool escape;
	bool caseSensitive;
	// The file's content; the test ends each line with a line feed, and the numbers in the
	// expected rows count from 1.
	std::vector<std::string> lines;
	// The lines grep printed, in order; no result message when empty.
	std::vector<std::string> matched;
};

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
		// WriteFile takes a path relative to the tree's root, so the root and the slash after it
		// are cut off.
		tree.WriteFile(path.substr(tree.Root().size() + 1), content);

		Model model;
		model.fEscapeText = row.escape;
		model.fCaseSensitive = row.caseSensitive;
		model.fTextOnly = false;
		set_selection_target(&model, {path});
		std::vector<BMessage> messages = run_search(&model, row.text);
		// Checked apart from the rows, so that a grep that failed cannot pass for one that found
		// nothing.
		EXPECT_EQ(error_texts(messages), std::vector<std::string>());
		EXPECT_EQ(result_texts(messages, path), row.matched);
	}
}

TEST(GrepperPatternTest, EscapedTextRunsNoCommand)
{
	TempTree tree;
	tree.WriteFile("files/a.txt", "nothing to see\n");
	const std::string marker = tree.Path("marker");
	// Each text tries another way out of the quoting: a substitution, backquotes, a closing quote
	// of either kind, or a backslash meant to use up the one that escaping adds. Put raw between
	// double quotes, the third would end the word, run touch and open a new word with echo.
	const std::string texts[] = {
	    "$(touch " + marker + ")",           "`touch " + marker + "`",
	    "\"; touch " + marker + "; echo \"", "\\\"$(touch " + marker + ")",
	    "'; touch " + marker + "; echo '",   "'\\''$(touch " + marker + ")"};
	// Both forms of quoting meet all the texts: double quotes for plain text, single quotes for an
	// expression.
	for (bool expression : {false, true}) {
		for (const std::string& text : texts) {
			SCOPED_TRACE(text + (expression ? " as an expression" : ""));
			Model model;
			model.fEscapeText = true;
			model.fRegularExpression = expression;
			set_selection_target(&model, {tree.Path("files/a.txt")});
			std::vector<BMessage> messages = run_search(&model, text.c_str());
			EXPECT_EQ(error_texts(messages), std::vector<std::string>());
			struct stat st;
			// The marker is not removed between rows, so once one text creates it the later rows
			// fail as well; the first failure names the text responsible.
			EXPECT_NE(stat(marker.c_str(), &st), 0) << "the text ran a command";
		}
	}

	// Unescaped, the shell interprets the text: the marker shows the check above can fail.
	Model model;
	// This has to come after the loop, since it creates the marker that the loop requires to be
	// absent.
	model.fEscapeText = false;
	set_selection_target(&model, {tree.Path("files/a.txt")});
	// The substitution prints nothing, so the x is what remains as the pattern; without it grep
	// would take the file name for its pattern.
	std::string text = "$(touch " + marker + ")x";
	(void)run_search(&model, text.c_str());
	struct stat st;
	EXPECT_EQ(stat(marker.c_str(), &st), 0);
}

} // namespace
