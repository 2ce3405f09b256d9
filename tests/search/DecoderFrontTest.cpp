// The front of the per-file command runs grep itself on the common file and hands every other
// to the full decoder: whatever it does, grep gets the same text, words, locale and environment,
// and the command says the same and ends with the same status as the full decoder run alone.

#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "search/DecoderEnvironment.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WaitUntil.h"

extern char** environ;

namespace {

const std::string kNul(1, '\0');

struct Outcome {
	int status = -1;
	std::string output;
	std::string diagnostics;
};

std::string read_file(const std::string& path)
{
	std::string content;
	(void)read_whole_file(path, &content);
	return content;
}

bool write_file(const std::string& path, const std::string& content)
{
	int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
	if (fd < 0)
		return false;
	bool written = write(fd, content.data(), content.size()) == ssize_t(content.size());
	close(fd);
	return written;
}

// Our environment without the locale's variables, with `extra` after it.
std::vector<std::string> environment_with(const std::vector<std::string>& extra)
{
	std::vector<std::string> entries;
	for (char** entry = environ; *entry != nullptr; entry++) {
		std::string text = *entry;
		if (text.rfind("LC_ALL=", 0) == 0 || text.rfind("LC_CTYPE=", 0) == 0 ||
		    text.rfind("LANG=", 0) == 0)
			continue;
		entries.push_back(text);
	}
	entries.insert(entries.end(), extra.begin(), extra.end());
	return entries;
}

// Runs `program` with `arguments` (its name first) in `environment`, its output and
// diagnostics into files of `folder`.
Outcome run(const std::string& program, std::vector<std::string> arguments,
            const std::vector<std::string>& environment, const TempFolder& folder)
{
	Outcome outcome;
	std::vector<char*> argv;
	for (std::string& argument : arguments)
		argv.push_back(argument.data());
	argv.push_back(nullptr);
	std::vector<std::string> entries = environment;
	std::vector<char*> envp;
	for (std::string& entry : entries)
		envp.push_back(entry.data());
	envp.push_back(nullptr);

	const std::string output = folder.At("output");
	const std::string diagnostics = folder.At("diagnostics");
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
	posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
	                                 0600);
	posix_spawn_file_actions_addopen(&actions, 2, diagnostics.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
	                                 0600);
	pid_t pid = -1;
	int waitStatus = 0;
	if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0 &&
	    waitpid(pid, &waitStatus, 0) == pid && WIFEXITED(waitStatus))
		outcome.status = WEXITSTATUS(waitStatus);
	posix_spawn_file_actions_destroy(&actions);
	outcome.output = read_file(output);
	outcome.diagnostics = read_file(diagnostics);
	return outcome;
}

// The full decoder beside the front.
std::string full_decoder()
{
	std::string path = DECODER_PROGRAM;
	return path.substr(0, path.rfind('/') + 1) + "rummixfinder-decode-full";
}

struct Case {
	const char* name;
	std::string content;
	// The decoder's words before grep's, and grep's with the file's path after them; "FILE"
	// stands for the file, "FOLDER" for the test's folder.
	std::vector<std::string> decoderWords;
	std::vector<std::string> grepWords;
	std::vector<std::string> environment;
	// What the command writes on its standard output and its status: they must also be the
	// full decoder's.
	std::string output;
	int status;
};

std::string replaced(std::string word, const TempFolder& folder)
{
	if (word == "FILE")
		return folder.At("file");
	if (word == "FOLDER")
		return folder.Path();
	return word;
}

// Runs the case through the front and through the full decoder; both must give the case's
// output and status, and say the same on standard error.
void check(const Case& row, const TempFolder& folder)
{
	SCOPED_TRACE(row.name);
	ASSERT_TRUE(write_file(folder.At("file"), row.content));
	std::vector<std::string> words = {"decoder"};
	for (const std::string& word : row.decoderWords)
		words.push_back(replaced(word, folder));
	for (const std::string& word : row.grepWords)
		words.push_back(replaced(word, folder));
	std::vector<std::string> environment = environment_with(row.environment);

	Outcome front = run(DECODER_PROGRAM, words, environment, folder);
	Outcome full = run(full_decoder(), words, environment, folder);
	EXPECT_EQ(front.output, row.output);
	EXPECT_EQ(front.status, row.status);
	EXPECT_EQ(full.output, row.output);
	EXPECT_EQ(full.status, row.status);
	EXPECT_EQ(front.diagnostics, full.diagnostics);
}

