// Several greps in flight: a run K files wide posts exactly the reports of a run one file wide,
// in the same order; at most K greps run at once, and those that end before the file in hand
// make room for the next files; Cancel anywhere in it leaves a prefix of the serial reports and
// no process behind.

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <mutex>
#include <sched.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "model/MessageCodes.h"
#include "model/Model.h"
#include "platform/kernel/ProcessLauncher.h"
#include "platform/storage/EntryRef.h"
#include "platform/textencoding/UTF8.h"
#include "search/Grepper.h"
#include "search/SearchPaths.h"
#include "search/SearchWidth.h"
#include "tests/search/ProcessMark.h"
#include "tests/search/SearchTestSupport.h"
#include "tests/support/HeldPipe.h"

namespace {

// Sets the search width for the scope, and the one before again at its end.
class ScopedWidth {
public:
	explicit ScopedWidth(int32 width) : fBefore(set_search_width_for_testing(width)) {}
	~ScopedWidth() { set_search_width_for_testing(fBefore); }

private:
	int32 fBefore;
};

// Everything a report carries, as text, so that two runs compare message by message.
std::string describe(const BMessage& message)
{
	std::string text = std::to_string(message.what);
	const char* value = nullptr;
	if (message.FindString("filename", &value) == B_OK)
		text += " filename=" + std::string(value);
	if (message.FindString("error", &value) == B_OK)
		text += " error=" + std::string(value);
	entry_ref ref;
	if (message.FindRef("ref", &ref) == B_OK) {
		text += " ref=" + std::to_string(ref.device) + ":" + std::to_string(ref.directory) + ":" +
		        (ref.name != nullptr ? ref.name : "");
	}
	for (int32 i = 0; message.FindString("text", i, &value) == B_OK; i++)
		text += " text=" + std::string(value);
	return text;
}

std::vector<std::string> describe_all(const std::vector<BMessage>& messages)
{
	std::vector<std::string> described;
	for (const BMessage& message : messages)
		described.push_back(describe(message));
	return described;
}

// A tree with what can go wrong or look odd, among enough ordinary files that many greps run at
// once; it holds the text "needle" and the Japanese text in three encodings.
void make_hostile_tree(const TempTree& tree)
{
	const char* names[] = {
	    "say \"hi\".txt",   "cost $HOME.txt", "run `id`.txt",      "back\\slash.txt", "-n",
	    "two  spaces .txt", "new\nline.txt",  "latin\xe9\xff.txt", "\"$`\\ -x",
	};
	for (const char* name : names)
		tree.WriteFile(std::string("files/") + name, "a needle here\nnone\nneedle again\n");
	tree.WriteFile("files/empty.txt", "");
	tree.WriteFile("files/binary.bin", std::string("needle\0\x01\x02 binary", 17));
	std::string longLine(2500, 'y');
	longLine.replace(1500, 6, "needle");
	tree.WriteFile("files/long.txt", "first\n" + longLine + "\nlast needle\n");
	tree.MakeLink("files/dangling", "no-such-file");
	tree.MakeDir("files/folder");
	tree.MakeLink("files/link-to-folder", "folder");
	tree.WriteFile("files/folder/inside.txt", "needle inside\n");
	const char* encodings[] = {"CP932", "EUC-JP", "ISO-2022-JP"};
	for (const char* encoding : encodings) {
		tree.WriteFile(std::string("files/japanese-") + encoding + ".txt",
		               encode("東京都日本橋三丁目 needle", encoding) + "\n" +
		                   encode("テキスト", encoding) + "\n");
	}
	if (geteuid() != 0) {
		tree.WriteFile("files/unreadable.txt", "needle\n");
		chmod(tree.Path("files/unreadable.txt").c_str(), 0);
	}
	for (int i = 0; i < 40; i++) {
		tree.WriteFile("files/many/f" + std::to_string(i) + ".txt",
		               i % 3 == 0 ? "needle " + std::to_string(i) + "\n" : "nothing\n");
	}
}

struct StreamCase {
	const char* what;
	const char* text;
	bool escapeText;
	bool textOnly;
	uint32 encoding;
	bool grepMissing;
};

const StreamCase kStreamCases[] = {
    {"every file, UTF-8", "needle", true, false, 0, false},
    {"text files only", "needle", true, true, 0, false},
    {"a raw search text", "-e needle -e again", false, false, 0, false},
    {"Shift-JIS", "日本橋", true, false, B_SJIS_CONVERSION, false},
    {"EUC-JP", "日本橋", true, false, B_EUC_CONVERSION, false},
    {"JIS", "日本橋", true, false, B_JIS_CONVERSION, false},
    {"grep missing", "needle", true, false, 0, true},
};

TEST(GrepperWidthTest, AWideRunPostsExactlyTheReportsOfASerialRun)
{
	TempTree tree;
	tree.MakeDir("files/many");
	make_hostile_tree(tree);
	for (const StreamCase& row : kStreamCases) {
		SCOPED_TRACE(row.what);
		Model model;
		model.fEscapeText = row.escapeText;
		model.fTextOnly = row.textOnly;
		model.fEncoding = row.encoding;
		model.fRecurseDirs = true;
		set_folder_target(&model, tree.Path("files"));
		if (row.grepMissing)
			set_grep_path_for_testing(tree.Path("no-grep-here").c_str());

		std::vector<std::string> serial;
		{
			ScopedWidth width(1);
			serial = describe_all(run_search(&model, row.text));
		}
		ASSERT_GT(serial.size(), 50u);
		for (int32 k : {2, 5, kMaxSearchWidth}) {
			SCOPED_TRACE("width " + std::to_string(k));
			ScopedWidth width(k);
			std::vector<std::string> wide = describe_all(run_search(&model, row.text));
			ASSERT_EQ(wide.size(), serial.size());
			for (size_t i = 0; i < serial.size(); i++)
				EXPECT_EQ(wide[i], serial[i]) << "message " << i;
		}
		set_grep_path_for_testing(nullptr);
		EXPECT_EQ(search_folders_in(tree.TempDir()), std::vector<std::string>());
	}
}

// A looper that cancels the search from its own thread, as the window does, once a number of
// reports have arrived.
class CancellingLooper : public RecordingLooper {
public:
	CancellingLooper(size_t cancelAfter) : fCancelAfter(cancelAfter) {}

