// Entries, paths and refs: what the walk and the settings code rely on when they name files.

#include <climits>
#include <cstring>
#include <sys/stat.h>

#include "platform/storage/Directory.h"
#include "platform/storage/Entry.h"
#include "platform/storage/EntryRef.h"
#include "platform/storage/File.h"
#include "platform/storage/Path.h"
#include "tests/platform/storage/StorageFixture.h"

namespace {

// Names files by path, by entry_ref and through links, and checks that each way leads to the path,
// name, kind and inode that the system reports. SetUp builds a tree of files, folders and links
// under sub anew for each test, so ParentsAndRemoval may delete from it. An entry_ref ties a leaf
// name to the device and inode of the folder holding it, along with that folder's path, and the
// ref tests check these parts separately. kEntryCases and kPathCases hold expectations as rows
// that one loop each works through. The PathTest cases use made-up paths and need no fixture.
class EntryTest : public StorageFixture {
protected:
	void SetUp() override
	{
		// The base class goes first, because the calls below build inside the fixture folder.
		StorageFixture::SetUp();
		MakeFolder("sub");
		MakeFile("sub/file.txt", "hello");
		MakeFolder("sub/deeper");
		MakeLink("file.txt", "sub/to-file");
		MakeLink("deeper", "sub/to-folder");
		MakeLink("gone", "sub/broken");
		// Takes two steps to resolve: chain leads to to-file, which leads to file.txt.
		MakeLink("to-file", "sub/chain");
		MakeLink("../sub/deeper", "sub/up-and-down");
		// The two links point at each other, so following either never reaches a file and the
		// system gives up with an error.
		MakeLink("loop-b", "sub/loop-a");
		MakeLink("loop-a", "sub/loop-b");
	}
};

// Rows whose status is not B_OK leave path and name empty, and the loop does not read them.
struct EntryCase {
	const char* given; // relative to the fixture folder
	bool traverse;
	status_t status;  // of InitCheck
	const char* path; // expected PathString, relative to the fixture folder
	const char* name; // expected GetName
	char kind;        // 'f' file, 'd' folder, 'l' link, '-' missing, '?' not set
};

// A missing leaf in an existing folder still makes a valid entry, as a file about to be created
// needs, but a missing folder is an error. Paths are tidied: "sub//./deeper/" becomes
// "sub/deeper", and "sub/deeper/../file.txt" becomes "sub/file.txt".
const EntryCase kEntryCases[] = {
    {"sub/file.txt", false, B_OK, "sub/file.txt", "file.txt", 'f'},
    {"sub/file.txt", true, B_OK, "sub/file.txt", "file.txt", 'f'},
    {"sub", false, B_OK, "sub", "sub", 'd'},
    {"sub//./deeper/", false, B_OK, "sub/deeper", "deeper", 'd'},
    {"sub/deeper/../file.txt", false, B_OK, "sub/file.txt", "file.txt", 'f'},
    {"sub/not-yet", false, B_OK, "sub/not-yet", "not-yet", '-'},
    {"no-folder/not-yet", false, B_ENTRY_NOT_FOUND, "", "", '?'},
    {"sub/file.txt/below", false, B_NOT_A_DIRECTORY, "", "", '?'},
    // Not traversed, a link is an entry of its own under its own path.
    {"sub/to-file", false, B_OK, "sub/to-file", "to-file", 'l'},
    {"sub/to-folder", false, B_OK, "sub/to-folder", "to-folder", 'l'},
    {"sub/broken", false, B_OK, "sub/broken", "broken", 'l'},
    // Traversed, it stands for its target: the target's path, name and kind.
    {"sub/to-file", true, B_OK, "sub/file.txt", "file.txt", 'f'},
    {"sub/to-folder", true, B_OK, "sub/deeper", "deeper", 'd'},
    {"sub/chain", true, B_OK, "sub/file.txt", "file.txt", 'f'},
    {"sub/up-and-down", true, B_OK, "sub/deeper", "deeper", 'd'},
    {"sub/broken", true, B_ENTRY_NOT_FOUND, "", "", '?'},
    {"sub/loop-a", true, B_LINK_LIMIT, "", "", '?'},
};

TEST_F(EntryTest, SetFromPathTable)
{
	// The fixture folder itself may sit behind a link (TMPDIR); traversal gives real paths.
	char* real = realpath(fRoot.c_str(), nullptr);
	ASSERT_NE(real, nullptr);
	std::string realRoot = real;
	free(real);

	for (const EntryCase& row : kEntryCases) {
		SCOPED_TRACE(std::string(row.given) + (row.traverse ? " traversed" : ""));
		BEntry entry(At(row.given).c_str(), row.traverse);
		// Stops the test on a wrong status, since the checks that follow depend on whether the
		// entry is set.
		ASSERT_EQ(entry.InitCheck(), row.status);

		char name[B_FILE_NAME_LENGTH];
		struct stat st;
		BPath path;
		// An entry that failed gives an empty string from PathString, while the BPath it could not
		// fill stays unset and gives a null pointer.
		if (row.status != B_OK) {
			EXPECT_STREQ(entry.PathString(), "");
			EXPECT_NE(entry.GetStat(&st), B_OK);
			EXPECT_NE(entry.GetPath(&path), B_OK);
			EXPECT_EQ(path.Path(), nullptr);
			EXPECT_FALSE(entry.Exists());
			continue;
		}
		struct stat given;
		// Only rows whose last component is a link expect the resolved root. "sub/file.txt" with
		// traverse keeps the fixture's own spelling, while "sub/to-file" with traverse expects
		// realRoot + "/sub/file.txt".
		bool viaLink = lstat(At(row.given).c_str(), &given) == 0 && S_ISLNK(given.st_mode);
		std::string expected = (row.traverse && viaLink ? realRoot : fRoot) + "/" + row.path;
		EXPECT_EQ(entry.PathString(), expected);
		ASSERT_EQ(entry.GetPath(&path), B_OK);
		EXPECT_STREQ(path.Path(), expected.c_str());
		ASSERT_EQ(entry.GetName(name), B_OK);
		EXPECT_STREQ(name, row.name);
		// A '-' row is set but names nothing yet, so Exists and all three kind checks below must
		// be false.
		EXPECT_EQ(entry.Exists(), row.kind != '-');
		EXPECT_EQ(entry.IsFile(), row.kind == 'f');
		EXPECT_EQ(entry.IsDirectory(), row.kind == 'd');
		EXPECT_EQ(entry.IsSymLink(), row.kind == 'l');
		if (row.kind != '-') {
			ASSERT_EQ(entry.GetStat(&st), B_OK);
			struct stat direct;
			// Uses lstat so that an untraversed link is compared by its own inode. With stat the
			// comparison would be against the target's inode.
			ASSERT_EQ(lstat(expected.c_str(), &direct), 0);
			EXPECT_EQ(st.st_ino, direct.st_ino);
			EXPECT_EQ(S_ISDIR(st.st_mode), row.kind == 'd');
		}
	}
}

TEST_F(EntryTest, RefRoundTripsAndIdentifiesTheFolder)
{
	const char* kPaths[] = {"sub/file.txt", "sub/deeper", "sub/broken", "sub"};
	for (const char* relative : kPaths) {
		SCOPED_TRACE(relative);
		entry_ref ref;
		ASSERT_EQ(get_ref_for_path(At(relative).c_str(), &ref), B_OK);
		std::string parent = At(relative);
		// Cuts the last component: a path ending in "/sub/file.txt" becomes one ending in "/sub".
		// For "sub" itself the parent is the fixture folder.
		parent.erase(parent.rfind('/'));
		struct stat parentStat;
		ASSERT_EQ(stat(parent.c_str(), &parentStat), 0);
		// A ref holds the device and inode of the folder around the item, not those of the item.
		EXPECT_EQ(ref.device, parentStat.st_dev);
		EXPECT_EQ(ref.directory, parentStat.st_ino);
		EXPECT_STREQ(ref.directory_path(), parent.c_str());

		BEntry entry(&ref);
		ASSERT_EQ(entry.InitCheck(), B_OK);
		EXPECT_EQ(entry.PathString(), At(relative));
		entry_ref again;
		ASSERT_EQ(entry.GetRef(&again), B_OK);
		EXPECT_EQ(again, ref);
		EXPECT_EQ(BPath(&ref), BPath(At(relative).c_str()));

		entry_ref copy = ref;
		EXPECT_EQ(copy, ref);
		// Both names are char pointers, so this compares addresses and not text.
		EXPECT_NE(copy.name, ref.name); // a copy owns its own name
	}
}

// The link and its target sit in different folders on purpose. In a shared folder the directory
// inode would be the same for both and could not show which one the ref describes.
TEST_F(EntryTest, TraversedRefIsTheTargets)
{
	MakeFolder("elsewhere");
	MakeFile("elsewhere/real.txt", "x");
	MakeLink(At("elsewhere/real.txt"), "sub/far-link");
	struct stat folder;
	ASSERT_EQ(stat(At("elsewhere").c_str(), &folder), 0);
	struct stat linkFolder;
	ASSERT_EQ(stat(At("sub").c_str(), &linkFolder), 0);

	entry_ref ref;
	ASSERT_EQ(BEntry(At("sub/far-link").c_str(), true).GetRef(&ref), B_OK);
	EXPECT_EQ(ref.directory, folder.st_ino);
	EXPECT_STREQ(ref.name, "real.txt");
	// Overwrites ref, which now names the link. The traversed entry at the end of the test starts
	// from this value, so the order of the two GetRef calls matters.
	ASSERT_EQ(BEntry(At("sub/far-link").c_str(), false).GetRef(&ref), B_OK);
	EXPECT_EQ(ref.directory, linkFolder.st_ino);
	EXPECT_STREQ(ref.name, "far-link");

	// Set from the link's ref with traverse, the entry is the target again.
	BEntry traversed(&ref, true);
	ASSERT_EQ(traversed.InitCheck(), B_OK);
	EXPECT_TRUE(traversed.IsFile());
	char name[B_FILE_NAME_LENGTH];
	ASSERT_EQ(traversed.GetName(name), B_OK);
	EXPECT_STREQ(name, "real.txt");
}

TEST_F(EntryTest, RefsThatNameNothingFail)
{
	entry_ref empty;
	EXPECT_EQ(empty.name, nullptr);
	EXPECT_NE(BEntry(&empty).InitCheck(), B_OK);
	EXPECT_NE(BPath(&empty).InitCheck(), B_OK);
	EXPECT_NE(BFile(&empty, B_READ_ONLY).InitCheck(), B_OK);

	entry_ref ref;
	// A ref needs an item that exists, whereas a BEntry accepts a missing leaf, as the
	// "sub/not-yet" row of kEntryCases shows.
	EXPECT_NE(get_ref_for_path(At("sub/missing").c_str(), &ref), B_OK);
	EXPECT_NE(get_ref_for_path("", &ref), B_OK);

	// The folder went away and another took its path: the ref no longer resolves.
	MakeFolder("moving");
	MakeFile("moving/a", "x");
	ASSERT_EQ(get_ref_for_path(At("moving/a").c_str(), &ref), B_OK);
	// The renamed folder keeps its inode and still exists, so the new "moving" must get a
	// different one. The path in the ref then leads to a folder whose inode does not match, and
	// the ref must fail instead of opening the new file "a".
	ASSERT_EQ(rename(At("moving").c_str(), At("moved").c_str()), 0);
	MakeFolder("moving");
	MakeFile("moving/a", "y");
	EXPECT_EQ(BEntry(&ref).InitCheck(), B_ENTRY_NOT_FOUND);

	entry_ref withSlash(ref.device, ref.directory, "a/b");
	withSlash.set_directory_path(ref.directory_path());
	EXPECT_NE(BEntry(&withSlash).InitCheck(), B_OK);
}

// Names are plain bytes here: line breaks, invalid UTF-8, shell characters and outer spaces must
// come back unchanged from the ref, the path and the entry. The last name has 255 bytes, the usual
// limit for one name on Linux.
TEST_F(EntryTest, OddNamesRoundTrip)
{
	const std::string kNames[] = {
	    "line\nbreak", "not-utf8-\xff\xfe\x80", "-leading-dash",       " spaces  around ",
	    "glob*?[x]",   "quotes'\"`$(echo)",     std::string(255, 'n'),
	};
	for (const std::string& name : kNames) {
		SCOPED_TRACE(name);
		MakeFile("sub/" + name, "content of " + name);
		entry_ref ref;
		ASSERT_EQ(get_ref_for_path(At("sub/" + name).c_str(), &ref), B_OK);
		EXPECT_EQ(std::string(ref.name), name);

		BPath path(&ref);
		ASSERT_EQ(path.InitCheck(), B_OK);
		EXPECT_EQ(std::string(path.Path()), At("sub/" + name));
		EXPECT_EQ(std::string(path.Leaf()), name);

		BEntry entry(&ref);
		// Has to take the 255-byte name and its terminator, 256 bytes in all.
		char leaf[B_FILE_NAME_LENGTH];
		ASSERT_EQ(entry.GetName(leaf), B_OK);
		EXPECT_EQ(std::string(leaf), name);

		BFile file(&ref, B_READ_ONLY);
		ASSERT_EQ(file.InitCheck(), B_OK);
		// The longest content is 11 bytes of "content of " and a 255-byte name, 266 in all, so one
		// read into this buffer is enough.
		char buffer[512] = {};
		ssize_t got = file.Read(buffer, sizeof(buffer) - 1);
		// A failed read returns a negative count, which would turn into a huge size. It is taken
		// as 0, so the comparison fails in the normal way.
		EXPECT_EQ(std::string(buffer, got > 0 ? size_t(got) : 0), "content of " + name);
	}
}

TEST_F(EntryTest, ParentsAndRemoval)
{
	BEntry entry(At("sub/deeper").c_str());
	BEntry parent;
	ASSERT_EQ(entry.GetParent(&parent), B_OK);
	EXPECT_EQ(parent.PathString(), At("sub"));
	BDirectory folder;
	ASSERT_EQ(entry.GetParent(&folder), B_OK);
	EXPECT_EQ(std::string(folder.PathString()), At("sub"));

	BEntry root("/");
	// The root has no folder above it, so asking for its parent is an error and does not give the
	// root again.
	EXPECT_EQ(root.GetParent(&parent), B_ENTRY_NOT_FOUND);

	BEntry file(At("sub/file.txt").c_str());
	ASSERT_EQ(file.Remove(), B_OK);
	// The object stays set after Remove, and Exists has to look at the disk again to give the
	// right answer.
	EXPECT_FALSE(file.Exists());
	// SetUp puts nothing into deeper, so the folder is empty and can be removed.
	ASSERT_EQ(entry.Remove(), B_OK);
	EXPECT_FALSE(BEntry(At("sub/deeper").c_str()).Exists());
}

// A null path marks a row that must fail, and then both Path and Leaf are expected to be null.
struct PathCase {
	const char* dir;
	const char* leaf;
	bool normalize;
	status_t status;
	const char* path;
	const char* leafName;
};

// Normalizing "/a/./b//../c" drops the "." and the empty part, then ".." takes away b, which
// leaves "/a/c". Joining to "/" adds no second slash, and the leaf of the root is an empty string,
// not null. An absolute leaf is refused and does not replace the folder.
const PathCase kPathCases[] = {
    {"/a/b", nullptr, false, B_OK, "/a/b", "b"},
    {"/a/b/", nullptr, false, B_OK, "/a/b", "b"},
    {"/a/./b", nullptr, false, B_OK, "/a/./b", "b"}, // kept as given
    {"/a/./b//../c", nullptr, true, B_OK, "/a/c", "c"},
    {"/a", "b/c", false, B_OK, "/a/b/c", "c"},
    {"/", "x", false, B_OK, "/x", "x"},
    {"/", nullptr, false, B_OK, "/", ""},
    {"/a", "/abs", false, B_BAD_VALUE, nullptr, nullptr},
    {"", nullptr, false, B_BAD_VALUE, nullptr, nullptr},
    {nullptr, nullptr, false, B_BAD_VALUE, nullptr, nullptr},
};

TEST(PathTest, SetToTable)
{
	for (const PathCase& row : kPathCases) {
		// A std::string must not be built from a null pointer, so null arguments are printed as
		// "(null)".
		SCOPED_TRACE(std::string(row.dir != nullptr ? row.dir : "(null)") + " + " +
		             (row.leaf != nullptr ? row.leaf : "(null)"));
		BPath path(row.dir, row.leaf, row.normalize);
		EXPECT_EQ(path.InitCheck(), row.status);
		if (row.path == nullptr) {
			EXPECT_EQ(path.Path(), nullptr);
			EXPECT_EQ(path.Leaf(), nullptr);
			continue;
		}
		EXPECT_STREQ(path.Path(), row.path);
		EXPECT_STREQ(path.Leaf(), row.leafName);
	}
}

TEST(PathTest, AppendParentAndLimits)
{
	BPath path("/home/user");
	ASSERT_EQ(path.Append("settings"), B_OK);
	EXPECT_STREQ(path.Path(), "/home/user/settings");
	EXPECT_EQ(path.Append("/absolute"), B_BAD_VALUE);
	// A refused Append leaves the old path as it was.
	EXPECT_STREQ(path.Path(), "/home/user/settings");

	// Source and result are the same object, so GetParent must not destroy its input before it has
	// used it.
	ASSERT_EQ(path.GetParent(&path), B_OK);
	EXPECT_STREQ(path.Path(), "/home/user");
	BPath parent;
	ASSERT_EQ(path.GetParent(&parent), B_OK);
	// The steps go from "/home/user" to "/home" and then to "/", where the next one fails.
	ASSERT_EQ(parent.GetParent(&parent), B_OK);
	EXPECT_STREQ(parent.Path(), "/");
	EXPECT_EQ(parent.GetParent(&parent), B_ENTRY_NOT_FOUND);

	// A path has room for 1023 bytes and its terminator.
	std::string longest = "/" + std::string(B_PATH_NAME_LENGTH - 2, 'p');
	// One slash and B_PATH_NAME_LENGTH - 2 letters fill the room exactly. The extra "q" on the
	// next line takes the byte that the terminator needs.
	EXPECT_EQ(BPath(longest.c_str()).InitCheck(), B_OK);
	EXPECT_EQ(BPath((longest + "q").c_str()).InitCheck(), B_NAME_TOO_LONG);
	BPath grown(longest.c_str());
	EXPECT_EQ(grown.Append("x"), B_NAME_TOO_LONG);

	BPath unset;
	EXPECT_EQ(unset.Path(), nullptr);
	EXPECT_EQ(unset.Append("x"), B_NO_INIT);
	// Two unset paths compare equal, but an unset path differs from any path that is set, as the
	// next line checks for "/x".
	EXPECT_TRUE(unset == BPath());
	EXPECT_FALSE(unset == BPath("/x"));
}

TEST_F(EntryTest, PathTooLongForABufferFails)
{
	// A real entry whose path does not fit: the entry exists, its path cannot be handed out.
	std::string relative;
	// Each further turn adds a slash and 100 letters, 101 bytes, until the full path is at least
	// 10 bytes over the limit. Each single name stays well below 255 bytes, so only the total
	// length is too much. Making the folder on every turn ensures that the parent of the next one
	// exists.
	while (At(relative).size() < size_t(B_PATH_NAME_LENGTH) + 10) {
		relative += (relative.empty() ? "" : "/") + std::string(100, 'd');
		MakeFolder(relative);
	}
	BEntry entry(At(relative).c_str());
	ASSERT_EQ(entry.InitCheck(), B_OK);
	EXPECT_TRUE(entry.IsDirectory());
	BPath path;
	EXPECT_EQ(entry.GetPath(&path), B_NAME_TOO_LONG);
	EXPECT_EQ(path.Path(), nullptr);
	entry_ref ref;
	// The same limit holds for refs, so the caller gets an error and not a shortened path.
	EXPECT_EQ(get_ref_for_path(At(relative).c_str(), &ref), B_NAME_TOO_LONG);
}

} // namespace