// A shell in grep's place that shows the locale grep would get (LC_ALL, how many LC_ALL
// entries, how many of the program's words on its locale) and what it reads.
const std::vector<std::string> kShowLocale = {
    "/bin/sh", "-c",
    "echo \"${LC_ALL-unset}\" \"$(env | grep -c '^LC_ALL=')\" "
    "\"$(env | grep -c '^RUMMIXFINDER_UTF8_CTYPE=')\"; cat",
    "FILE"};

TEST(DecoderFrontTest, TheFrontGivesWhatTheFullDecoderGives)
{
	TempFolder folder;
	ASSERT_TRUE(folder.Make("decoder-front")) << folder.Error();
	const std::vector<std::string> utf8Found = {"0", "binary", "found"};
	const std::vector<std::string> utf8Text = {"0", "text", "found"};
	const std::vector<std::string> grepFold = {"/bin/grep", "-hn", "-i", "needle", "FILE"};
	const std::string ete = "\xc3\xa9t\xc3\xa9";
	const std::string eteUpper = "\xc3\x89T\xc3\x89";
	const std::string sjisNeedle = "\x82\xa0 needle\n"; // "あ needle"
	const std::string longFile = std::string(1100000, 'x') + "\nneedle\n";

	const Case cases[] = {
	    {"ASCII, folded", "one\nthe NEEDLE\n", utf8Found, grepFold, {}, "2:the NEEDLE\n", 0},
	    {"ASCII, nothing found", "one\ntwo\n", utf8Found, grepFold, {}, "", 1},
	    {"empty", "", utf8Found, grepFold, {}, "", 1},
	    {"no final line feed", "needle", utf8Found, grepFold, {}, "1:needle\n", 0},
	    {"UTF-8 folded, no locale set",
	     "x\n" + eteUpper + "\n",
	     utf8Found,
	     {"/bin/grep", "-hn", "-i", ete, "FILE"},
	     {},
	     "2:" + eteUpper + "\n",
	     0},
	    {"UTF-8 folded, a UTF-8 locale",
	     "x\n" + eteUpper + "\n",
	     utf8Found,
	     {"/bin/grep", "-hn", "-i", ete, "FILE"},
	     {"LANG=C.UTF-8"},
	     "2:" + eteUpper + "\n",
	     0},
	    {"UTF-8 folded, the C locale",
	     "x\n" + eteUpper + "\n",
	     utf8Found,
	     {"/bin/grep", "-hn", "-i", ete, "FILE"},
	     {"LC_ALL=C"},
	     "2:" + eteUpper + "\n",
	     0},
	    {"an ASCII file does not hold a UTF-8 text",
	     "nee needle\n",
	     utf8Found,
	     {"/bin/grep", "-hn", "-i", "n\u00e9e", "FILE"},
	     {},
	     "",
	     1},
	    {"Latin-1 bytes become substitutes",
	     "caf\xe9 needle\n",
	     utf8Found,
	     grepFold,
	     {},
	     "1:caf\x1a needle\n",
	     0},
	    {"a character cut short at the end",
	     "needle \xc3",
	     utf8Found,
	     grepFold,
	     {},
	     "1:needle \x1a\n",
	     0},
	    {"a NUL byte, binary", "a" + kNul + "needle\n", utf8Found, grepFold, {}, "", 4},
	    {"a NUL byte, as text",
	     "a" + kNul + "needle\n",
	     utf8Text,
	     grepFold,
	     {},
	     "1:a\x1aneedle\n",
	     0},
	    {"Shift-JIS",
	     sjisNeedle,
	     {"11", "text", "found"},
	     grepFold,
	     {},
	     "1:\xe3\x81\x82 needle\n",
	     0},
	    {"a file over the whole-file size",
	     longFile,
	     utf8Found,
	     {"/bin/grep", "-n", "needle", "FILE"},
	     {},
	     "2:needle\n",
	     0},
	    {"a folder found by the walk",
	     "",
	     utf8Found,
	     {"/bin/grep", "-hn", "needle", "FOLDER"},
	     {},
	     "",
	     3},
	    {"a file that is not there",
	     "",
	     utf8Found,
	     {"/bin/grep", "-hn", "needle", "FOLDER/missing"},
	     {},
	     "",
	     3},
	    {"a grep that cannot be run",
	     "needle\n",
	     utf8Found,
	     {"FOLDER/no-grep", "needle", "FILE"},
	     {},
	     "",
	     2},
	    {"bad words", "needle\n", {"0", "sometimes", "found"}, grepFold, {}, "", 2},
	    {"ASCII: the C locale",
	     "needle\n",
	     utf8Found,
	     kShowLocale,
	     {"LANG=C.UTF-8"},
	     "C 1 0\nneedle\n",
	     0},
	    {"other text, no locale: a UTF-8 one",
	     ete + "\n",
	     utf8Found,
	     kShowLocale,
	     {},
	     "C.UTF-8 1 0\n" + ete + "\n",
	     0},
	    {"other text, LANG=POSIX",
	     ete + "\n",
	     utf8Found,
	     kShowLocale,
	     {"LANG=POSIX"},
	     "C.UTF-8 1 0\n" + ete + "\n",
	     0},
	    {"other text, an empty LC_ALL before LANG",
	     ete + "\n",
	     utf8Found,
	     kShowLocale,
	     {"LC_ALL=", "LANG=C"},
	     "C.UTF-8 1 0\n" + ete + "\n",
	     0},
	    {"other text, the user's UTF-8 locale is kept",
	     ete + "\n",
	     utf8Found,
	     kShowLocale,
	     {"LC_CTYPE=C.UTF-8", "LANG=C"},
	     "unset 0 0\n" + ete + "\n",
	     0},
	    {"other text, the program says the locale is UTF-8",
	     ete + "\n",
	     utf8Found,
	     kShowLocale,
	     {"LANG=C.UTF-8", "RUMMIXFINDER_UTF8_CTYPE=C.UTF-8"},
	     "unset 0 0\n" + ete + "\n",
	     0},
	    {"other text, the program says so of LC_ALL",
	     ete + "\n",
	     utf8Found,
	     kShowLocale,
	     {"LC_ALL=C.UTF-8", "LANG=C", "RUMMIXFINDER_UTF8_CTYPE=C.UTF-8"},
	     "C.UTF-8 1 0\n" + ete + "\n",
	     0},
	    {"other text, the program's word is of another locale",
	     ete + "\n",
	     utf8Found,
	     kShowLocale,
	     {"LANG=C.UTF-8", "RUMMIXFINDER_UTF8_CTYPE=C"},
	     "unset 0 0\n" + ete + "\n",
	     0},
	    {"ASCII with the program's word: the C locale",
	     "needle\n",
	     utf8Found,
	     kShowLocale,
	     {"LANG=C.UTF-8", "RUMMIXFINDER_UTF8_CTYPE=C.UTF-8"},
	     "C 1 0\nneedle\n",
	     0},
	};
	for (const Case& row : cases)
		check(row, folder);
}