	void SetGrepper(Grepper* grepper) { fGrepper = grepper; }

	void MessageReceived(BMessage* message) override
	{
		RecordingLooper::MessageReceived(message);
		if (++fReceived == fCancelAfter && fGrepper != nullptr)
			fGrepper->Cancel();
	}

private:
	size_t fCancelAfter;
	size_t fReceived = 0;
	Grepper* fGrepper = nullptr;
};

TEST(GrepperWidthTest, CancelAnywhereLeavesAPrefixOfTheSerialReportsAndNoProcess)
{
	TempTree tree;
	tree.MakeDir("files/many");
	make_hostile_tree(tree);
	tree.MakeDir("files/more");
	for (int i = 0; i < 150; i++) {
		tree.WriteFile("files/more/g" + std::to_string(i) + ".txt",
		               i % 2 == 0 ? "needle\n" : "no\n");
	}
	Model model;
	model.fTextOnly = false;
	set_folder_target(&model, tree.Path("files"));
	std::vector<std::string> serial;
	{
		ScopedWidth width(1);
		serial = describe_all(run_search(&model, "needle"));
	}
	ASSERT_GT(serial.size(), 200u);
	serial.pop_back(); // MSG_SEARCH_FINISHED

	ScopedWidth width(8);
	for (size_t cancelAfter :
	     {size_t(0), size_t(1), size_t(2), size_t(5), size_t(40), size_t(150)}) {
		SCOPED_TRACE("cancelled after " + std::to_string(cancelAfter) + " reports");
		ProcessMark mark;
		CancellingLooper* looper = new CancellingLooper(cancelAfter);
		looper->Run();
		model.fTarget = looper;
		{
			Grepper grepper("needle", &model);
			looper->Lock();
			looper->SetGrepper(&grepper);
			looper->Unlock();
			grepper.Start();
			if (cancelAfter == 0)
				grepper.Cancel();
			ASSERT_TRUE(wait_for_end(looper));
			// Cancel has returned in the looper's thread, or the grepper's end waits for it.
			grepper.Cancel();
		}
		std::vector<std::string> received = describe_all(looper->Received().Messages());
		ASSERT_FALSE(received.empty());
		EXPECT_EQ(received.back(), std::to_string(MSG_SEARCH_FINISHED));
		received.pop_back();
		ASSERT_LE(received.size(), serial.size());
		for (size_t i = 0; i < received.size(); i++)
			EXPECT_EQ(received[i], serial[i]) << "message " << i;
		if (cancelAfter > 0) {
			EXPECT_LT(received.size(), serial.size()) << "the cancel did not stop the run";
		}
		EXPECT_TRUE(mark.WaitUntilNoneLeft())
		    << "left running: " << ::testing::PrintToString(mark.Processes());
		EXPECT_EQ(search_folders_in(tree.TempDir()), std::vector<std::string>());
		looper->Stop();
		model.fTarget = nullptr;
	}
}

TEST(GrepperWidthTest, AtMostKGrepsRunAndCancelEndsEveryGrepInFlight)
{
	TempTree tree;
	ProcessMark mark;
	std::vector<std::string> targets;
	HeldPipe pipes[3];
	for (int i = 0; i < 3; i++) {
		targets.push_back(tree.Path("files/pipe" + std::to_string(i)));
		ASSERT_TRUE(pipes[i].Make(targets.back())) << pipes[i].Error();
	}
	tree.WriteFile("files/after.txt", "needle\n");
	targets.push_back(tree.Path("files/after.txt"));

	ScopedWidth width(3);
	Model model;
	model.fTextOnly = false;
	set_selection_target(&model, targets);
	RecordingLooper* looper = new RecordingLooper();
	looper->Run();
	model.fTarget = looper;
	{
		Grepper grepper("needle", &model);
		grepper.Start();
		// Three greps wait on their pipes, each with a temporary file of its own; the fourth
		// file is not started while they all run.
		ASSERT_TRUE(wait_until([&] { return search_temporary_files(tree.TempDir()).size() == 3; }));
		const std::string name = "Rummixfinder" + std::to_string(grepper.Thread());
		EXPECT_EQ(search_temporary_files(tree.TempDir()), std::vector<std::string>(3, name));
		ASSERT_TRUE(wait_for_file(looper, targets[0]));
		EXPECT_EQ(searched_files(looper->Received().Messages()),
		          std::vector<std::string>{targets[0]});
		EXPECT_EQ(search_temporary_files(tree.TempDir()).size(), 3u);

		grepper.Cancel();
		ASSERT_TRUE(wait_for_end(looper));
		EXPECT_EQ(codes(looper->Received().Messages()),
		          (std::vector<uint32>{MSG_REPORT_FILE_NAME, MSG_SEARCH_FINISHED}));
	}
	EXPECT_TRUE(mark.WaitUntilNoneLeft())
	    << "left running: " << ::testing::PrintToString(mark.Processes());
	EXPECT_EQ(search_folders_in(tree.TempDir()), std::vector<std::string>());
	looper->Stop();
}

TEST(GrepperWidthTest, GrepsThatEndBeforeTheFileInHandMakeRoomForTheNextFiles)
{
	// Two greps wide, with the first file a pipe whose grep waits for its writer: every file
	// after it is searched meanwhile, and reported after it, in walk order, once it ends.
	if (!ProcessLauncher::GivesEndDescriptors())
		GTEST_SKIP() << "without end descriptors the worker waits for the file in hand alone";
	TempTree tree;
	HeldPipe held;
	ASSERT_TRUE(held.Make(tree.Path("files/0-pipe"))) << held.Error();
	std::vector<std::string> targets{held.Path()};
	for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt"}) {
		tree.WriteFile(std::string("files/") + name, std::string("needle in ") + name + "\n");
		targets.push_back(tree.Path(std::string("files/") + name));
	}
	ScopedWidth width(2);
	Model model;
	model.fTextOnly = false;
	set_selection_target(&model, targets);
	RecordingLooper* looper = new RecordingLooper();
	looper->Run();
	model.fTarget = looper;
	{
		Grepper grepper("needle", &model);
		grepper.Start();
		ASSERT_TRUE(held.WaitReached()) << held.Error();
		// Each file's grep has written its temporary file while the pipe's still waits.
		EXPECT_TRUE(wait_until([&] {
			return search_temporary_files(tree.TempDir()).size() == targets.size();
		})) << search_temporary_files(tree.TempDir()).size()
		    << " of " << targets.size();
		EXPECT_EQ(searched_files(looper->Received().Messages()),
		          std::vector<std::string>{targets[0]});
		ASSERT_TRUE(held.Release("needle in the pipe\n")) << held.Error();
		ASSERT_TRUE(wait_for_end(looper));
	}
	std::vector<BMessage> messages = looper->Received().Messages();
	EXPECT_EQ(searched_files(messages), targets);
	EXPECT_EQ(result_texts(messages, targets[0]),
	          std::vector<std::string>{"1:needle in the pipe\n"});
	EXPECT_EQ(result_texts(messages, targets[4]), std::vector<std::string>{"1:needle in d.txt\n"});
	looper->Stop();
}

