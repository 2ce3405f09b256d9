// The worker's temporary files: on disk in TMPDIR, whatever the size of the desktop's runtime
// folder, and never searched by any window's walk.

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <unistd.h>
#include <vector>

#include "model/MessageCodes.h"
#include "model/Model.h"
#include "search/Grepper.h"
#include "search/SearchPaths.h"
#include "tests/search/SearchTestSupport.h"
#include "tests/support/HeldPipe.h"

namespace {

bool write_proc_file(const char* path, const std::string& text)
{
	int fd = open(path, O_WRONLY | O_CLOEXEC);
	if (fd < 0)
		return false;
	bool written = write(fd, text.data(), text.size()) == ssize_t(text.size());
	close(fd);
	return written;
}

// A tmpfs of 1 MiB mounted on a folder, as a small runtime folder is. Root mounts it where it
// is; anyone else in a user and mount namespace of the test's own, which needs the test to be
// single-threaded yet (each test runs in a process of its own).
class SmallTmpfs {
public:
	explicit SmallTmpfs(const std::string& folder) : fFolder(folder)
	{
		if (Mount())
			fMounted = true;
		else if (geteuid() != 0 && EnterOwnNamespace() && Mount())
			fMounted = true;
		else
			fError = strerror(errno);
	}
	~SmallTmpfs()
	{
		if (fMounted)
			umount2(fFolder.c_str(), MNT_DETACH);
	}

	bool Mounted() const { return fMounted; }
	const std::string& Error() const { return fError; }

private:
	bool Mount() const
	{
		return mount("tmpfs", fFolder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
		             "size=1m,mode=0700") == 0;
	}

	static bool EnterOwnNamespace()
	{
		uid_t uid = geteuid();
		gid_t gid = getegid();
		if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
			return false;
		std::string uidMap = std::to_string(uid) + " " + std::to_string(uid) + " 1\n";
		std::string gidMap = std::to_string(gid) + " " + std::to_string(gid) + " 1\n";
		return write_proc_file("/proc/self/uid_map", uidMap) &&
		       write_proc_file("/proc/self/setgroups", "deny") &&
		       write_proc_file("/proc/self/gid_map", gidMap);
	}

	std::string fFolder;
	bool fMounted = false;
	std::string fError;
};

TEST(GrepperTempFolderTest, ASmallRuntimeFolderDoesNotLimitTheOutput)
{
	TempTree tree;
	SmallTmpfs runtime(tree.RuntimeDir());
	if (!runtime.Mounted())
		GTEST_SKIP() << "cannot mount a tmpfs here: " << runtime.Error();

	// 3.6 MB of matching lines: more than three times the runtime folder's room.
	std::string content;
	std::vector<std::string> expected;
	for (int i = 1; i <= 40000; i++) {
		std::string line = "needle " + std::string(80, 'x') + " " + std::to_string(i) + "\n";
		content += line;
		expected.push_back(std::to_string(i) + ":" + line);
	}
	tree.WriteFile("files/big.txt", content);
	Model model;
	model.fTextOnly = false;
	set_selection_target(&model, {tree.Path("files/big.txt")});
	std::vector<BMessage> messages = run_search(&model, "needle");

	EXPECT_EQ(error_texts(messages), std::vector<std::string>());
	std::vector<std::string> texts = result_texts(messages, tree.Path("files/big.txt"));
	EXPECT_EQ(texts.size(), expected.size());
	EXPECT_TRUE(texts == expected);
	EXPECT_EQ(entries_in(tree.RuntimeDir()), std::vector<std::string>());
	EXPECT_EQ(search_folders_in(tree.TempDir()), std::vector<std::string>());
}

TEST(GrepperTempFolderTest, NoWalkEntersTheFolderOfTheTemporaryFiles)
{
	TempTree tree;
	ProcessMark mark;
	tree.WriteFile("files/a.txt", "needle\n");
	HeldPipe pipe;
	ASSERT_TRUE(pipe.Make(tree.Path("held"))) << pipe.Error();
	const std::string& fifo = pipe.Path();

	// A search held on a pipe keeps its temporary file in place while the others walk.
	Model heldModel;
	heldModel.fTextOnly = false;
	set_selection_target(&heldModel, {fifo});
	RecordingLooper* looper = new RecordingLooper();
	looper->Run();
	heldModel.fTarget = looper;
	Grepper held("needle", &heldModel);
	held.Start();
	ASSERT_TRUE(wait_for_file(looper, fifo));
	ASSERT_TRUE(wait_until([&] { return !search_temporary_files(tree.TempDir()).empty(); }));
	const std::string holder = temporary_holder();
	ASSERT_FALSE(holder.empty());
	tree.MakeLink("files/link-to-temp", holder);

	struct WalkCase {
		const char* what;
		std::string folder;
		bool followLinks;
		std::vector<std::string> searched;
	};
	const WalkCase cases[] = {
	    {"the folder of TMPDIR", tree.TempDir(), false, {}},
	    {"a tree holding TMPDIR", tree.Root(), false, {tree.Path("files/a.txt")}},
	    {"a link to the folder, followed", tree.Path("files"), true, {tree.Path("files/a.txt")}},
	    {"the folder itself", holder, false, {}},
	};
	for (const WalkCase& row : cases) {
		SCOPED_TRACE(row.what);
		Model model;
		model.fTextOnly = false;
		model.fRecurseLinks = row.followLinks;
		set_folder_target(&model, row.folder);
		std::vector<BMessage> messages = run_search(&model, "needle");
		std::vector<std::string> searched = searched_files(messages);
		// Without links followed, the link is a file of its own that grep cannot read.
		searched.erase(
		    std::remove(searched.begin(), searched.end(), tree.Path("files/link-to-temp")),
		    searched.end());
		EXPECT_EQ(searched, row.searched);
		for (const std::string& error : error_texts(messages))
			EXPECT_EQ(error,
			          tree.Path("files/link-to-temp") + ": There was a problem running grep.");
	}

	held.Cancel();
	looper->Stop();
}

} // namespace
