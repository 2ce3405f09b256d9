// Ending a search: Cancel and the destruction of a running worker end the grep in hand, even one
// that would never end by itself, and leave no shell or grep behind; other children of the
// program are left alone.

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "model/MessageCodes.h"
#include "model/Model.h"
#include "search/Grepper.h"
#include "tests/search/ProcessMark.h"
#include "tests/search/SearchTestSupport.h"
#include "tests/support/HeldPipe.h"

extern char** environ;

namespace {

// How long Cancel may take before the test gives up on it. Generous: the machine may be busy.
constexpr std::chrono::seconds kCancelBound(60);

// Runs `operation` in a thread of its own and waits a bounded time for it. A hung operation
// cannot be undone, so the test program then ends at once rather than hang the suite.
void run_bounded(const char* what, const std::function<void()>& operation)
{
	std::atomic<bool> done{false};
	std::thread runner([&] {
		operation();
		done = true;
	});
	if (!wait_until([&] { return done.load(); }, kCancelBound)) {
		ADD_FAILURE() << what << " did not return within " << kCancelBound.count() << " s";
		fprintf(stderr, "%s hangs; ending the test program\n", what);
		_exit(1);
	}
	runner.join();
}

// A program the search program launched (an editor, a file manager): a child of ours in our own
// process group, which no search may touch.
pid_t start_bystander()
{
	char name[] = "sleep";
	char seconds[] = "600";
	char* argv[] = {name, seconds, nullptr};
	pid_t pid = -1;
	EXPECT_EQ(posix_spawn(&pid, "/bin/sleep", nullptr, nullptr, argv, environ), 0);
	return pid;
}

bool is_running(pid_t pid)
{
	int status;
	return waitpid(pid, &status, WNOHANG) == 0;
}

void end_bystander(pid_t pid)
{
	kill(pid, SIGKILL);
	int status;
	waitpid(pid, &status, 0);
}

// Appends text to a file as fast as it can, up to a bound, until told to stop: a file that
// grows while grep reads it.
class GrowingFile {
public:
	explicit GrowingFile(const std::string& path) : fPath(path)
	{
		fFd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
		EXPECT_GE(fFd, 0);
		fWriter = std::thread([this] { Write(); });
	}
	~GrowingFile()
	{
		fStop = true;
		fWriter.join();
		close(fFd);
	}

private:
	void Write()
	{
		std::string chunk;
		while (chunk.size() < 64 * 1024)
			chunk += "a line of a file that grows while it is searched\n";
		constexpr size_t kBound = size_t(256) << 20;
		for (size_t written = 0; !fStop && written < kBound; written += chunk.size()) {
			if (write(fFd, chunk.data(), chunk.size()) != ssize_t(chunk.size()))
				return;
		}
	}