TEST(GrepperWidthTest, NoMoreGrepsThanFilesAreStarted)
{
	TempTree tree;
	HeldPipe held;
	ASSERT_TRUE(held.Make(tree.Path("files/pipe"))) << held.Error();
	const std::string& pipe = held.Path();
	ScopedWidth width(kMaxSearchWidth);
	Model model;
	model.fTextOnly = false;
	set_selection_target(&model, {pipe});
	RecordingLooper* looper = new RecordingLooper();
	looper->Run();
	model.fTarget = looper;
	{
		Grepper grepper("needle", &model);
		grepper.Start();
		ASSERT_TRUE(wait_until([&] { return search_temporary_files(tree.TempDir()).size() == 1; }));
		// One run folder in the holding folder (beside its owner's mark), and one slot folder
		// in it.
		std::string holder = temporary_holder();
		std::vector<std::string> runs;
		for (const std::string& name : entries_in(holder)) {
			if (name != "locked-by-owner")
				runs.push_back(name);
		}
		ASSERT_EQ(runs.size(), 1u);
		EXPECT_EQ(entries_in(holder + "/" + runs[0]).size(), 1u);
		grepper.Cancel();
	}
	looper->Stop();
}

TEST(GrepperWidthTest, NoCommandGetsADescriptorOfAnotherSlot)
{
	// Many commands started at once from several threads: each grep holds its standard input,
	// output and error, and nothing else of ours (another slot's output or diagnostics file,
	// the text it reads, a pipe of the program).
	TempTree tree;
	std::vector<std::string> targets;
	for (int i = 0; i < 120; i++) {
		targets.push_back(tree.Path("files/f" + std::to_string(i) + ".txt"));
		tree.WriteFile("files/f" + std::to_string(i) + ".txt", "needle\n");
	}
	tree.WriteFile("grep", "#!/bin/sh\nexec /bin/ls /proc/self/fd\n");
	ASSERT_EQ(chmod(tree.Path("grep").c_str(), 0755), 0);
	set_grep_path_for_testing(tree.Path("grep").c_str());
	ScopedWidth width(kMaxSearchWidth);
	Model model;
	model.fTextOnly = false;
	set_selection_target(&model, targets);
	std::vector<BMessage> messages = run_search(&model, "needle");
	set_grep_path_for_testing(nullptr);

	EXPECT_EQ(error_texts(messages), std::vector<std::string>());
	for (const std::string& target : targets) {
		SCOPED_TRACE(target);
		// ls's own reading of the folder is the 3.
		EXPECT_EQ(result_texts(messages, target),
		          (std::vector<std::string>{"0\n", "1\n", "2\n", "3\n"}));
	}
}

