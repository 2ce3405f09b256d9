// Folder readers: the order and the entries that the walk sees, links on and off, and Contains.

#include <dirent.h>
#include <map>
#include <set>
#include <vector>

#include "platform/storage/Directory.h"
#include "platform/storage/Entry.h"
#include "platform/storage/File.h"
#include "tests/platform/storage/StorageFixture.h"

namespace {

// Builds small trees in the fixture folder and compares what BDirectory reports about them with
// answers taken from the C library or from literal tables. ReaddirOrder gives the reference
// sequence straight from readdir, and ReadAll drains a BDirectory through GetNextEntry into the
// same form, bare names, so that the two lists compare directly. ReadAll leaves the reader at its
// end, so a second pass over the same object needs Rewind first. The link and Contains tests run
// tables of rows, while the rest make single calls and check their status codes.
class DirectoryTest : public StorageFixture {
protected:
	// The names in the order the C library's reader gives them, without "." and "..".
	std::vector<std::string> ReaddirOrder(const std::string& path)
	{
		std::vector<std::string> names;
		DIR* dir = opendir(path.c_str());
		if (dir == nullptr)
			return names;
		while (struct dirent* item = readdir(dir)) {
			std::string name = item->d_name;
			if (name != "." && name != "..")
				names.push_back(name);
		}
		closedir(dir);
		return names;
	}