	std::string fPath;
	int fFd = -1;
	std::atomic<bool> fStop{false};
	std::thread fWriter;
};

enum class Held {
	Fifo,
	DevZero,
	Growing,
};

struct HeldCase {
	const char* what;
	Held held;
	// Whether grep surely still runs when Cancel comes: a growing file may be read to its
	// current end first, and its search then simply goes on.
	bool surelyInHand;
};

const HeldCase kHeldCases[] = {
    {"a selected FIFO without a writer", Held::Fifo, true},
    {"/dev/zero", Held::DevZero, true},
    {"a file growing while it is searched", Held::Growing, false},
};

TEST(GrepperCancelTest, CancelEndsTheGrepInHandAndLeavesNoProcess)
{
	for (const HeldCase& row : kHeldCases) {
		SCOPED_TRACE(row.what);
		TempTree tree;
		ProcessMark mark;
		pid_t bystander = start_bystander();

		std::string held;
		std::unique_ptr<GrowingFile> growing;
		HeldPipe pipe;
		switch (row.held) {
		case Held::Fifo:
			held = tree.Path("files/pipe");
			ASSERT_TRUE(pipe.Make(held)) << pipe.Error();
			break;
		case Held::DevZero:
			held = "/dev/zero";
			break;
		case Held::Growing:
			held = tree.Path("files/growing.txt");
			growing = std::make_unique<GrowingFile>(held);
			break;
		}
		tree.WriteFile("files/next.txt", "needle\n");

		Model model;
		model.fTextOnly = false;
		set_selection_target(&model, {held, tree.Path("files/next.txt")});
		RecordingLooper* looper = new RecordingLooper();
		looper->Run();
		model.fTarget = looper;
		{
			Grepper grepper("needle", &model);
			grepper.Start();
			ASSERT_TRUE(wait_for_file(looper, held));
			if (row.surelyInHand) {
				// The command carries the mark (the shell runs the decoder in its own place).
				ASSERT_TRUE(wait_until([&] { return !mark.Processes().empty(); }));
			}
			run_bounded("Cancel", [&] { grepper.Cancel(); });
			growing.reset();

			ASSERT_TRUE(wait_for_end(looper));
			std::vector<BMessage> messages = looper->Received().Messages();
			if (row.surelyInHand) {
				// The file in hand gets no report, and the next one is never started.
				EXPECT_EQ(codes(messages),
				          (std::vector<uint32>{MSG_REPORT_FILE_NAME, MSG_SEARCH_FINISHED}));
			} else
				EXPECT_EQ(codes(messages).back(), MSG_SEARCH_FINISHED);
		}
		EXPECT_TRUE(mark.WaitUntilNoneLeft({bystander}))
		    << "left running: " << ::testing::PrintToString(mark.Processes());
		EXPECT_TRUE(is_running(bystander)) << "a program the search did not start was ended";
		EXPECT_EQ(search_folders_in(tree.TempDir()), std::vector<std::string>());
		end_bystander(bystander);
		looper->Stop();
	}
}

// Whether this process holds a descriptor open on the folder at `path` (a folder reader of the
// walk).
bool holds_folder_open(const std::string& path)
{
	DIR* fds = opendir("/proc/self/fd");
	if (fds == nullptr)
		return false;
	bool found = false;
	while (dirent* entry = readdir(fds)) {
		std::string link = std::string("/proc/self/fd/") + entry->d_name;
		char target[4096];
		ssize_t length = readlink(link.c_str(), target, sizeof(target) - 1);
		if (length > 0 && std::string(target, size_t(length)) == path)
			found = true;
	}
	closedir(fds);
	return found;
}

// A walk that goes on for a long time without finding a file to search: Cancel ends it between
// two entries, wherever it is.
TEST(GrepperCancelTest, CancelEndsAWalkThatFindsNothingToSearch)
{
	enum class Walk { Links, NonText };
	const struct {
		const char* what;
		Walk walk;
	} cases[] = {
	    // 25 levels of two links each to the next level: 2^25 paths to walk, none a file.
	    {"two links per level to the next, followed", Walk::Links},
	    // 200,000 files that "Text files only" leaves out, one type look-up each.
	    {"200,000 files that are not text", Walk::NonText},
	};
	for (const auto& row : cases) {
		SCOPED_TRACE(row.what);
		TempTree tree;
		Model model;
		std::string deep;
		if (row.walk == Walk::Links) {
			constexpr int kLevels = 25;
			for (int level = 0; level <= kLevels; level++)
				tree.MakeDir("L" + std::to_string(level));
			for (int level = 0; level < kLevels; level++) {
				const std::string next = tree.Path("L" + std::to_string(level + 1));
				tree.MakeLink("L" + std::to_string(level) + "/x", next);
				tree.MakeLink("L" + std::to_string(level) + "/y", next);
			}
			model.fRecurseLinks = true;
			set_folder_target(&model, tree.Path("L0"));
			deep = tree.Path("L" + std::to_string(kLevels - 1));
		} else {
			// Links to a few files are cheap to make (a file takes at most 65,000 of them); each
			// is an entry of its own to the walk.
			constexpr int kFiles = 200000;
			constexpr int kLinksPerFile = 50000;
			tree.MakeDir("top");
			tree.MakeDir("top/many");
			for (int i = 0; i < kFiles; i++) {
				const std::string proto = "proto" + std::to_string(i / kLinksPerFile);
				if (i % kLinksPerFile == 0) {
					tree.WriteFile(proto, std::string("\x7f"
					                                  "ELF\x02\x01\x01\0\0\0",
					                                  10));
					tree.SetMimeType(proto, "application/x-executable");
				}
				const std::string name = tree.Path("top/many/f" + std::to_string(i));
				ASSERT_EQ(link(tree.Path(proto).c_str(), name.c_str()), 0) << strerror(errno);
			}
			model.fTextOnly = true;
			set_folder_target(&model, tree.Path("top"));
			deep = tree.Path("top/many");
		}
		RecordingLooper* looper = new RecordingLooper();
		looper->Run();
		model.fTarget = looper;
		{
			Grepper grepper("needle", &model);
			grepper.Start();
			// The walk is under way once it reads the deep folder.
			ASSERT_TRUE(wait_until([&] { return holds_folder_open(deep); }));
			const auto asked = std::chrono::steady_clock::now();
			run_bounded("Cancel", [&] { grepper.Cancel(); });
			const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
			    std::chrono::steady_clock::now() - asked);
			printf("%s: Cancel returned after %lld ms\n", row.what, (long long)took.count());
			ASSERT_TRUE(wait_for_end(looper));
			EXPECT_EQ(codes(looper->Received().Messages()),
			          std::vector<uint32>{MSG_SEARCH_FINISHED});
		}
		EXPECT_EQ(search_folders_in(tree.TempDir()), std::vector<std::string>());
		looper->Stop();
	}
}

