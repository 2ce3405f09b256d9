// Where temporary files go: a private folder of ours, never a folder others can reach.

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "search/SearchPaths.h"
#include "tests/search/SearchTestSupport.h"

namespace {

// Each value is a state that Prepare builds. Unset and Relative change the variable itself; the
// others change what stands at rummixfinder inside the folder it names.
enum class Runtime {
	Unset,
	Relative,
	Fresh,
	Private,
	GroupReadable,
	WorldWritable,
	OwnedByOther,
	Link,
	File,
};

struct BaseCase {
	const char* name;
	Runtime runtime;
	// Whether $XDG_RUNTIME_DIR/rummixfinder is taken; else the fallback folder is.
	bool runtimeTaken;
};

// A row's position becomes its folder number, run0 to run8, so no row meets what an earlier one
// left behind.
const BaseCase kBaseCases[] = {
    {"no runtime folder", Runtime::Unset, false},
    {"a relative runtime folder", Runtime::Relative, false},
    {"made fresh", Runtime::Fresh, true},
    {"already there and private", Runtime::Private, true},
    {"readable by the group", Runtime::GroupReadable, false},
    {"writable by all", Runtime::WorldWritable, false},
    {"owned by another user", Runtime::OwnedByOther, false},
    {"a link to a folder", Runtime::Link, false},
    {"a file", Runtime::File, false},
};

class SearchPathsTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		fTree.MakeDir("tmp");
		// MakeDir asks for 0755, so the mode is narrowed here to make the fallback folder private
		// too.
		chmod(fTree.Path("tmp").c_str(), 0700);
		setenv("TMPDIR", fTree.Path("tmp").c_str(), 1);
	}
	void TearDown() override { unsetenv("TMPDIR"); }

	// Prepares $XDG_RUNTIME_DIR for a case, in a fresh folder of its own.
	void Prepare(Runtime runtime, int index)
	{
		std::string runtimeDir = fTree.Path("run" + std::to_string(index));
		mkdir(runtimeDir.c_str(), 0700);
		// Set for every row before the switch, so that the variable removed by the Unset row is
		// back for the rows after it.
		setenv("XDG_RUNTIME_DIR", runtimeDir.c_str(), 1);
		std::string folder = runtimeDir + "/rummixfinder";
		switch (runtime) {
		case Runtime::Unset:
			unsetenv("XDG_RUNTIME_DIR");
			break;
		case Runtime::Relative:
			setenv("XDG_RUNTIME_DIR", "relative/run", 1);
			break;
		case Runtime::Fresh:
			break;
		case Runtime::Private:
			mkdir(folder.c_str(), 0700);
			break;
		case Runtime::GroupReadable:
			mkdir(folder.c_str(), 0700);
			// The umask can take bits away from mkdir's mode but not from chmod's, so this gives
			// exactly 0750 on any machine.
			chmod(folder.c_str(), 0750);
			break;
		case Runtime::WorldWritable:
			mkdir(folder.c_str(), 0700);
			chmod(folder.c_str(), 0777);
			break;
		case Runtime::OwnedByOther:
			mkdir(folder.c_str(), 0700);
			// Tests run as root, which may give the folder away; otherwise skip.
			if (chown(folder.c_str(), 65534, 65534) != 0)
				fSkipped = true;
			break;
		case Runtime::Link:
			mkdir((runtimeDir + "/elsewhere").c_str(), 0700);
			// The target is resolved from the link's own folder, so it leads to a private 0700
			// folder of ours. Being a link is then the only reason left to refuse it.
			symlink("elsewhere", folder.c_str());
			break;
		case Runtime::File:
			fTree.WriteFile("run" + std::to_string(index) + "/rummixfinder", "");
			break;
		}
	}

	TempTree fTree;
	bool fSkipped = false;
};

TEST_F(SearchPathsTest, TakesTheRuntimeFolderOnlyWhenPrivate)
{
	int next = 0;
	for (const BaseCase& row : kBaseCases) {
		SCOPED_TRACE(row.name);
		int index = next++;
		// All rows share one fixture object, so a skip noted for one row must not carry over to
		// the next.
		fSkipped = false;
		Prepare(row.runtime, index);
		if (fSkipped)
			continue;
		std::string runtimeFolder = fTree.Path("run" + std::to_string(index) + "/rummixfinder");
		std::string expected = row.runtimeTaken ? runtimeFolder : fTree.Path("tmp");
		EXPECT_EQ(temporary_base_folder(), expected);

		std::string folder;
		ASSERT_EQ(make_search_folder(&folder), B_OK);
		// Searching backwards from position 0 can match only at the start, so a result of 0 means
		// the path begins with the expected prefix.
		EXPECT_EQ(folder.rfind(expected + "/rummixfinder-", 0), 0u) << folder;
		struct stat st;
		// lstat does not follow links, so a link to a folder would fail the folder check below.
		ASSERT_EQ(lstat(folder.c_str(), &st), 0);
		EXPECT_TRUE(S_ISDIR(st.st_mode));
		EXPECT_EQ(st.st_mode & 0777, 0700u);
		EXPECT_EQ(st.st_uid, geteuid());
		if (row.runtimeTaken) {
			// In the fresh case nothing stood here before, so this also checks the mode the folder
			// was created with.
			ASSERT_EQ(lstat(runtimeFolder.c_str(), &st), 0);
			EXPECT_EQ(st.st_mode & 0777, 0700u);
		}
		remove_search_folder(folder);
		EXPECT_NE(lstat(folder.c_str(), &st), 0);
	}
}

TEST_F(SearchPathsTest, EverySearchGetsAFolderOfItsOwn)
{
	std::string first;
	std::string second;
	ASSERT_EQ(make_search_folder(&first), B_OK);
	ASSERT_EQ(make_search_folder(&second), B_OK);
	// Both folders still exist at this point, so the names differ even while two searches overlap.
	EXPECT_NE(first, second);
	remove_search_folder(first);
	remove_search_folder(second);
}

} // namespace
