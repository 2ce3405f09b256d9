// The search and its highlights beside the real grep: for each row of the table the search
// (through its shell command line and the decoder, in the files' encoding) must print the lines
// that grep itself prints for the same expression and options, and the window must highlight in
// each line exactly what grep -o -b finds there. grep runs here with an argument vector, no
// shell between, on the text as UTF-8, in the C.UTF-8 locale the search runs it in.

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "model/Model.h"
#include "search/SearchPaths.h"
#include "search/Utf8Strdup.h"
#include "tests/search/SearchTestSupport.h"
#include "tests/window/WindowTestSupport.h"
#include "window/MatchHighlighter.h"
#include "window/ResultLines.h"

extern char** environ;

using namespace window_test;

namespace {

// These go unchanged to the model, the highlighter and strdup_from_utf8, so they must be the codes
// those take. kUTF8 also marks the rows whose file needs no conversion.
constexpr uint32 kUTF8 = 0, kShiftJIS = 11, kEUC = 12, kJIS = 13;

// The expression and the lines are always written here in UTF-8, whatever the row's encoding; the
// test converts the lines for the file. The lines carry no line end.
struct TableRow {
	const char* name;
	const char* text;
	bool regularExpression;
	bool wholeWords;
	bool caseSensitive;
	uint32 encoding;
	std::vector<std::string> lines;
};

// At least one line of a row must match, or the test fails; lines that do not match check that the
// search leaves them out. Some literals are split because a hexadecimal escape takes in every hex
// digit after it: "\xa9" followed by "45" or "foo" in one literal would be read as a longer
// number.
const TableRow kRows[] = {
    {"alternation and an optional group",
     "mutex_(try)?lock|unlock",
     true,
     false,
     false,
     kUTF8,
     {"mutex_lock(&m); mutex_trylock(&m);", "unlock it", "mutex_tryylock", "nothing"}},
    {"groups and repetition",
     "(ab)+c{1,2}",
     true,
     false,
     false,
     kUTF8,
     {"ababcc abc abccc", "xabababccc", "ac"}},
    {"a class of letters and a counted class of digits",
     "[[:alpha:]]+[0-9]{2}",
     true,
     false,
     false,
     kUTF8,
     {"abc12 x9 Z\xc3\xa9"
      "45",
      "12ab", "ab 1"}},
    {"ranges", "[a-c][x-z]", true, false, true, kUTF8, {"ax by cz dw AX", "dx"}},
    {"anchors", "^foo|bar$", true, false, false, kUTF8, {"foo bar foo bar", "foofoo", "x bar x"}},
    {"a backreference", "(a+)b\\1", true, false, false, kUTF8, {"aabaa aba abaa", "ab"}},
    {"case folded beyond ASCII",
     "\xc3\xa9+t",
     true,
     false,
     false,
     kUTF8,
     {"\xc3\x89T\xc3\x89 \xc3\xa9t\xc3\xa9 \xc3\x89t\xc3\xa9", "et"}},
    {"case kept beyond ASCII",
     "\xc3\x89t",
     true,
     false,
     true,
     kUTF8,
     {"\xc3\x89T\xc3\x89 \xc3\xa9t\xc3\xa9 \xc3\x89t\xc3\xa9"}},
    {"an empty match is no highlight", "x*", true, false, false, kUTF8, {"axxb", "ab"}},
    {"a dot over characters, not bytes",
     "\xe6\x97\xa5.\xe8\xaa\x9e",
     true,
     false,
     false,
     kUTF8,
     {"\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e"}},
    {"whole words: letters, digits and underscores at the edges",
     "foo",
     true,
     true,
     false,
     kUTF8,
     {"foo foobar _foo foo_ 1foo foo1 (foo) -foo-", "\xc3\xa9"
                                                    "foo foo\xc3\xa9 foo"}},
    {"whole words: a longer match gives way to a shorter one",
     "ab[a-z_]*",
     true,
     true,
     false,
     kUTF8,
     {"abc_d ab1 x-ab-y abz9 ab", "xab"}},
    {"whole words of a plain text",
     "a.b",
     false,
     true,
     false,
     kUTF8,
     {"a.b xa.b a.b_ (a.b) a.bc", "axb"}},
    {"whole words of a plain text with folding",
     "Stra\xc3\x9f"
     "e",
     false,
     true,
     false,
     kUTF8,
     {"STRASSE stra\xc3\x9f"
      "e STRA\xc3\x9f"
      "E stra\xc3\x9f"
      "en"}},
    {"a leading dash is no option", "-x+", true, false, false, kUTF8, {"a -xx b", "x"}},
    {"a dollar sign and a word", "\\$HOME", true, false, false, kUTF8, {"cost $HOME", "cost HOME"}},
    {"a backquote", "`id`", true, false, false, kUTF8, {"run `id` now", "run id"}},
    {"a double quote", "say \"q\"", true, false, false, kUTF8, {"say \"q\" twice", "say q"}},
    {"a backslash", "back\\\\slash", true, false, false, kUTF8, {"back\\slash", "backslash"}},
    {"an apostrophe", "it's|'", true, false, false, kUTF8, {"it's 'here'", "its"}},
    {"Japanese in Shift-JIS",
     "\xe6\x97\xa5\xe6\x9c\xac(\xe8\xaa\x9e|\xe4\xba\xba)",
     true,
     false,
     false,
     kShiftJIS,
     {"\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x81\xa8\xe6\x97\xa5\xe6\x9c\xac\xe4\xba\xba\xe3"
      "\x81\xa8\xe6\x97\xa5\xe6\x9c\xac",
      "\xe8\x8b\xb1\xe8\xaa\x9e"}},
    {"Japanese in EUC",
     "\xe6\x97\xa5\xe6\x9c\xac(\xe8\xaa\x9e|\xe4\xba\xba)",
     true,
     false,
     false,
     kEUC,
     {"\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x81\xa8\xe6\x97\xa5\xe6\x9c\xac\xe4\xba\xba\xe3"
      "\x81\xa8\xe6\x97\xa5\xe6\x9c\xac"}},
    {"Japanese in JIS",
     "\xe6\x97\xa5\xe6\x9c\xac(\xe8\xaa\x9e|\xe4\xba\xba)",
     true,
     false,
     false,
     kJIS,
     {"\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x81\xa8\xe6\x97\xa5\xe6\x9c\xac\xe4\xba\xba\xe3"
      "\x81\xa8\xe6\x97\xa5\xe6\x9c\xac"}},
    {"full-width letters folded in Shift-JIS",
     "\xef\xbd\x81[[:upper:]]+",
     true,
     false,
     false,
     kShiftJIS,
     {"\xef\xbc\xa1\xef\xbd\x82\xef\xbc\xa3 \xe6\x97\xa5"}},
};

// Runs a program with an argument vector and the C.UTF-8 locale; its standard output.
std::string run_capture(const std::vector<std::string>& words, int* exitStatus)
{
	// argv wants writable strings, so the words are copied. The copy must not grow once the
	// pointers have been taken.
	std::vector<char*> argv;
	std::vector<std::string> copy = words;
	for (std::string& word : copy)
		argv.push_back(word.data());
	argv.push_back(nullptr);
	// The child gets only these two variables, so settings in the tester's environment cannot
	// change what grep prints.
	std::vector<std::string> env = {"LC_ALL=C.UTF-8", "PATH=/usr/bin:/bin"};
	std::vector<char*> envp;
	for (std::string& entry : env)
		envp.push_back(entry.data());
	envp.push_back(nullptr);

	int pipeEnds[2];
	EXPECT_EQ(pipe(pipeEnds), 0);
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
	posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
	pid_t pid = -1;
	// posix_spawn does not look in PATH, so the first word must be the path of the program.
	EXPECT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()), 0);
	posix_spawn_file_actions_destroy(&actions);
	// While this process still held the writing end, the read loop below would never see the end
	// of the output.
	close(pipeEnds[1]);
	std::string output;
	char buffer[4096];
	ssize_t got;
	// The output is read to its end before waiting for the child: a child that fills the pipe
	// blocks until someone reads, and waiting first could then hang both.
	while ((got = read(pipeEnds[0], buffer, sizeof(buffer))) > 0)
		output.append(buffer, size_t(got));
	close(pipeEnds[0]);
	// A program that did not exit by itself, for instance one ended by a signal, gives -1.
	int status = 0;
	(void)waitpid(pid, &status, 0);
	*exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
	return output;
}