	// Stops at the first status other than B_OK, so an error in the middle of a walk shows up as a
	// list that is too short.
	std::vector<std::string> ReadAll(BDirectory& dir, bool traverse)
	{
		std::vector<std::string> names;
		BEntry entry;
		while (dir.GetNextEntry(&entry, traverse) == B_OK) {
			std::string path = entry.PathString();
			// Keeps what follows the last slash: "/tmp/r/f3" gives "f3". With no slash, rfind
			// returns npos, npos + 1 wraps to 0 and the whole string is kept.
			names.push_back(path.substr(path.rfind('/') + 1));
		}
		return names;
	}
};

// 101 is prime, so i * 7919 % 101 gives 60 different numbers for i below 60, starting f0, f41,
// f82, f22. With the folder and the hidden file the walk has to deliver 62 entries.
TEST_F(DirectoryTest, NextEntryFollowsThePlatformOrder)
{
	// Enough names that the file system's hashed order differs from any sorted order.
	for (int i = 0; i < 60; i++)
		MakeFile("f" + std::to_string(i * 7919 % 101));
	MakeFolder("folder");
	MakeFile(".hidden");

	BDirectory dir(fRoot.c_str());
	ASSERT_EQ(dir.InitCheck(), B_OK);
	// Read only after everything has been made, because adding a name may change the order that
	// readdir gives.
	std::vector<std::string> expected = ReaddirOrder(fRoot);
	EXPECT_EQ(ReadAll(dir, false), expected);
	// The walk has already reached its end here. The next GetNextEntry must still report the end,
	// so counting may not move the reader back.
	EXPECT_EQ(dir.CountEntries(), int32(expected.size()));

	BEntry entry;
	EXPECT_EQ(dir.GetNextEntry(&entry), B_ENTRY_NOT_FOUND);
	EXPECT_NE(entry.InitCheck(), B_OK);
	ASSERT_EQ(dir.Rewind(), B_OK);
	// The folder holds no links, so traversal must change neither the names nor their order.
	EXPECT_EQ(ReadAll(dir, true), expected);
}

// The system lists "." and ".." even in an empty folder, so a count of 0 also shows that both are
// left out.
TEST_F(DirectoryTest, EmptyFolderYieldsNothing)
{
	MakeFolder("empty");
	BDirectory dir(At("empty").c_str());
	ASSERT_EQ(dir.InitCheck(), B_OK);
	BEntry entry;
	EXPECT_EQ(dir.GetNextEntry(&entry), B_ENTRY_NOT_FOUND);
	EXPECT_EQ(dir.CountEntries(), 0);
}

TEST_F(DirectoryTest, LinksTraversedOrNot)
{
	MakeFolder("d");
	MakeFolder("target");
	MakeFile("target/inside", "x");
	MakeFile("plain", "x");
	// A relative link target is resolved from the folder that holds the link, so "../plain" inside
	// d means plain in the fixture folder.
	MakeLink("../plain", "d/to-file");
	MakeLink("../target", "d/to-folder");
	MakeLink("../nowhere", "d/broken");

	struct Row {
		const char* name;
		bool traverse;
		status_t status;
		const char* path; // relative to the fixture, for a set entry
		bool isFolder;
		bool isLink;
	};
	const Row kRows[] = {
	    {"to-file", false, B_OK, "d/to-file", false, true},
	    {"to-folder", false, B_OK, "d/to-folder", false, true},
	    {"broken", false, B_OK, "d/broken", false, true},
	    {"to-file", true, B_OK, "plain", false, false},
	    {"to-folder", true, B_OK, "target", true, false},
	    {"broken", true, B_ENTRY_NOT_FOUND, nullptr, false, false},
	};
	// Traversed entries carry resolved paths, so their expected paths must start from the resolved
	// fixture folder in case it is itself reached through a link. With a null buffer realpath
	// allocates the result, which has to be freed.
	char* real = realpath(fRoot.c_str(), nullptr);
	ASSERT_NE(real, nullptr);
	std::string realRoot = real;
	free(real);

	for (bool traverse : {false, true}) {
		SCOPED_TRACE(traverse ? "traversed" : "not traversed");
		BDirectory dir(At("d").c_str());
		ASSERT_EQ(dir.InitCheck(), B_OK);
		// What each delivered entry shows, by its path ("<unset>" for one that failed).
		std::map<std::string, std::string> seen;
		BEntry entry;
		// A broken link must not end the folder: every entry is delivered.
		while (dir.GetNextEntry(&entry, traverse) == B_OK) {
			struct stat st;
			// Packs the status number and three 0 or 1 answers into one string, so a mismatch
			// prints everything about the entry at once. A traversed link to a folder ends in
			// "stat 1 folder 1 link 0".
			std::string shows = std::to_string(entry.InitCheck()) + " stat " +
			                    std::to_string(entry.GetStat(&st) == B_OK) + " folder " +
			                    std::to_string(entry.IsDirectory()) + " link " +
			                    std::to_string(entry.IsSymLink());
			// Keying by path makes the result independent of the order in which the links are
			// read. Entries that fail share the one "<unset>" key, which is enough because d holds
			// a single broken link.
			seen[entry.InitCheck() == B_OK ? entry.PathString() : "<unset>"] = shows;
			if (entry.IsDirectory()) { // what reads as a folder opens as one
				EXPECT_EQ(BDirectory(&entry).InitCheck(), B_OK);
			}
		}
		std::map<std::string, std::string> expected;
		for (const Row& row : kRows) {
			if (row.traverse != traverse)
				continue;
			// The row for "to-file" expects realRoot + "/plain" when traversed, but the path as
			// spelled by the fixture, ending in "d/to-file", when not.
			std::string key = row.path == nullptr ? "<unset>"
			                  : traverse          ? realRoot + "/" + row.path
			                                      : At(row.path);
			expected[key] = std::to_string(row.status) + " stat " +
			                std::to_string(row.status == B_OK) + " folder " +
			                std::to_string(row.isFolder) + " link " + std::to_string(row.isLink);
		}
		EXPECT_EQ(seen, expected);
	}
}

// A file and a missing path must give different errors, so that a caller can tell a wrong kind of
// node from an absent one.
TEST_F(DirectoryTest, OpensOnlyFolders)
{
	MakeFile("file");
	EXPECT_EQ(BDirectory(At("file").c_str()).InitCheck(), B_NOT_A_DIRECTORY);
	EXPECT_EQ(BDirectory(At("missing").c_str()).InitCheck(), B_ENTRY_NOT_FOUND);
	BEntry unset;
	EXPECT_NE(BDirectory(&unset).InitCheck(), B_OK);

	MakeFolder("by-ref");
	entry_ref ref;
	ASSERT_EQ(get_ref_for_path(At("by-ref").c_str(), &ref), B_OK);
	BDirectory dir(&ref);
	ASSERT_EQ(dir.InitCheck(), B_OK);
	EXPECT_EQ(std::string(dir.PathString()), At("by-ref"));
	struct stat st;
	// Asks the system directly, so that the device and inode are not compared with another answer
	// from the same classes.
	ASSERT_EQ(stat(At("by-ref").c_str(), &st), 0);
	EXPECT_EQ(dir.Device(), st.st_dev);
	EXPECT_EQ(dir.Inode(), st.st_ino);
	BEntry self;
	ASSERT_EQ(dir.GetEntry(&self), B_OK);
	EXPECT_EQ(self.PathString(), At("by-ref"));
}

TEST_F(DirectoryTest, ContainsAtAnyDepthWithNodeKinds)
{
	MakeFolder("top");
	MakeFolder("top/a");
	MakeFolder("top/a/b");
	MakeFile("top/a/b/deep.txt");
	MakeFile("top/direct.txt");
	MakeLink("direct.txt", "top/link");
	MakeFolder("topsibling");
	MakeFile("topsibling/x");
	MakeFile("outside");
	// This link has an absolute target, and paths that pass through it still lead into top.
	MakeLink(At("top"), "alias");

	BDirectory top(At("top").c_str());
	ASSERT_EQ(top.InitCheck(), B_OK);

	struct Row {
		const char* path;
		int32 flags;
		bool contained;
	};
	// A link is judged as a link and not by its target: top/link points to a file but matches only
	// when the flags include links. Several kinds may be combined, and a node has to match one of
	// them.
	const Row kRows[] = {
	    {"top/direct.txt", B_ANY_NODE, true},
	    {"top/a/b/deep.txt", B_ANY_NODE, true},
	    {"top/a/b", B_ANY_NODE, true},
	    {"top/link", B_ANY_NODE, true},
	    {"alias/a/b/deep.txt", B_ANY_NODE, true}, // the same folder under another spelling
	    {"top", B_ANY_NODE, false},               // a folder does not contain itself
	    {"outside", B_ANY_NODE, false},
	    {"topsibling/x", B_ANY_NODE, false}, // a shared prefix of the name is not enough
	    {"top/missing", B_ANY_NODE, false},
	    {"top/a/b/deep.txt", B_FILE_NODE, true},
	    {"top/a/b/deep.txt", B_DIRECTORY_NODE, false},
	    {"top/a/b", B_DIRECTORY_NODE, true},
	    {"top/a/b", B_FILE_NODE, false},
	    {"top/link", B_SYMLINK_NODE, true},
	    {"top/link", B_FILE_NODE, false},
	    {"top/link", B_FILE_NODE | B_DIRECTORY_NODE, false},
	};
	for (const Row& row : kRows) {
		SCOPED_TRACE(std::string(row.path) + " flags " + std::to_string(row.flags));
		BEntry entry(At(row.path).c_str());
		// The entry and the path forms must agree on every row. An entry for a missing name in an
		// existing folder is still valid, so "top/missing" must be rejected because nothing is
		// there.
		EXPECT_EQ(top.Contains(&entry, row.flags), row.contained);
		EXPECT_EQ(top.Contains(At(row.path).c_str(), row.flags), row.contained);
	}
	EXPECT_TRUE(top.Contains("a/b/deep.txt")); // relative to the folder
}

TEST_F(DirectoryTest, CreatesFilesAndFolders)
{
	BDirectory dir(fRoot.c_str());
	ASSERT_EQ(dir.InitCheck(), B_OK);
	BFile file;
	ASSERT_EQ(dir.CreateFile("new.txt", &file), B_OK);
	ASSERT_EQ(file.Write("abc", 3), 3);
	// The last argument asks for failure if the name is taken, and the file argument may be null
	// when only the creation matters.
	EXPECT_EQ(dir.CreateFile("new.txt", nullptr, true), B_FILE_EXISTS);
	// Read while the file is still open, so the bytes must be visible without a Sync or a close.
	// It also shows that the refused creation did not empty the file.
	EXPECT_EQ(ReadFile(At("new.txt")), "abc");

	BDirectory sub;
	ASSERT_EQ(dir.CreateDirectory("made", &sub), B_OK);
	EXPECT_EQ(sub.InitCheck(), B_OK);
	EXPECT_EQ(dir.CreateDirectory("made", nullptr), B_FILE_EXISTS);

	// Neither x nor x/y exists yet, so the missing parents have to be made on the way.
	ASSERT_EQ(create_directory(At("x/y/z").c_str(), 0755), B_OK);
	EXPECT_TRUE(BEntry(At("x/y/z").c_str()).IsDirectory());
	// Repeating this call succeeds, unlike CreateDirectory above, which reports B_FILE_EXISTS for
	// a folder that is already there.
	EXPECT_EQ(create_directory(At("x/y/z").c_str(), 0755), B_OK);
	EXPECT_EQ(create_directory(At("new.txt/below").c_str(), 0755), B_NOT_A_DIRECTORY);
}

} // namespace
