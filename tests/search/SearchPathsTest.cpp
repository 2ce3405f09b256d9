// Where temporary files go: private folders on disk, in $TMPDIR or /var/tmp, never in the
// desktop's shared runtime folder, and one holding folder that the walk can recognise.

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "search/SearchPaths.h"
#include "tests/search/SearchTestSupport.h"

extern char** environ;

namespace {

struct BaseCase {
	const char* name;
	// TMPDIR, relative to the test's tree when it starts without a slash; none: unset.
	std::optional<std::string> tmpdir;
	// The expected base, relative to the tree, or absolute.
	std::string expected;
};

const BaseCase kBaseCases[] = {
    {"TMPDIR set", std::string("/tmp-of-user"), "/tmp-of-user"},
    {"TMPDIR unset", std::nullopt, "/var/tmp"},
    {"TMPDIR relative", std::string("relative/tmp"), "/var/tmp"},
    {"TMPDIR empty", std::string(""), "/var/tmp"},
};

struct FolderMode {
	mode_t mode;
	uid_t owner;
	bool isFolder;
};

FolderMode mode_of(const std::string& path)
{
	struct stat st;
	if (lstat(path.c_str(), &st) != 0)
		return {0, uid_t(-1), false};
	return {st.st_mode & 07777, st.st_uid, S_ISDIR(st.st_mode)};
}

// Whether another process holds the lock of the folder at `path`.
bool lock_is_held(const std::string& path)
{
	int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	if (fd < 0)
		return false;
	bool held = flock(fd, LOCK_EX | LOCK_NB) != 0;
	close(fd);
	return held;
}

// Another instance of the program, as far as its holding folder goes: a process that holds
// the folder's lock until it is killed.
pid_t hold_folder(const std::string& path)
{
	char flock[] = "flock";
	char noFork[] = "--no-fork";
	char sleep[] = "sleep";
	char seconds[] = "600";
	std::string folder = path;
	char* argv[] = {flock, noFork, folder.data(), sleep, seconds, nullptr};
	pid_t pid = -1;
	EXPECT_EQ(posix_spawnp(&pid, "flock", nullptr, nullptr, argv, environ), 0);
	EXPECT_TRUE(wait_until([&] { return lock_is_held(path); }));
	return pid;
}

void kill_holder(pid_t pid)
{
	kill(pid, SIGKILL);
	int status;
	waitpid(pid, &status, 0);
}

TEST(SearchPathsTest, TheBaseIsTmpdirElseVarTmpAndNeverTheRuntimeFolder)
{
	TempTree tree;
	setenv("XDG_RUNTIME_DIR", tree.RuntimeDir().c_str(), 1);
	for (const BaseCase& row : kBaseCases) {
		SCOPED_TRACE(row.name);
		if (!row.tmpdir)
			unsetenv("TMPDIR");
		else if (!row.tmpdir->empty() && (*row.tmpdir)[0] == '/')
			setenv("TMPDIR", tree.Path(row.tmpdir->substr(1)).c_str(), 1);
		else
			setenv("TMPDIR", row.tmpdir->c_str(), 1);
		std::string expected =
		    row.expected == "/var/tmp" ? row.expected : tree.Path(row.expected.substr(1));
		EXPECT_EQ(temporary_base_folder(), expected);
	}
}

TEST(SearchPathsTest, SearchesGetPrivateFoldersInOneHoldingFolder)
{
	TempTree tree;
	ASSERT_EQ(temporary_holder(), "");

	std::string first;
	std::string second;
	ASSERT_EQ(make_search_folder(&first), B_OK);
	ASSERT_EQ(make_search_folder(&second), B_OK);
	EXPECT_NE(first, second);

	// rummixfinder-XXXXXX directly in TMPDIR, made by mkdtemp, holds both.
	std::string holder = temporary_holder();
	ASSERT_EQ(holder.rfind(tree.TempDir() + "/rummixfinder-", 0), 0u) << holder;
	EXPECT_EQ(holder.size(), tree.TempDir().size() + std::string("/rummixfinder-XXXXXX").size());
	EXPECT_EQ(first.rfind(holder + "/", 0), 0u) << first;
	EXPECT_EQ(second.rfind(holder + "/", 0), 0u) << second;
	for (const std::string& folder : {holder, first, second}) {
		SCOPED_TRACE(folder);
		FolderMode mode = mode_of(folder);
		EXPECT_TRUE(mode.isFolder);
		EXPECT_EQ(mode.mode, 0700u);
		EXPECT_EQ(mode.owner, geteuid());
	}
	EXPECT_EQ(entries_in(tree.RuntimeDir()), std::vector<std::string>());

	struct stat st;
	ASSERT_EQ(stat(holder.c_str(), &st), 0);
	EXPECT_TRUE(is_temporary_holder(st.st_dev, st.st_ino));
	struct stat other;
	ASSERT_EQ(stat(first.c_str(), &other), 0);
	EXPECT_FALSE(is_temporary_holder(other.st_dev, other.st_ino));

	// A folder is removed with what is left in it; the holder goes with the last one.
	tree.WriteFile(first.substr(tree.Root().size() + 1) + "/left-over", "x");
	remove_search_folder(first);
	EXPECT_FALSE(mode_of(first).isFolder);
	EXPECT_TRUE(mode_of(holder).isFolder);
	remove_search_folder(second);
	EXPECT_FALSE(mode_of(holder).isFolder);
	EXPECT_EQ(temporary_holder(), "");
	EXPECT_FALSE(is_temporary_holder(st.st_dev, st.st_ino));
	EXPECT_EQ(entries_in(tree.TempDir()), std::vector<std::string>());
}

TEST(SearchPathsTest, NoFolderCanBeMadeInAMissingTmpdir)
{
	TempTree tree;
	setenv("TMPDIR", tree.Path("no-such-folder").c_str(), 1);
	std::string folder;
	EXPECT_LT(make_search_folder(&folder), 0);
	EXPECT_EQ(temporary_holder(), "");
}

} // namespace

