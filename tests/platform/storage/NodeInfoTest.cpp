// The MIME type recorded with a file: its freedesktop attribute when present, else what its
// content shows. The text-only filter of the search depends on the supertype.

#include <sys/xattr.h>
#include <thread>
#include <vector>

#include "platform/storage/Entry.h"
#include "platform/storage/File.h"
#include "platform/storage/MimeSniffer.h"
#include "platform/storage/MimeType.h"
#include "platform/storage/NodeInfo.h"
#include "tests/platform/storage/StorageFixture.h"

namespace {

// Its helpers turn a type or a failure into a plain string, so one comparison covers both and a
// failed read prints its status.
class NodeInfoTest : public StorageFixture {
protected:
	void TearDown() override
	{
		// The last round of SetTypeWritesTheFreedesktopAttribute leaves the fallback on, and a
		// failed ASSERT can leave a test at any point, so it is switched off here before the next
		// test.
		set_attribute_fallback_for_testing(false);
		StorageFixture::TearDown();
	}

	// The node's type, or "<error N>".
	std::string TypeOf(const std::string& path)
	{
		// Node and info are made anew for each call, so the answer comes from the file and not
		// from an object that set the type earlier.
		BNode node(path.c_str());
		BNodeInfo info(&node);
		char type[B_MIME_TYPE_LENGTH];
		status_t status = info.GetType(type);
		if (status != B_OK)
			return "<error " + std::to_string(status) + ">";
		return type;
	}

