// The search at the edges of what the system gives it: few descriptors, paths at the length
// limit, and a standard input that never ends.

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "model/MessageCodes.h"
#include "model/Model.h"
#include "platform/storage/StorageDefs.h"
#include "search/Grepper.h"
#include "tests/search/SearchTestSupport.h"

namespace {

// The descriptor limit under which this process has just `count` descriptors left to open
// (some of those it has open may stand above it).
rlim_t limit_leaving(int count)
{
	std::vector<int> open;
	DIR* dir = opendir("/proc/self/fd");
	EXPECT_NE(dir, nullptr);
	int own = dir != nullptr ? dirfd(dir) : -1;
	while (dir != nullptr) {
		dirent* entry = readdir(dir);
		if (entry == nullptr)
			break;
		if (entry->d_name[0] != '.' && atoi(entry->d_name) != own)
			open.push_back(atoi(entry->d_name));
	}
	if (dir != nullptr)
		closedir(dir);
	int fd = 0;
	for (int left = count; left > 0; fd++) {
		if (std::find(open.begin(), open.end(), fd) == open.end())
			left--;
	}
	return rlim_t(fd);
}

// Lowers the soft descriptor limit for as long as it lives.
class DescriptorLimit {
public:
	explicit DescriptorLimit(rlim_t limit)
	{
		EXPECT_EQ(getrlimit(RLIMIT_NOFILE, &fSaved), 0);
		struct rlimit lowered = fSaved;
		lowered.rlim_cur = limit;
		EXPECT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0) << strerror(errno);
	}
	~DescriptorLimit() { EXPECT_EQ(setrlimit(RLIMIT_NOFILE, &fSaved), 0); }

private:
	struct rlimit fSaved;
};

// Whether `path` is `folder` or lies below it.
bool is_at_or_below(const std::string& path, const std::string& folder)
{
	return path == folder || path.rfind(folder + "/", 0) == 0;
}

struct LimitCase {
	// Descriptors left to open under the lowered limit.
	int room;
	// With "Text files only" each file is opened for its type as well.
	bool textOnly;
};

// The limit meets the walk at a folder, a file or a grep, depending on how much room it leaves.
std::vector<LimitCase> limit_cases()
{
	std::vector<LimitCase> cases;
	for (int room = 5; room <= 12; room++) {
		cases.push_back({room, false});
		cases.push_back({room, true});
	}
	return cases;
}

// Runs one search under a lowered descriptor limit.
std::vector<BMessage> run_search_with_room(Model* model, int room)
{
	RecordingLooper* looper = new RecordingLooper();
	looper->Run();
	model->fTarget = looper;
	{
		DescriptorLimit limit(limit_leaving(room));
		Grepper grepper("needle", model);
		grepper.Start();
		EXPECT_TRUE(wait_for_end(looper));
		grepper.Cancel();
	}
	std::vector<BMessage> messages = looper->Received().Messages();
	looper->Stop();
	model->fTarget = nullptr;
	return messages;
}

TEST(GrepperLimitsTest, WhatFindsNoDescriptorIsAnErrorRowNeverSkippedInSilence)
{
	TempTree tree;
	// A chain of folders, each with a matching file: every level the walk enters holds a
	// folder reader open.
	const int depth = 12;
	std::vector<std::string> files;
	tree.MakeDir("files/chain");
	std::string relative = "files/chain";
	for (int level = 0; level < depth; level++) {
		relative += "/d" + std::to_string(level);
		tree.MakeDir(relative);
		tree.WriteFile(relative + "/f.txt", "needle\n");
		files.push_back(tree.Path(relative + "/f.txt"));
	}

	// With descriptors to spare every file is found. (Run first, this also lets the undefined
	// behaviour sanitizer learn the program's types while it can still make the pipe it checks
	// memory through.)
	{
		Model model;
		set_folder_target(&model, tree.Path("files/chain"));
		std::vector<BMessage> messages = run_search(&model, "needle");
		EXPECT_EQ(error_texts(messages), std::vector<std::string>());
		EXPECT_EQ(searched_files(messages).size(), files.size());
	}

	for (const LimitCase& row : limit_cases()) {
		SCOPED_TRACE(std::string(row.textOnly ? "text files only" : "all files") + ", room for " +
		             std::to_string(row.room));
		Model model;
		model.fTextOnly = row.textOnly;
		set_folder_target(&model, tree.Path("files/chain"));
		std::vector<BMessage> messages = run_search_with_room(&model, row.room);

		// Every error names a folder or file of the tree and why; every file was searched, or
		// is named by an error, or lies in a folder that one names.
		std::vector<std::string> named;
		for (const std::string& error : error_texts(messages)) {
			size_t colon = error.find(": ");
			ASSERT_NE(colon, std::string::npos) << error;
			named.push_back(error.substr(0, colon));
			const std::string reason = error.substr(colon + 2);
			EXPECT_TRUE(reason == "There was a problem opening the folder (Too many open files)." ||
			            reason == "There was a problem opening the file (Too many open files)." ||
			            reason == "There was a problem running grep.")
			    << error;
		}
		EXPECT_FALSE(named.empty()) << "the limit was never met";
		std::vector<std::string> searched = searched_files(messages);
		int found = 0;
		for (const std::string& file : files) {
			SCOPED_TRACE(file);
			bool wasSearched = std::find(searched.begin(), searched.end(), file) != searched.end();
			bool wasNamed = std::any_of(named.begin(), named.end(), [&](const std::string& path) {
				return is_at_or_below(file, path);
			});
			EXPECT_TRUE(wasSearched || wasNamed);
			if (wasSearched &&
			    result_texts(messages, file) == std::vector<std::string>{"1:needle\n"})
				found++;
		}
		// With room for a few readers the walk gets somewhere before the limit stops it.
		if (row.room >= 9) {
			EXPECT_GT(found, 0) << testing::PrintToString(error_texts(messages));
		}
	}
}

