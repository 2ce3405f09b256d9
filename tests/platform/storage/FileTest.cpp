// Files as the settings code uses them: open modes that never lose data, a positioned stream,
// and the data length.

#include <sys/xattr.h>

#include "platform/storage/Entry.h"
#include "platform/storage/File.h"
#include "tests/platform/storage/StorageFixture.h"

namespace {

// Opens files through BFile with different mode flags, moves data through the stream and the
// positioned calls, and changes file sizes. What is left on disk is then read back with ReadFile
// or getxattr, so a wrong result cannot hide behind the object under test. Reads and writes return
// byte counts and failures come back as negative values, so several checks only ask for a result
// below 0. A BFile that was never set answers with B_NO_INIT.
class FileTest : public StorageFixture {};

TEST_F(FileTest, OpenModesTable)
{
	struct Row {
		const char* name;
		bool exists;
		uint32 mode;
		status_t status;
		const char* contentAfter; // nullptr: the file is not there afterwards
	};
	const Row kRows[] = {
	    {"create keeps data", true, B_WRITE_ONLY | B_CREATE_FILE, B_OK, "history"},
	    {"create makes a file", false, B_WRITE_ONLY | B_CREATE_FILE, B_OK, ""},
	    {"read-only keeps data", true, B_READ_ONLY, B_OK, "history"},
	    {"read-only needs the file", false, B_READ_ONLY, B_ENTRY_NOT_FOUND, nullptr},
	    {"write-only needs the file", false, B_WRITE_ONLY, B_ENTRY_NOT_FOUND, nullptr},
	    {"erase empties", true, B_WRITE_ONLY | B_ERASE_FILE, B_OK, ""},
	    {"fail if exists", true, B_READ_WRITE | B_CREATE_FILE | B_FAIL_IF_EXISTS, B_FILE_EXISTS,
	     "history"},
	    {"fail if exists, new", false, B_READ_WRITE | B_CREATE_FILE | B_FAIL_IF_EXISTS, B_OK, ""},
	};
	for (const Row& row : kRows) {
		SCOPED_TRACE(row.name);
		// The row's description doubles as the file name, so each row works on a file of its own.
		std::string path = At(row.name);
		if (row.exists) {
			MakeFile(row.name, "history");
			// Set directly on the file, outside BFile. The file system must accept user
			// attributes, or the test stops here.
			ASSERT_EQ(setxattr(path.c_str(), "user.kept", "v", 1, 0), 0);
		}
		BFile file(path.c_str(), row.mode);
		EXPECT_EQ(file.InitCheck(), row.status);
		// Closes the file, so the checks below see the state that remains after the open and the
		// close.
		file.Unset();
		if (row.contentAfter == nullptr) {
			// An open that failed for want of the file must not have created it.
			EXPECT_FALSE(BEntry(path.c_str()).Exists());
			continue;
		}
		EXPECT_EQ(ReadFile(path), row.contentAfter);
		if (row.exists) { // attributes survive every mode
			// With a null buffer and size 0, getxattr returns the length of the value, 1 for "v".
			// For the erase row this shows that the file was emptied in place, because a new file
			// in its place would lack the attribute.
			EXPECT_EQ(getxattr(path.c_str(), "user.kept", nullptr, 0), 1);
		}
	}
}

TEST_F(FileTest, PositionedStream)
{
	MakeFile("data", "0123456789");
	BFile file(At("data").c_str(), B_READ_WRITE | B_CREATE_FILE);
	ASSERT_EQ(file.InitCheck(), B_OK);
	EXPECT_TRUE(file.IsReadable());
	EXPECT_TRUE(file.IsWritable());
	EXPECT_EQ(file.Position(), 0);

	char buffer[16] = {};
	ASSERT_EQ(file.Read(buffer, 4), 4);
	EXPECT_EQ(std::string(buffer, 4), "0123");
	EXPECT_EQ(file.Position(), 4);

	// Reading and writing share one position: the write starts at 4, after the bytes just read,
	// and replaces "45" with "ab".
	ASSERT_EQ(file.Write("ab", 2), 2);
	EXPECT_EQ(file.Position(), 6);

	// Positioned calls leave the stream position alone.
	ASSERT_EQ(file.ReadAt(0, buffer, 8), 8);
	EXPECT_EQ(std::string(buffer, 8), "0123ab67");
	// The file has 10 bytes, so writing at 12 leaves a gap at 10 and 11 that reads as zeros, and
	// the size becomes 13.
	ASSERT_EQ(file.WriteAt(12, "Z", 1), 1);
	EXPECT_EQ(file.Position(), 6);

	// The end is at 13, so one byte back is position 12, where "Z" is.
	EXPECT_EQ(file.Seek(-1, SEEK_END), 12);
	ASSERT_EQ(file.Read(buffer, 16), 1);
	EXPECT_EQ(buffer[0], 'Z');
	// At the end of the file a read returns 0, which is not an error.
	EXPECT_EQ(file.Read(buffer, 16), 0);
	EXPECT_EQ(file.Seek(2, SEEK_SET), 2);
	EXPECT_EQ(file.Seek(1, SEEK_CUR), 3);
	EXPECT_LT(file.Seek(-100, SEEK_SET), 0);
	EXPECT_LT(file.ReadAt(-1, buffer, 1), 0);

	off_t size = 0;
	ASSERT_EQ(file.GetSize(&size), B_OK);
	EXPECT_EQ(size, 13);
	std::string expected = std::string("0123ab6789") + std::string(2, '\0') + "Z";
	EXPECT_EQ(ReadFile(At("data")), expected);

	// The whole-stream helpers loop over this file too.
	ASSERT_EQ(file.Seek(0, SEEK_SET), 0);
	char all[13];
	ASSERT_EQ(file.ReadExactly(all, sizeof(all)), B_OK);
	EXPECT_EQ(std::string(all, sizeof(all)), expected);
	// ReadExactly must fail when it cannot deliver every byte asked for, and the stream is at its
	// end here.
	EXPECT_NE(file.ReadExactly(all, 1), B_OK);
}

TEST_F(FileTest, SetSizeGrowsAndShrinks)
{
	MakeFile("sized", "abcdef");
	BFile file(At("sized").c_str(), B_WRITE_ONLY);
	ASSERT_EQ(file.InitCheck(), B_OK);
	EXPECT_FALSE(file.IsReadable());
	ASSERT_EQ(file.SetSize(3), B_OK);
	EXPECT_EQ(ReadFile(At("sized")), "abc");
	ASSERT_EQ(file.SetSize(5), B_OK);
	// The length is given because a plain literal would end at the first zero byte.
	EXPECT_EQ(ReadFile(At("sized")), std::string("abc\0\0", 5));
	EXPECT_EQ(file.SetSize(-1), B_BAD_VALUE);
	EXPECT_EQ(file.Sync(), B_OK);
	char buffer[4];
	EXPECT_LT(file.Read(buffer, sizeof(buffer)), 0); // opened write-only
}

TEST_F(FileTest, RefusesFoldersAndBadModes)
{
	MakeFolder("folder");
	EXPECT_EQ(BFile(At("folder").c_str(), B_READ_ONLY).InitCheck(), B_IS_A_DIRECTORY);
	EXPECT_EQ(BFile(At("x").c_str(), 0x40000000).InitCheck(), B_BAD_VALUE);
	BFile unset;
	char buffer[4];
	EXPECT_EQ(unset.Read(buffer, 4), B_NO_INIT);
	EXPECT_EQ(unset.SetSize(0), B_NO_INIT);

	MakeFile("target", "linked");
	MakeLink("target", "link");
	BFile throughLink(At("link").c_str(), B_READ_ONLY);
	ASSERT_EQ(throughLink.InitCheck(), B_OK);
	ASSERT_EQ(throughLink.Read(buffer, 4), 4);
	// These are the first four bytes of the target's content, "linked", and not the name of the
	// link.
	EXPECT_EQ(std::string(buffer, 4), "link");
}

// A plain blocking open of a fifo for reading waits until some process opens it for writing, and
// here none does.
TEST_F(FileTest, FifoOpensWithoutWaitingForAWriter)
{
	ASSERT_EQ(mkfifo(At("fifo").c_str(), 0600), 0);
	alarm(20); // a hang here would otherwise stall the whole run
	BFile file(At("fifo").c_str(), B_READ_ONLY);
	EXPECT_EQ(file.InitCheck(), B_OK);
	BNode node(At("fifo").c_str());
	EXPECT_EQ(node.InitCheck(), B_OK);
	// Cancels the timer, since SIGALRM would otherwise end the process during a later test.
	alarm(0);
}

} // namespace