// A new start removes the holding folders that instances killed before they could clean left
// behind, and nothing else: not this process's own, not one a living instance holds, not
// another program's folder or a link, not another user's.
TEST(SearchPathsTest, ANewStartRemovesOnlyHoldingFoldersWhoseOwnerHasGone)
{
	TempTree tree;
	std::string search;
	ASSERT_EQ(make_search_folder(&search), B_OK);
	const std::string own = temporary_holder();

	// What a killed instance leaves: a holding folder with a search's output in it, its
	// lock gone with the process.
	const std::string killed = tree.TempDir() + "/rummixfinder-k1ll3d";
	ASSERT_EQ(mkdir(killed.c_str(), 0700), 0);
	tree.MakeDir("tmp/rummixfinder-k1ll3d/search-aaaaaa");
	tree.MakeDir("tmp/rummixfinder-k1ll3d/search-aaaaaa/0");
	tree.WriteFile("tmp/rummixfinder-k1ll3d/search-aaaaaa/0/Rummixfinder77", "1:needle\n");
	tree.WriteFile("tmp/rummixfinder-k1ll3d/locked-by-owner", "");
	pid_t dying = hold_folder(killed);
	kill_holder(dying);

	const std::string living = tree.TempDir() + "/rummixfinder-l1v1ng";
	ASSERT_EQ(mkdir(living.c_str(), 0700), 0);
	tree.MakeDir("tmp/rummixfinder-l1v1ng/search-bbbbbb");
	tree.WriteFile("tmp/rummixfinder-l1v1ng/locked-by-owner", "");
	pid_t alive = hold_folder(living);

	// Folders that are no holding folders of this user's, though named alike.
	tree.MakeDir("tmp/rummixfinder-roster-0");
	tree.MakeDir("tmp/rummixfinder-n0tes5");
	tree.WriteFile("tmp/rummixfinder-n0tes5/notes.txt", "mine\n");
	tree.WriteFile("tmp/rummixfinder-n0tes5/locked-by-owner", "");
	// One made by an older version that took no lock: whether its owner lives is not known.
	tree.MakeDir("tmp/rummixfinder-0ld3r5");
	tree.MakeDir("tmp/rummixfinder-0ld3r5/search-dddddd");
	tree.MakeDir("elsewhere");
	tree.MakeDir("elsewhere/search-cccccc");
	tree.WriteFile("elsewhere/locked-by-owner", "");
	tree.MakeLink("tmp/rummixfinder-l1nked", tree.Path("elsewhere"));
	std::vector<std::string> kept = {own.substr(tree.TempDir().size() + 1),
	                                 "rummixfinder-0ld3r5",
	                                 "rummixfinder-l1nked",
	                                 "rummixfinder-l1v1ng",
	                                 "rummixfinder-n0tes5",
	                                 "rummixfinder-roster-0"};
	if (geteuid() == 0) {
		tree.MakeDir("tmp/rummixfinder-0th3r5");
		tree.WriteFile("tmp/rummixfinder-0th3r5/locked-by-owner", "");
		ASSERT_EQ(chown(tree.Path("tmp/rummixfinder-0th3r5").c_str(), 65534, 65534), 0);
		kept.push_back("rummixfinder-0th3r5");
	}
	std::sort(kept.begin(), kept.end());

	remove_abandoned_holders();
	std::vector<std::string> left = entries_in(tree.TempDir());
	std::sort(left.begin(), left.end());
	EXPECT_EQ(left, kept);
	EXPECT_TRUE(mode_of(search).isFolder);
	EXPECT_TRUE(mode_of(tree.Path("tmp/rummixfinder-l1v1ng/search-bbbbbb")).isFolder);
	EXPECT_TRUE(mode_of(tree.Path("elsewhere/search-cccccc")).isFolder);

	// Once the living one is gone too, the next start removes its folder as well.
	kill_holder(alive);
	remove_abandoned_holders();
	EXPECT_FALSE(mode_of(living).isFolder);
	EXPECT_TRUE(mode_of(own).isFolder);
	remove_search_folder(search);
	EXPECT_FALSE(mode_of(own).isFolder);
}