TEST(GrepperWidthTest, ARunKeepsTheRequestItWasMadeWithWhateverTheModelBecomes)
{
	TempTree tree;
	HeldPipe held;
	ASSERT_TRUE(held.Make(tree.Path("files/pipe"))) << held.Error();
	const std::string& pipe = held.Path();
	tree.WriteFile("files/a.txt", "Needle in a\n");
	tree.WriteFile("files/b.txt", "needle in b\n");
	Model model;
	model.fTextOnly = false;
	set_selection_target(&model, {pipe, tree.Path("files/a.txt"), tree.Path("files/b.txt")});
	RecordingLooper* looper = new RecordingLooper();
	looper->Run();
	model.fTarget = looper;
	{
		Grepper grepper("needle", &model);
		grepper.Start();
		ASSERT_TRUE(wait_for_file(looper, pipe));
		// Everything the run reads changes under it, and the Model's messages are emptied.
		set_selection_target(&model, {tree.Path("files/b.txt")});
		model.fCaseSensitive = true;
		model.fEscapeText = false;
		model.fEncoding = B_JIS_CONVERSION;
		model.fTarget = nullptr;
		ASSERT_TRUE(held.Release("NEEDLE in the pipe\n")) << held.Error();
		ASSERT_TRUE(wait_for_end(looper));
	}
	std::vector<BMessage> messages = looper->Received().Messages();
	EXPECT_EQ(searched_files(messages),
	          (std::vector<std::string>{pipe, tree.Path("files/a.txt"), tree.Path("files/b.txt")}));
	EXPECT_EQ(result_texts(messages, pipe), std::vector<std::string>{"1:NEEDLE in the pipe\n"});
	EXPECT_EQ(result_texts(messages, tree.Path("files/a.txt")),
	          std::vector<std::string>{"1:Needle in a\n"});
	looper->Stop();
}