TEST(GrepperCancelTest, DestroyingARunningSearchEndsIt)
{
	TempTree tree;
	ProcessMark mark;
	HeldPipe pipe;
	ASSERT_TRUE(pipe.Make(tree.Path("files/held"))) << pipe.Error();
	const std::string& fifo = pipe.Path();
	Model model;
	model.fTextOnly = false;
	set_selection_target(&model, {fifo});
	RecordingLooper* looper = new RecordingLooper();
	looper->Run();
	model.fTarget = looper;

	auto grepper = std::make_unique<Grepper>("needle", &model);
	grepper->Start();
	ASSERT_TRUE(wait_for_file(looper, fifo));
	ASSERT_TRUE(wait_until([&] { return !mark.Processes().empty(); }));
	run_bounded("Destroying the Grepper", [&] { grepper.reset(); });

	ASSERT_TRUE(wait_for_end(looper));
	EXPECT_EQ(codes(looper->Received().Messages()),
	          (std::vector<uint32>{MSG_REPORT_FILE_NAME, MSG_SEARCH_FINISHED}));
	EXPECT_TRUE(mark.WaitUntilNoneLeft())
	    << "left running: " << ::testing::PrintToString(mark.Processes());
	EXPECT_EQ(search_folders_in(tree.TempDir()), std::vector<std::string>());
	looper->Stop();
}

TEST(GrepperCancelTest, WhatARawTextPutsInTheBackgroundEndsWithItsFile)
{
	TempTree tree;
	ProcessMark mark;
	tree.WriteFile("files/a.txt", "needle\n");
	tree.WriteFile("files/b.txt", "needle\n");
	Model model;
	model.fEscapeText = false;
	model.fTextOnly = false;
	set_selection_target(&model, {tree.Path("files/a.txt"), tree.Path("files/b.txt")});
	// The shell runs "sleep 600" in the background and then ":" with the file and the
	// redirection: the search ends normally, with nothing found.
	std::vector<BMessage> messages = run_search(&model, "needle /dev/null; sleep 600 & :");
	EXPECT_EQ(codes(messages), (std::vector<uint32>{MSG_REPORT_FILE_NAME, MSG_REPORT_FILE_NAME,
	                                                MSG_SEARCH_FINISHED}));
	EXPECT_TRUE(mark.WaitUntilNoneLeft())
	    << "left running: " << ::testing::PrintToString(mark.Processes());
}

} // namespace
