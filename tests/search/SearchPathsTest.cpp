// Where temporary files go: private folders on disk, in $TMPDIR or /var/tmp, never in the
// desktop's shared runtime folder, and one holding folder that the walk can recognise.

#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "search/SearchPaths.h"
#include "tests/search/SearchTestSupport.h"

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
