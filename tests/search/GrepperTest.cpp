// The worker's run: its reports for files with awkward names, long lines, failures, the thread
// that cannot start, cancelling, and its temporary files.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "model/MessageCodes.h"
#include "model/Model.h"
#include "platform/kernel/OS.h"
#include "platform/storage/Entry.h"
#include "platform/storage/EntryRef.h"
#include "search/Grepper.h"
#include "search/SearchPaths.h"
#include "tests/search/SearchTestSupport.h"
#include "tests/support/HeldPipe.h"
#include "tests/support/WaitUntil.h"

namespace {

// Runs whole searches on files made in a TempTree and checks the messages that come back, in their
// order. Where timing does not matter, a test fills a Model, gives it a target and lets run_search
// return the messages. Where the worker must be watched while it runs, the test makes a Grepper
// itself, with a RecordingLooper as the model's fTarget, and a HeldPipe keeps the search waiting
// until the test releases it. Failures are brought about by overriding the grep path, the shell
// path, TMPDIR or the start of a thread before the search begins.
struct NameCase {
	const char* what;
	std::string leaf;
	// The leaf as it stands, escaped, in an error text.
	std::string escaped;
};

// Four characters get a backslash in an error text: the double quote, the dollar, the backquote
// and the backslash itself. Blanks, a newline, a leading dash and stray bytes stay as they are.
// The last row has all four in a row, so four backslashes are added.
const NameCase kNameCases[] = {
    {"double quote", "say \"hi\".txt", "say \\\"hi\\\".txt"},
    {"dollar", "cost $HOME.txt", "cost \\$HOME.txt"},
    {"backquote", "run `id`.txt", "run \\`id\\`.txt"},
    {"backslash", "back\\slash.txt", "back\\\\slash.txt"},
    {"spaces", "two  spaces .txt", "two  spaces .txt"},
    {"leading dash", "-n", "-n"},
    {"newline", "new\nline.txt", "new\nline.txt"},
    {"bytes that are not UTF-8", "latin\xe9\xff.txt", "latin\xe9\xff.txt"},
    {"everything at once", "\"$`\\ -x", "\\\"\\$\\`\\\\ -x"},
};

// A path of exactly `length` bytes below `base`, made of nested folders; returns it.
std::string make_long_path(const TempTree& tree, const std::string& base, size_t length)
{
	std::string path = base;
	// Each turn adds 201 bytes, and the margin of 212 keeps the last name at 211 bytes or less,
	// below the usual limit of 255. With a base of 40 bytes and a length of 1023, the path grows
	// to 241, 442, 643 and 844; 844 + 212 is 1056, so the loop stops.
	while (path.size() + 1 + 200 + 1 + 10 < length) {
		path += "/" + std::string(200, 'd');
		EXPECT_EQ(mkdir(path.c_str(), 0755), 0);
	}
	path += "/";
	// The last name fills what is left, 1023 - 845 = 178 bytes in that example. The base must
	// leave room for the slash, or the unsigned subtraction would wrap. The file itself is not
	// made here; the caller writes it.
	path += std::string(length - path.size(), 'f');
	(void)tree;
	return path;
}

// Searches one selection twice, first with the usual grep and then with a path where there is
// none, so the same names are seen both in results, unchanged, and in error texts, escaped.
TEST(GrepperTest, ReportsAwkwardNamesPlainAndEscapesThemInErrors)
{
	TempTree tree;
	std::vector<std::string> paths;
	std::vector<std::string> escapedPaths;
	for (const NameCase& row : kNameCases) {
		tree.WriteFile("files/" + row.leaf, "a needle here\n");
		paths.push_back(tree.Path("files/" + row.leaf));
		// The escaped leaf is appended to the plain folder path, which holds as long as the tree's
		// own path has none of the escaped characters.
		escapedPaths.push_back(tree.Path("files/") + row.escaped);
	}
	tree.MakeDir("files/long");
	// 1023 bytes is the longest path that the search still takes; the next test uses one byte
	// more.
	std::string longPath = make_long_path(tree, tree.Path("files/long"), 1023);
	ASSERT_EQ(longPath.size(), 1023u);
	tree.WriteFile(longPath.substr(tree.Root().size() + 1), "a needle here\n");
	paths.push_back(longPath);
	escapedPaths.push_back(longPath);

	Model model;
	model.fTextOnly = false;
	set_selection_target(&model, paths);
	std::vector<BMessage> messages = run_search(&model, "needle");
	EXPECT_EQ(searched_files(messages), paths);
	EXPECT_EQ(error_texts(messages), std::vector<std::string>());
	for (const std::string& path : paths) {
		SCOPED_TRACE(path);
		EXPECT_EQ(result_texts(messages, path), std::vector<std::string>{"1:a needle here\n"});
	}
	// Each result carries the entry of its file.
	for (const BMessage& message : messages) {
		if (message.what != MSG_REPORT_RESULT)
			continue;
		const char* name = nullptr;
		ASSERT_EQ(message.FindString("filename", &name), B_OK);
		entry_ref ref;
		entry_ref expected;
		ASSERT_EQ(message.FindRef("ref", &ref), B_OK);
		ASSERT_EQ(get_ref_for_path(name, &expected), B_OK);
		EXPECT_EQ(ref, expected) << name;
	}

	// With grep missing, every file fails, and the error shows the path as escaped.
	set_grep_path_for_testing(tree.Path("no-grep-here").c_str());
	messages = run_search(&model, "needle");
	set_grep_path_for_testing(nullptr);
	EXPECT_EQ(searched_files(messages), paths);
	std::vector<std::string> expectedErrors;
	for (const std::string& escaped : escapedPaths)
		expectedErrors.push_back(escaped + ": There was a problem running grep.");
	EXPECT_EQ(error_texts(messages), expectedErrors);
}

// The path has 1024 bytes, one too many, and is met by the walk instead of being selected. It must
// be passed over without a file name message and without ending the run: short.txt, beside the
// first of the nested folders, is still visited.
TEST(GrepperTest, SkipsAPathLongerThanThePlatformAllows)
{
	TempTree tree;
	tree.MakeDir("files/long");
	std::string longPath = make_long_path(tree, tree.Path("files/long"), 1024);
	tree.WriteFile(longPath.substr(tree.Root().size() + 1), "a needle here\n");
	tree.WriteFile("files/long/short.txt", "a needle here\n");

	Model model;
	model.fTextOnly = false;
	set_folder_target(&model, tree.Path("files/long"));
	std::vector<BMessage> messages = run_search(&model, "needle");
	EXPECT_EQ(searched_files(messages),
	          std::vector<std::string>{tree.Path("files/long/short.txt")});
}

// The four files give a match, no match, a failure and a match in a last line without a line end.
// A file without a match posts its name alone, which is why two name codes stand next to each
// other below.
TEST(GrepperTest, EachFileGetsItsNameThenAtMostOneReport)
{
	TempTree tree;
	std::string longLine(3000, 'x');
	longLine.replace(2000, 6, "needle");
	tree.WriteFile("files/long.txt", "first\n" + longLine + "\nneedle again\n");
	tree.WriteFile("files/none.txt", "nothing here\n");
	tree.WriteFile("files/no-end.txt", "needle without a line end");
	tree.MakeDir("files/dir");
	tree.MakeLink("files/dir-link", "dir");

	Model model;
	model.fTextOnly = false;
	model.fRecurseLinks = false;
	const std::string longFile = tree.Path("files/long.txt");
	const std::string noneFile = tree.Path("files/none.txt");
	const std::string noEndFile = tree.Path("files/no-end.txt");
	const std::string dirLink = tree.Path("files/dir-link");
	set_selection_target(&model, {longFile, noneFile, dirLink, noEndFile});
	std::vector<BMessage> messages = run_search(&model, "needle");

	// grep cannot search a folder; the link to one is a file of its own here.
	EXPECT_EQ(codes(messages),
	          (std::vector<uint32>{MSG_REPORT_FILE_NAME, MSG_REPORT_RESULT, MSG_REPORT_FILE_NAME,
	                               MSG_REPORT_FILE_NAME, MSG_REPORT_ERROR, MSG_REPORT_FILE_NAME,
	                               MSG_REPORT_RESULT, MSG_SEARCH_FINISHED}));
	EXPECT_EQ(error_texts(messages),
	          std::vector<std::string>{dirLink + ": There was a problem running grep."});

	// A line over 1023 bytes comes in pieces; only the first has the line number.
	std::vector<std::string> texts = result_texts(messages, longFile);
	std::string whole = "2:" + longLine + "\n";
	ASSERT_EQ(texts.size(), 4u);
	EXPECT_EQ(texts[0], whole.substr(0, 1023));
	EXPECT_EQ(texts[1], whole.substr(1023, 1023));
	EXPECT_EQ(texts[2], whole.substr(2046));
	EXPECT_EQ(texts[3], "3:needle again\n");
	// grep ends its last output line with a newline even when the file has none, so the expected
	// text has one that no-end.txt lacks.
	EXPECT_EQ(result_texts(messages, noEndFile),
	          std::vector<std::string>{"1:needle without a line end\n"});
}

TEST(GrepperTest, NothingToSearchPostsOnlyTheEnd)
{
	TempTree tree;
	tree.MakeDir("files/empty");
	tree.WriteFile("files/gone.txt", "needle\n");
	struct Case {
		const char* what;
		bool selection;
	};
	for (Case row : {Case{"an empty folder", false}, Case{"a deleted selection", true}}) {
		SCOPED_TRACE(row.what);
		Model model;
		if (row.selection) {
			set_selection_target(&model, {tree.Path("files/gone.txt")});
			// Deleted after it became the target, so the model still names the file when the
			// search starts and finds it gone.
			ASSERT_EQ(unlink(tree.Path("files/gone.txt").c_str()), 0);
		} else
			set_folder_target(&model, tree.Path("files/empty"));
		std::vector<BMessage> messages = run_search(&model, "needle");
		EXPECT_EQ(codes(messages), std::vector<uint32>{MSG_SEARCH_FINISHED});
		EXPECT_EQ(search_folders_in(tree.TempDir()), std::vector<std::string>());
	}
}

// The shell path names nothing that exists, so the command fails before grep is reached. The
// failure of a.txt must not end the run: b.txt still gets its name and an error of its own.
TEST(GrepperTest, AShellThatCannotRunIsAnErrorForEachFile)
{
	TempTree tree;
	tree.WriteFile("files/a.txt", "needle\n");
	tree.WriteFile("files/b.txt", "needle\n");
	Model model;
	set_selection_target(&model, {tree.Path("files/a.txt"), tree.Path("files/b.txt")});

	set_shell_path_for_testing(tree.Path("no-shell-here").c_str());
	std::vector<BMessage> messages = run_search(&model, "needle");
	set_shell_path_for_testing(nullptr);

	EXPECT_EQ(codes(messages),
	          (std::vector<uint32>{MSG_REPORT_FILE_NAME, MSG_REPORT_ERROR, MSG_REPORT_FILE_NAME,
	                               MSG_REPORT_ERROR, MSG_SEARCH_FINISHED}));
	EXPECT_EQ(error_texts(messages),
	          (std::vector<std::string>{
	              tree.Path("files/a.txt") + ": There was a problem running grep.",
	              tree.Path("files/b.txt") + ": There was a problem running grep."}));
}

// Each error row carries, as its "diagnostic", the first line that the file's command wrote
// on standard error (the shell's, the decoder's or grep's), or why it could not start at all.
TEST(GrepperTest, AFailedFileSaysWhatItsCommandSaid)
{
	TempTree tree;
	tree.WriteFile("files/a.txt", "mutex_lock\n");
	tree.WriteFile("files/b.txt", "mutex_trylock\n");
	const std::string missingGrep = tree.Path("no-grep-here");
	const std::string missingShell = tree.Path("no-shell-here");
	// grep's path fills the diagnostic's 300 bytes with "é" as its last character, whole, or
	// cut in two by one byte more; the rest of what the decoder said is cut away.
	const std::string decoderSays = "rummixfinder-decode: ";
	const std::string folder = tree.Path("") + "/";
	// The leading text has 21 bytes and the accent 2 in UTF-8. With a folder of 30 bytes, 300 - 21
	// - 30 - 2 gives 247 letters, and 21 + 30 + 247 + 2 is exactly 300, so the accent just fits.
	const std::string accentEnds =
	    folder + std::string(300 - decoderSays.size() - folder.size() - 2, 'g') + "\xC3\xA9";
	// One letter more makes 301 bytes, so the limit falls between the two bytes of the accent. The
	// expected text drops both and has 299, as half a character would not be valid UTF-8.
	const std::string accentCut =
	    folder + std::string(300 - decoderSays.size() - folder.size() - 1, 'g') + "\xC3\xA9";
	const struct {
		const char* what;
		const char* text;
		// False lets the shell read the text as part of its command line: the parenthesis in the
		// first row breaks the parse, and the text of the third row reaches grep as an option.
		bool escape;
		const char* grep;
		const char* shell;
		const char* tmpdir;
		std::string diagnostic;
		// Only the diagnostic's start is known.
		bool prefix;
	} cases[] = {
	    {"a raw text the shell cannot parse", "-E mutex_(try)?lock", false, nullptr, nullptr,
	     nullptr, "sh: 1: Syntax error: \"(\" unexpected", false},
	    {"grep missing", "mutex", true, missingGrep.c_str(), nullptr, nullptr,
	     "rummixfinder-decode: " + missingGrep + ": No such file or directory", false},
	    {"grep refusing an option", "--no-such-option", false, nullptr, nullptr, nullptr,
	     "/bin/grep: unrecognized option '--no-such-option'", false},
	    {"a long diagnostic ending in a whole character", "mutex", true, accentEnds.c_str(),
	     nullptr, nullptr, decoderSays + accentEnds, false},
	    {"a long diagnostic cutting a character", "mutex", true, accentCut.c_str(), nullptr,
	     nullptr, decoderSays + accentCut.substr(0, accentCut.size() - 2), false},
	    {"the shell missing", "mutex", true, nullptr, missingShell.c_str(), nullptr,
	     missingShell + ": No such file or directory", false},
	    {"no temporary folder", "mutex", true, nullptr, nullptr, "/no-such-folder",
	     "cannot make a temporary folder in /no-such-folder: ", true},
	};
	for (const auto& row : cases) {
		SCOPED_TRACE(row.what);
		Model model;
		model.fEscapeText = row.escape;
		set_selection_target(&model, {tree.Path("files/a.txt"), tree.Path("files/b.txt")});
		set_grep_path_for_testing(row.grep);
		set_shell_path_for_testing(row.shell);
		if (row.tmpdir != nullptr)
			setenv("TMPDIR", row.tmpdir, 1);
		std::vector<BMessage> messages = run_search(&model, row.text);
		// The settings are put back right after the search, so the next row starts from the usual
		// ones and an ASSERT that leaves the test early cannot leave them changed.
		setenv("TMPDIR", tree.TempDir().c_str(), 1);
		set_grep_path_for_testing(nullptr);
		set_shell_path_for_testing(nullptr);

		// The rows are as ever; the diagnostic comes beside them.
		EXPECT_EQ(error_texts(messages),
		          (std::vector<std::string>{
		              tree.Path("files/a.txt") + ": There was a problem running grep.",
		              tree.Path("files/b.txt") + ": There was a problem running grep."}));
		int errors = 0;
		for (const BMessage& message : messages) {
			if (message.what != MSG_REPORT_ERROR)
				continue;
			errors++;
			const char* diagnostic = nullptr;
			ASSERT_EQ(message.FindString("diagnostic", &diagnostic), B_OK);
			// Searching backwards from position 0 can match at the start alone, so 0 means that
			// the diagnostic begins with the expected text; a miss gives npos.
			if (row.prefix)
				EXPECT_EQ(std::string(diagnostic).rfind(row.diagnostic, 0), 0u) << diagnostic;
			else
				EXPECT_EQ(diagnostic, row.diagnostic);
		}
		// The loop checks nothing when no error arrives, so the count is needed as well.
		EXPECT_EQ(errors, 2);
	}

	// A file that grep searches gets no error, whatever grep says on the way (a warning).
	Model model;
	// The shell strips the single quotes and grep receives mutex\_lock, in which the escaped
	// underscore stands for itself. The line in a.txt matches, so a warning on standard error must
	// not turn the file into a failed one.
	model.fEscapeText = false;
	set_selection_target(&model, {tree.Path("files/a.txt")});
	std::vector<BMessage> messages = run_search(&model, "'mutex\\_lock'");
	EXPECT_EQ(error_texts(messages), std::vector<std::string>());
	EXPECT_EQ(result_texts(messages, tree.Path("files/a.txt")),
	          std::vector<std::string>{"1:mutex_lock\n"});
}

TEST(GrepperTest, NoTemporaryFolderIsAnErrorForEachFile)
{
	TempTree tree;
	tree.WriteFile("files/a.txt", "needle\n");
	Model model;
	set_selection_target(&model, {tree.Path("files/a.txt")});
	// A temp folder in which no folder can be made.
	setenv("TMPDIR", tree.Path("no-such-folder").c_str(), 1);
	std::vector<BMessage> messages = run_search(&model, "needle");
	EXPECT_EQ(codes(messages),
	          (std::vector<uint32>{MSG_REPORT_FILE_NAME, MSG_REPORT_ERROR, MSG_SEARCH_FINISHED}));
}

TEST(GrepperTest, ATempFolderWithShellCharactersIsQuoted)
{
	TempTree tree;
	tree.WriteFile("files/a.txt", "needle\n");
	// Put unescaped between double quotes in a command, this name would end the quoted word early,
	// have $HOME and `id` expanded, and let its final backslash take the character that follows.
	const std::string temp = tree.Path("tmp \"$HOME\" `id` \\");
	ASSERT_EQ(mkdir(temp.c_str(), 0700), 0);
	setenv("TMPDIR", temp.c_str(), 1);
	Model model;
	set_selection_target(&model, {tree.Path("files/a.txt")});
	std::vector<BMessage> messages = run_search(&model, "needle");
	EXPECT_EQ(result_texts(messages, tree.Path("files/a.txt")),
	          std::vector<std::string>{"1:needle\n"});
	EXPECT_EQ(search_folders_in(temp), std::vector<std::string>());
}

// One spawn is made to fail, so no worker runs and not even the file's name is posted. The end
// must come all the same, or whoever waits for the search would wait for ever.
TEST(GrepperTest, AThreadThatCannotStartEndsTheRunAtOnce)
{
	TempTree tree;
	tree.WriteFile("files/a.txt", "needle\n");
	Model model;
	set_selection_target(&model, {tree.Path("files/a.txt")});
	RecordingLooper* looper = new RecordingLooper();
	looper->Run();
	model.fTarget = looper;
	{
		Grepper grepper("needle", &model);
		set_spawn_thread_failures_for_testing(1);
		grepper.Start();
		EXPECT_TRUE(wait_for_end(looper));
		// Cancel has to return although there is no thread to wait for. The block then closes
		// before the looper stops, so the Grepper is destroyed while its target still exists.
		grepper.Cancel();
	}
	EXPECT_EQ(codes(looper->Received().Messages()), std::vector<uint32>{MSG_SEARCH_FINISHED});
	looper->Stop();
}

// Waits until the folder below the runtime folder holds `count` temporary files.
bool wait_for_temporary_files(const TempTree& tree, size_t count)
{
	return wait_until([&] { return search_temporary_files(tree.TempDir()).size() >= count; },
	                  kSearchTimeout);
}

TEST(GrepperTest, PipesMetInAFolderAreSkippedAndASelectedOneIsSearched)
{
	TempTree tree;
	tree.WriteFile("files/a.txt", "needle\n");
	HeldPipe held;
	ASSERT_TRUE(held.Make(tree.Path("files/pipe"))) << held.Error();
	// Gives the walk a second way to the pipe: as a link when links are not followed, as the pipe
	// itself when they are. Neither may lead to a read, so both runs expect a.txt alone.
	tree.MakeLink("files/pipe-link", "pipe");

	// In a folder: a run that reached the pipe would wait for ever.
	for (bool followLinks : {false, true}) {
		SCOPED_TRACE(followLinks ? "links followed" : "links not followed");
		Model model;
		model.fTextOnly = false;
		model.fRecurseLinks = followLinks;
		set_folder_target(&model, tree.Path("files"));
		std::vector<BMessage> messages = run_search(&model, "needle");
		EXPECT_EQ(searched_files(messages), std::vector<std::string>{tree.Path("files/a.txt")});
		EXPECT_EQ(codes(messages).back(), MSG_SEARCH_FINISHED);
	}

	// Selected by itself, the pipe is searched, by a worker thread named and ranked as such.
	Model model;
	model.fTextOnly = false;
	const std::string pipe = tree.Path("files/pipe");
	set_selection_target(&model, {pipe});
	RecordingLooper* looper = new RecordingLooper();
	looper->Run();
	model.fTarget = looper;
	{
		Grepper grepper("needle", &model);
		EXPECT_EQ(grepper.Thread(), -1);
		grepper.Start();
		// Once the name has arrived the worker is held on the pipe, so its thread is alive for
		// get_thread_info. Releasing the pipe earlier could let the thread end before the query.
		ASSERT_TRUE(wait_for_file(looper, pipe));
		thread_info info;
		ASSERT_EQ(get_thread_info(grepper.Thread(), &info), B_OK);
		EXPECT_STREQ(info.name, "GrepperThread");
		EXPECT_EQ(info.priority, B_NORMAL_PRIORITY);
		ASSERT_TRUE(held.Release("needle in a pipe\n")) << held.Error();
		ASSERT_TRUE(wait_for_end(looper));
		EXPECT_EQ(result_texts(looper->Received().Messages(), pipe),
		          std::vector<std::string>{"1:needle in a pipe\n"});
	}
	looper->Stop();
}

// Both pipes are held until the temporary files have been compared, so the two searches are
// certain to overlap. Each has its own model, looper and pipe; the folder of TMPDIR is shared.
TEST(GrepperTest, TwoSearchesAtOnceUseTwoTemporaryFiles)
{
	TempTree tree;
	const std::string fifos[] = {tree.Path("files/one"), tree.Path("files/two")};
	HeldPipe pipes[2];
	RecordingLooper* loopers[2];
	Model models[2];
	for (int i = 0; i < 2; i++) {
		ASSERT_TRUE(pipes[i].Make(fifos[i])) << pipes[i].Error();
		loopers[i] = new RecordingLooper();
		loopers[i]->Run();
		models[i].fTextOnly = false;
		models[i].fTarget = loopers[i];
		set_selection_target(&models[i], {fifos[i]});
	}
	{
		Grepper first("needle", &models[0]);
		Grepper second("needle", &models[1]);
		first.Start();
		second.Start();
		ASSERT_TRUE(wait_for_temporary_files(tree, 2));
		// Each file is named after its worker's thread id, which keeps the two apart. The names
		// are sorted as text, since the order of the ids is not known: Rummixfinder1000 stands
		// before Rummixfinder999.
		std::vector<std::string> expected = {"Rummixfinder" + std::to_string(first.Thread()),
		                                     "Rummixfinder" + std::to_string(second.Thread())};
		std::sort(expected.begin(), expected.end());
		EXPECT_NE(first.Thread(), second.Thread());
		EXPECT_EQ(search_temporary_files(tree.TempDir()), expected);

		ASSERT_TRUE(pipes[0].Release("needle one\n")) << pipes[0].Error();
		ASSERT_TRUE(pipes[1].Release("needle two\n")) << pipes[1].Error();
		ASSERT_TRUE(wait_for_end(loopers[0]));
		ASSERT_TRUE(wait_for_end(loopers[1]));
	}
	// Neither saw the other's output.
	EXPECT_EQ(result_texts(loopers[0]->Received().Messages(), fifos[0]),
	          std::vector<std::string>{"1:needle one\n"});
	EXPECT_EQ(result_texts(loopers[1]->Received().Messages(), fifos[1]),
	          std::vector<std::string>{"1:needle two\n"});
	EXPECT_EQ(search_folders_in(tree.TempDir()), std::vector<std::string>());
	for (RecordingLooper* looper : loopers)
		looper->Stop();
}

} // namespace