// Builds one command for either run. The row "ranges" gives -n -E -e [a-c][x-z] and the path; with
// onlyMatching, -o and -b follow -n. With a single file grep prints no file name, so each output
// line starts with the line number, which grep_matches relies on.
std::vector<std::string> grep_words(const TableRow& row, const std::string& path, bool onlyMatching)
{
	std::vector<std::string> words = {grep_path(), "-n"};
	if (onlyMatching) {
		words.push_back("-o");
		words.push_back("-b");
	}
	if (!row.caseSensitive)
		words.push_back("-i");
	if (row.wholeWords)
		words.push_back("-w");
	words.push_back(row.regularExpression ? "-E" : "-F");
	// Without -e, an expression such as "-x+" would be taken for options.
	words.push_back("-e");
	words.push_back(row.text);
	words.push_back(path);
	return words;
}

// The pieces keep their line ends, and a last line without one is kept too: "1:a\n2:b" gives
// "1:a\n" and "2:b". An empty text gives no lines.
std::vector<std::string> split_lines(const std::string& text)
{
	std::vector<std::string> lines;
	size_t start = 0;
	while (start < text.size()) {
		size_t end = text.find('\n', start);
		if (end == std::string::npos)
			end = text.size() - 1;
		lines.push_back(text.substr(start, end - start + 1));
		start = end + 1;
	}
	return lines;
}