	std::string SupertypeOf(const std::string& path)
	{
		std::string type = TypeOf(path);
		BMimeType mime(type.c_str());
		BMimeType super;
		if (mime.GetSupertype(&super) != B_OK)
			return "<none>";
		return super.Type();
	}
};

// The literal is split after \x7f because E is a hex digit and would be read as part of the
// escape. Users take sizeof - 1 as the length: the first zero byte comes after seven bytes, where
// strlen would stop.
const char kElfStart[] = "\x7f"
                         "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x02\0\x3e\0";
const char kPngStart[] = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x10";

TEST_F(NodeInfoTest, TypeFromContent)
{
	struct Row {
		const char* name;
		std::string content;
		const char* supertype;
	};
	// Gives 3004 bytes whose only non-text part is the last four, so a check of just the first
	// 3000 would answer "text". The explicit 4 is needed because the literal starts with a zero
	// byte.
	std::string binaryAfterText = std::string(3000, 'a') + std::string("\0\x01\x02\xff", 4);
	// Only supertypes are compared. The Latin-1 row is not valid UTF-8 and must still count as
	// text; the PNG row expects "application", not "image".
	const Row kRows[] = {
	    {"plain.txt", "Just some words.\nAnd a second line.\n", "text"},
	    {"source.c", "#include <stdio.h>\nint main(void) { return 0; }\n", "text"},
	    {"script", "#!/bin/sh\necho hello\n", "text"},
	    {"utf8.txt",
	     "Gr\xc3\xbc\xc3\x9f"
	     "e, \xe6\x97\xa5\xe6\x9c\xac\n",
	     "text"},
	    {"latin1.txt",
	     "caf\xe9 cr\xe8me br\xfbl\xe9"
	     "e\n",
	     "text"},
	    {"mail", "From: a@example.org\nTo: b@example.org\nSubject: hi\n\nbody\n", "text"},
	    {"program", std::string(kElfStart, sizeof(kElfStart) - 1) + std::string(200, '\0'),
	     "application"},
	    {"image.png", std::string(kPngStart, sizeof(kPngStart) - 1), "application"},
	    {"nuls", binaryAfterText, "application"},
	};
	for (const Row& row : kRows) {
		SCOPED_TRACE(row.name);
		MakeFile(row.name, row.content);
		EXPECT_EQ(SupertypeOf(At(row.name)), row.supertype) << TypeOf(At(row.name));
	}
}

TEST_F(NodeInfoTest, RecordedTypeWins)
{
	struct Row {
		const char* recorded;
		const char* expected;
	};
	const Row kRows[] = {
	    {"message/rfc822", "message/rfc822"},
	    {"application/x-vnd.Be-elfexecutable", "application/x-vnd.Be-elfexecutable"},
	    {"text/x-source-code", "text/x-source-code"},
	    // Not a type: the content decides.
	    {"not a type", "text/plain"},
	    {"", "text/plain"},
	};
	for (const Row& row : kRows) {
		SCOPED_TRACE(row.recorded);
		MakeFile("file", "plain words\n");
		// Passing strlen stores no terminating zero, and the "" row leaves an attribute that is
		// present but has no bytes.
		ASSERT_EQ(
		    setxattr(At("file").c_str(), "user.mime_type", row.recorded, strlen(row.recorded), 0),
		    0);
		EXPECT_EQ(TypeOf(At("file")), row.expected);
		// MakeFile only truncates the existing file, which keeps its attributes, so the type is
		// taken off before the next row.
		removexattr(At("file").c_str(), "user.mime_type");
	}
}

TEST_F(NodeInfoTest, SetTypeWritesTheFreedesktopAttribute)
{
	// The ELF content would give "application", so reading back "text/x-log" shows that the
	// recorded type was used in both rounds.
	for (bool store : {false, true}) {
		SCOPED_TRACE(store ? "store beside the file" : "extended attribute");
		set_attribute_fallback_for_testing(store);
		MakeFile("typed", std::string(kElfStart, sizeof(kElfStart) - 1));
		BNode node(At("typed").c_str());
		BNodeInfo info(&node);
		ASSERT_EQ(info.SetType("text/x-log"), B_OK);
		EXPECT_EQ(TypeOf(At("typed")), "text/x-log");
		char raw[64] = {};
		// With the store on, the kernel must know no such attribute although TypeOf has just read
		// the type. Otherwise the value must be exactly the 10 bytes of "text/x-log"; a stored
		// terminating zero would make it 11.
		ssize_t size = getxattr(At("typed").c_str(), "user.mime_type", raw, sizeof(raw));
		if (store)
			EXPECT_LT(size, 0);
		else
			EXPECT_EQ(std::string(raw, size > 0 ? size_t(size) : 0), "text/x-log");
		EXPECT_EQ(info.SetType("bad type"), B_BAD_VALUE);
		// A null type removes the record, so the content decides again. The refused "bad type"
		// before it must not count as a removal.
		ASSERT_EQ(info.SetType(nullptr), B_OK);
		EXPECT_EQ(SupertypeOf(At("typed")), "application");
	}
}

TEST_F(NodeInfoTest, KindsOfNodesAndFailures)
{
	MakeFolder("folder");
	MakeFile("empty");
	MakeFile("target", "words\n");
	MakeLink("target", "link");
	// The target is never made, so the link exists but leads nowhere.
	MakeLink("missing", "broken");
	ASSERT_EQ(mkfifo(At("fifo").c_str(), 0600), 0);

	alarm(20); // reading a FIFO's content would block; that must not happen
	EXPECT_EQ(TypeOf(At("folder")), "inode/directory");
	EXPECT_EQ(TypeOf(At("fifo")), "inode/fifo");
	EXPECT_EQ(SupertypeOf(At("link")), "text"); // a node on a link is its target
	EXPECT_NE(SupertypeOf(At("empty")), "text");
	// rfind with position 0 matches only at the start, so this asks whether the string begins with
	// "<error".
	EXPECT_EQ(TypeOf(At("broken")).rfind("<error", 0), 0u);
	EXPECT_EQ(TypeOf(At("nothing-here")).rfind("<error", 0), 0u);
	// Cancels the pending alarm, whose signal would otherwise end the whole test process during a
	// later test.
	alarm(0);

	BNodeInfo unset;
	char type[B_MIME_TYPE_LENGTH];
	EXPECT_EQ(unset.GetType(type), B_NO_INIT);
	EXPECT_EQ(unset.SetTo(nullptr), B_BAD_VALUE);
}

TEST_F(NodeInfoTest, ReadingTheTypeLeavesTheStreamPosition)
{
	MakeFile("stream", "some text for the stream\n");
	BFile file(At("stream").c_str(), B_READ_ONLY);
	// Offset 5 is just after "some ", so the four bytes read at the end are "text" only if GetType
	// left the position alone. Position and Read are both checked, as the reported and the real
	// offset could differ.
	ASSERT_EQ(file.Seek(5, SEEK_SET), 5);
	BNodeInfo info(&file);
	char type[B_MIME_TYPE_LENGTH];
	ASSERT_EQ(info.GetType(type), B_OK);
	EXPECT_STREQ(type, "text/plain");
	EXPECT_EQ(file.Position(), 5);
	char word[4];
	ASSERT_EQ(file.Read(word, 4), 4);
	EXPECT_EQ(std::string(word, 4), "text");
}

TEST_F(NodeInfoTest, ThreadsGetTheSameAnswers)
{
	std::vector<std::string> paths;
	for (int i = 0; i < 12; i++) {
		std::string name = "f" + std::to_string(i);
		MakeFile(name, i % 2 == 0 ? "text line " + std::to_string(i) + "\n"
		                          : std::string(kElfStart, sizeof(kElfStart) - 1));
		paths.push_back(At(name));
	}
	std::vector<std::string> expected;
	for (const std::string& path : paths)
		expected.push_back(TypeOf(path));

	constexpr int kThreads = 4;
	std::vector<std::vector<std::string>> seen(kThreads);
	std::vector<std::thread> threads;
	for (int t = 0; t < kThreads; t++) {
		// Each thread writes only its own element of seen, which has its full size before the
		// first thread starts, so no lock is needed.
		threads.emplace_back([&, t] {
			for (int round = 0; round < 20; round++) {
				for (const std::string& path : paths) {
					BNode node(path.c_str());
					BNodeInfo info(&node);
					char type[B_MIME_TYPE_LENGTH] = {};
					if (info.GetType(type) != B_OK)
						strcpy(type, "<error>");
					// The first round records 12 answers. A later answer that differs appends a
					// 13th entry, which makes the final comparison with expected fail. The index
					// comes from the element's address, so path must stay a reference into paths.
					if (round == 0)
						seen[t].push_back(type);
					else if (seen[t][&path - &paths[0]] != type)
						seen[t].push_back("<changed>");
				}
			}
		});
	}
	for (std::thread& thread : threads)
		thread.join();
	for (int t = 0; t < kThreads; t++)
		EXPECT_EQ(seen[t], expected) << "thread " << t;
}

TEST(MimeSnifferTest, BufferAnswers)
{
	std::string type;
	ASSERT_EQ(MimeSniffer::QuickTypeOfBuffer("hello world\n", 12, &type), B_OK);
	EXPECT_EQ(type, "text/plain");
	ASSERT_EQ(MimeSniffer::QuickTypeOfBuffer("{\"a\": [1, 2]}\n", 14, &type), B_OK);
	EXPECT_EQ(type, "application/json");
	// The length is passed in full because the buffer starts with a zero byte. Only the absence of
	// a "text/" prefix is required, not a certain binary type.
	ASSERT_EQ(MimeSniffer::QuickTypeOfBuffer("\0\1\2\3\xff\xfe", 6, &type), B_OK);
	EXPECT_EQ(type.rfind("text/", 0), std::string::npos) << type;
	EXPECT_EQ(MimeSniffer::QuickTypeOfBuffer(nullptr, 3, &type), B_BAD_VALUE);
}

} // namespace