TEST(GrepperWidthTest, TheWidthIsTheProcessorsWeMayRunOnAtMostSixteen)
{
	ScopedWidth automatic(0);
	cpu_set_t all;
	ASSERT_EQ(sched_getaffinity(0, sizeof(all), &all), 0);
	int count = CPU_COUNT(&all);
	EXPECT_EQ(search_width(), std::min(count, 16));

	// Only one processor for this thread, as taskset gives a program.
	cpu_set_t one;
	CPU_ZERO(&one);
	for (int cpu = 0; cpu < CPU_SETSIZE; cpu++) {
		if (CPU_ISSET(cpu, &all)) {
			CPU_SET(cpu, &one);
			break;
		}
	}
	ASSERT_EQ(sched_setaffinity(0, sizeof(one), &one), 0);
	EXPECT_EQ(search_width(), 1);
	ASSERT_EQ(sched_setaffinity(0, sizeof(all), &all), 0);

	struct SeamCase {
		int32 set;
		int32 expected;
	};
	for (SeamCase row : {SeamCase{1, 1}, SeamCase{7, 7}, SeamCase{40, 16}, SeamCase{-3, 0}}) {
		SCOPED_TRACE(row.set);
		ScopedWidth width(row.set);
		EXPECT_EQ(search_width(), row.expected > 0 ? row.expected : std::min(count, 16));
	}
}

} // namespace