TEST(DecoderFrontTest, TheFullDecoderTellsWhyAFileCannotBeSearched)
{
	TempFolder folder;
	ASSERT_TRUE(folder.Make("decoder-front")) << folder.Error();
	Outcome outcome =
	    run(DECODER_PROGRAM,
	        {"decoder", "0", "binary", "found", "/bin/grep", "needle", folder.At("missing")},
	        environment_with({}), folder);
	EXPECT_EQ(outcome.status, 3);
	EXPECT_EQ(outcome.diagnostics,
	          "rummixfinder-decode: " + folder.At("missing") + ": No such file or directory\n");
}

TEST(DecoderFrontTest, TheFrontSearchesTheCommonFileItselfAndHandsOverTheRest)
{
	// A copy of the front with no full decoder beside it: what it hands over cannot run.
	TempFolder folder;
	ASSERT_TRUE(folder.Make("decoder-front")) << folder.Error();
	const std::string alone = folder.At("rummixfinder-decode");
	ASSERT_TRUE(write_file(alone, read_file(DECODER_PROGRAM)));
	ASSERT_EQ(chmod(alone.c_str(), 0755), 0);
	const std::string cannotRun =
	    "rummixfinder-decode: cannot run " + folder.At("rummixfinder-decode-full") + "\n";
	struct Row {
		const char* name;
		std::string content;
		std::string output;
		int status;
		std::string diagnostics;
	} rows[] = {
	    {"ASCII", "one\nthe NEEDLE\n", "2:the NEEDLE\n", 0, ""},
	    {"UTF-8", "\xc3\xa9 needle\n", "1:\xc3\xa9 needle\n", 0, ""},
	    {"Latin-1", "caf\xe9 needle\n", "", 2, cannotRun},
	    {"a NUL byte", "a" + kNul + "needle\n", "", 2, cannotRun},
	    {"just the whole-file size", std::string(1024 * 1024 - 7, 'x') + "\nneedle", "", 2,
	     cannotRun},
	};
	for (const Row& row : rows) {
		SCOPED_TRACE(row.name);
		ASSERT_TRUE(write_file(folder.At("file"), row.content));
		Outcome outcome = run(alone,
		                      {"decoder", "0", "binary", "found", "/bin/grep", "-hn", "-i",
		                       "needle", folder.At("file")},
		                      environment_with({}), folder);
		EXPECT_EQ(outcome.output, row.output);
		EXPECT_EQ(outcome.status, row.status);
		EXPECT_EQ(outcome.diagnostics, row.diagnostics);
	}
}