// grep -o -b -n prints "LINE:OFFSET:MATCH" for each match, the offset counted in the file.
std::map<int, std::vector<std::pair<int32, int32>>>
grep_matches(const std::string& output, const std::vector<int32>& lineStarts)
{
	// Maps each line number to the byte ranges of its matches, counted from the start of the line.
	// In the row "groups and repetition" the second line starts at byte 17 and grep prints
	// "2:18:abababcc": the length is 14 - 4 - 2 = 8, the start 18 - 17 = 1, and the range 1 to 9.
	std::map<int, std::vector<std::pair<int32, int32>>> matches;
	for (const std::string& entry : split_lines(output)) {
		// Only the first two colons separate fields; a later one belongs to the match.
		const size_t first = entry.find(':');
		const size_t second = entry.find(':', first + 1);
		const int line = atoi(entry.substr(0, first).c_str());
		const int32 offset = int32(atol(entry.substr(first + 1, second - first - 1).c_str()));
		const int32 length = int32(entry.size() - second - 2); // without the line end
		// grep counts lines from 1, lineStarts from 0.
		const int32 start = offset - lineStarts[size_t(line - 1)];
		matches[line].emplace_back(start, start + length);
	}
	return matches;
}

} // namespace

TEST_F(WindowTest, TheSearchPrintsGrepsLinesAndHighlightsGrepsMatchesAsGrepDoes)
{
	// The search runs grep in the locale of the environment when it is a UTF-8 one.
	const char* oldLocale = getenv("LC_ALL");
	// The value is copied because setenv may make the pointer from getenv invalid; after that the
	// pointer only tells whether the variable was set.
	const std::string restore = oldLocale != nullptr ? oldLocale : "";
	setenv("LC_ALL", "C.UTF-8", 1);
	int fileNumber = 0;
	for (const TableRow& row : kRows) {
		SCOPED_TRACE(row.name);
		// The file in its encoding, and the same text as UTF-8 for grep itself.
		std::string utf8;
		std::vector<int32> lineStarts;
		for (const std::string& line : row.lines) {
			// The offsets are taken in the UTF-8 text, since that is the file grep itself reads.
			lineStarts.push_back(int32(utf8.size()));
			utf8 += line + "\n";
		}
		std::string encoded = utf8;
		if (row.encoding != kUTF8) {
			encoded.clear();
			for (const std::string& line : row.lines) {
				// Each line is converted by itself and its line end added afterwards. The result
				// comes from malloc and is released with free.
				char* converted = strdup_from_utf8(row.encoding, line.c_str(), int32(line.size()));
				ASSERT_NE(converted, nullptr);
				encoded += std::string(converted) + "\n";
				free(converted);
			}
		}
		const std::string name = "t" + std::to_string(fileNumber++);
		const std::string file = Write(name + ".txt", encoded);
		const std::string utf8File = Write(name + ".utf8", utf8);

		int status = 0;
		const std::vector<std::string> expectedLines =
		    split_lines(run_capture(grep_words(row, utf8File, false), &status));
		// grep exits with 0 for a match and 1 for none; a higher status is an error, such as an
		// expression it rejects.
		ASSERT_LE(status, 1) << "grep refused the row";
		// With no expected lines, a search that finds nothing would pass unnoticed.
		ASSERT_FALSE(expectedLines.empty()) << "a row must match something";
		const auto expectedMatches =
		    grep_matches(run_capture(grep_words(row, utf8File, true), &status), lineStarts);

		Model model;
		model.fEscapeText = true;
		model.fRegularExpression = row.regularExpression;
		model.fWholeWords = row.wholeWords;
		model.fCaseSensitive = row.caseSensitive;
		model.fEncoding = row.encoding;
		model.fTextOnly = false;
		set_selection_target(&model, {file});
		std::vector<BMessage> messages = run_search(&model, row.text);
		EXPECT_EQ(error_texts(messages), std::vector<std::string>());
		const std::vector<std::string> texts = result_texts(messages, file);
		// Both sides are UTF-8 with the line number in front, so the texts can be compared
		// directly although the search read the encoded file.
		EXPECT_EQ(texts, expectedLines);

		MatchHighlighter highlighter(row.text, row.caseSensitive, true, row.encoding,
		                             row.regularExpression, row.wholeWords);
		ASSERT_TRUE(highlighter.CanHighlight());
		ResultLines lines(texts);
		const std::vector<TextRanges> highlights = lines.Highlight(highlighter);
		// The loop below indexes both lists with the same number, so a difference in size has to
		// stop the test here.
		ASSERT_EQ(highlights.size(), texts.size());
		for (size_t i = 0; i < texts.size(); i++) {
			// atoi stops at the colon after the line number.
			const int line = atoi(texts[i].c_str());
			// The highlights count from the start of the result text, number included, while
			// grep's ranges count from the start of the line. For "2:xabababccc" the prefix is 2,
			// so the range 1 to 9 becomes 3 to 11.
			const int32 prefix = lines.NumberLength(int32(i));
			std::vector<std::pair<int32, int32>> expected;
			auto found = expectedMatches.find(line);
			// A printed line may have no match to highlight: "x*" matches "ab" only with an empty
			// match, which grep -o does not print, so no highlight is expected there.
			if (found != expectedMatches.end()) {
				for (const auto& [start, end] : found->second)
					expected.emplace_back(start + prefix, end + prefix);
			}
			EXPECT_EQ(highlights[i].ToVector(), expected) << texts[i];
		}
	}
	// A variable that was not set before is removed again rather than set to an empty text, so
	// that later tests find the environment as it was.
	if (oldLocale != nullptr)
		setenv("LC_ALL", restore.c_str(), 1);
	else
		unsetenv("LC_ALL");
}