// A path of exactly `length` bytes below `base`, made of nested folders, with a matching file
// at its end; returns it.
std::string make_path_of_length(const std::string& base, size_t length)
{
	std::string path = base;
	while (path.size() + 1 + 200 + 1 + 10 < length) {
		path += "/" + std::string(200, 'd');
		EXPECT_EQ(mkdir(path.c_str(), 0755), 0) << strerror(errno);
	}
	path += "/";
	path += std::string(length - path.size(), 'f');
	int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
	EXPECT_GE(fd, 0) << strerror(errno);
	EXPECT_EQ(write(fd, "needle\n", 7), 7);
	close(fd);
	return path;
}

struct PathCase {
	size_t length;
	bool selectTheFile;
	bool searched;
};

// The path buffer holds 1023 bytes and the terminator: a longer path is skipped rather than
// cut into one that names another file (or written past the buffer).
const PathCase kPathCases[] = {
    {1022, false, true},  {1023, false, true},  {1023, true, true},
    {1024, false, false}, {1025, false, false},
};

TEST(GrepperLimitsTest, PathsUpToTheLimitAreSearchedLongerOnesSkipped)
{
	TempTree tree;
	for (const PathCase& row : kPathCases) {
		SCOPED_TRACE(std::to_string(row.length) + (row.selectTheFile ? " selected" : " below"));
		const std::string base =
		    tree.Path("files/p" + std::to_string(row.length) + (row.selectTheFile ? "s" : "f"));
		ASSERT_EQ(mkdir(base.c_str(), 0755), 0);
		std::string path = make_path_of_length(base, row.length);
		ASSERT_EQ(path.size(), row.length);
		Model model;
		model.fTextOnly = false;
		if (row.selectTheFile)
			set_selection_target(&model, {path});
		else
			set_selection_target(&model, {base});

		std::vector<BMessage> messages = run_search(&model, "needle");
		EXPECT_EQ(error_texts(messages), std::vector<std::string>());
		if (!row.searched) {
			EXPECT_EQ(searched_files(messages), std::vector<std::string>());
			continue;
		}
		EXPECT_EQ(searched_files(messages), std::vector<std::string>{path});
		EXPECT_EQ(result_texts(messages, path), std::vector<std::string>{"1:needle\n"});
	}
}

// Standard input made a pipe that stays open, with a line in it, for as long as it lives.
class OpenInput {
public:
	OpenInput()
	{
		fSaved = dup(0);
		EXPECT_EQ(pipe(fPipe), 0);
		EXPECT_EQ(write(fPipe[1], kLine, strlen(kLine)), ssize_t(strlen(kLine)));
		EXPECT_EQ(dup2(fPipe[0], 0), 0);
		close(fPipe[0]);
	}
	~OpenInput()
	{
		CloseWriter();
		dup2(fSaved, 0);
		close(fSaved);
	}
	void CloseWriter()
	{
		if (fPipe[1] >= 0)
			close(fPipe[1]);
		fPipe[1] = -1;
	}
	// What is still unread in the pipe.
	std::string Unread()
	{
		int flags = fcntl(0, F_GETFL);
		fcntl(0, F_SETFL, flags | O_NONBLOCK);
		char buffer[256];
		ssize_t got = read(0, buffer, sizeof(buffer));
		fcntl(0, F_SETFL, flags);
		return got > 0 ? std::string(buffer, size_t(got)) : "";
	}

	static constexpr const char* kLine = "needle from the terminal\n";

private:
	int fSaved;
	int fPipe[2];
};

TEST(GrepperLimitsTest, RawTextsThatLeaveGrepWithoutAFileNeverReadOurInput)
{
	TempTree tree;
	tree.WriteFile("files/a.txt", "a needle here\n");
	for (const char* text : {"   ", "\t", "needle;", "needle; cat"}) {
		SCOPED_TRACE(text);
		OpenInput input;
		Model model;
		model.fTextOnly = false;
		model.fEscapeText = false;
		set_selection_target(&model, {tree.Path("files/a.txt")});
		RecordingLooper* looper = new RecordingLooper();
		looper->Run();
		model.fTarget = looper;
		{
			Grepper grepper(text, &model);
			grepper.Start();
			// A grep that reads our standard input would wait here for the pipe to end.
			EXPECT_TRUE(wait_for_end(looper, std::chrono::seconds(30))) << "the search waited";
			input.CloseWriter(); // lets a waiting search end, so that the test does
			EXPECT_TRUE(wait_for_end(looper));
			grepper.Cancel();
		}
		EXPECT_EQ(input.Unread(), OpenInput::kLine);
		for (const BMessage& message : looper->Received().Messages()) {
			const char* row = nullptr;
			for (int32 i = 0; message.FindString("text", i, &row) == B_OK; i++)
				EXPECT_EQ(std::string(row).find("terminal"), std::string::npos) << row;
		}
		looper->Stop();
	}
}

} // namespace