TEST(DecoderFrontTest, AChosenPipeIsLeftWholeToTheFullDecoder)
{
	// Text that only the full decoder searches, in a pipe the user chose: the front must not
	// take its bytes, nor open it and leave the full decoder waiting for a writer that has gone.
	TempFolder folder;
	ASSERT_TRUE(folder.Make("decoder-front")) << folder.Error();
	const std::string pipe = folder.At("pipe");
	ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
	std::thread writer([&] {
		int fd = -1;
		// Without a reader a writer's open fails at once: it waits for the one that reads.
		(void)wait_until([&] {
			fd = open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
			return fd >= 0;
		});
		if (fd < 0)
			return;
		const std::string text = "caf\xe9 needle\n";
		(void)fcntl(fd, F_SETFL, 0);
		(void)!write(fd, text.data(), text.size());
		close(fd);
	});
	// A decoder that waits for ever is ended after a minute, with timeout's own status.
	Outcome outcome = run("/usr/bin/timeout",
	                      {"timeout", "60", DECODER_PROGRAM, "0", "binary", "chosen", "/bin/grep",
	                       "-hn", "needle", pipe},
	                      environment_with({}), folder);
	writer.join();
	EXPECT_EQ(outcome.output, "1:caf\x1a needle\n");
	EXPECT_EQ(outcome.status, 0);
}

// The value of the program's word on its locale in the run's environment; "none" without one.
std::string locale_word(const DecoderEnvironment& environment)
{
	const std::string prefix = std::string(kUtf8CharacterLocaleVariable) + "=";
	std::string word = "none";
	for (char* const* entry = environment.Entries(); *entry != nullptr; entry++) {
		if (std::string(*entry).rfind(prefix, 0) == 0)
			word = word == "none" ? std::string(*entry).substr(prefix.size()) : "twice";
	}
	return word;
}

TEST(DecoderEnvironmentTest, TheRunTellsTheDecoderOnlyOfAUtf8LocaleThatExists)
{
	struct Row {
		const char* name;
		std::vector<std::pair<const char*, const char*>> variables;
		const char* word;
	} rows[] = {
	    {"no locale", {}, "none"},
	    {"a UTF-8 LANG", {{"LANG", "C.UTF-8"}}, "C.UTF-8"},
	    {"LC_CTYPE before LANG", {{"LC_CTYPE", "C.UTF-8"}, {"LANG", "C"}}, "C.UTF-8"},
	    {"LC_ALL before the others", {{"LC_ALL", "C"}, {"LANG", "C.UTF-8"}}, "none"},
	    {"a locale that is not installed", {{"LANG", "xx_YY.UTF-8"}}, "none"},
	    {"a stale word is dropped", {{"LANG", "C"}, {kUtf8CharacterLocaleVariable, "C"}}, "none"},
	    {"a stale word is replaced",
	     {{"LANG", "C.UTF-8"}, {kUtf8CharacterLocaleVariable, "en_US.UTF-8"}},
	     "C.UTF-8"},
	};
	const char* names[] = {"LC_ALL", "LC_CTYPE", "LANG", kUtf8CharacterLocaleVariable};
	std::vector<std::pair<std::string, std::string>> saved;
	for (const char* name : names) {
		const char* value = getenv(name);
		if (value != nullptr)
			saved.emplace_back(name, value);
	}
	for (const Row& row : rows) {
		SCOPED_TRACE(row.name);
		for (const char* name : names)
			unsetenv(name);
		for (const auto& [name, value] : row.variables)
			setenv(name, value, 1);
		DecoderEnvironment environment;
		EXPECT_EQ(locale_word(environment), row.word);
	}
	for (const char* name : names)
		unsetenv(name);
	for (const auto& [name, value] : saved)
		setenv(name.c_str(), value.c_str(), 1);
}

} // namespace
