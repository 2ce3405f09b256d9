// Typed attributes: the bytes stored in the extended attributes, and the store beside the file
// that must give the same results where extended attributes are refused.

#include <fstream>
#include <functional>
#include <map>
#include <sys/xattr.h>
#include <vector>

#include "platform/storage/File.h"
#include "platform/storage/Node.h"
#include "platform/support/TypeConstants.h"
#include "tests/platform/storage/StorageFixture.h"

namespace {

// Runs typed attribute calls on a file and checks their results, the bytes stored and the side
// effects on disk. The parameterized fixture sets a process-wide switch that picks extended
// attributes or a store file beside the data file, and resets it afterwards. One table of calls
// drives several tests, and its outcomes are also compared between the two modes. Further suites
// run with the store file alone and cover damage, caching, left-over temporary files and error
// messages.
enum class Storage { kExtendedAttributes, kStoreBesideFile };

// Takes ints so that values such as 0xff can be written without a narrowing error, and builds a
// string that may hold zero bytes.
std::string bytes(std::initializer_list<int> values)
{
	std::string result;
	for (int value : values)
		result.push_back(char(value));
	return result;
}

// Gives the four bytes lowest first whatever the machine's byte order: le32(1) is 01 00 00 00.
// Stored values begin with their type code in this form.
std::string le32(uint32 value)
{
	return bytes(
	    {int(value & 0xff), int((value >> 8) & 0xff), int((value >> 16) & 0xff), int(value >> 24)});
}

// Reads the store file by its documented layout, independently of the code under test.
std::map<std::string, std::string> parse_store(const std::string& data)
{
	std::map<std::string, std::string> values;
	// Each byte goes through uint8 first. Where char is signed, 0xff would otherwise widen to
	// 0xffffffff and spoil the higher bytes.
	auto u32 = [&](size_t at) {
		return uint32(uint8(data[at])) | uint32(uint8(data[at + 1])) << 8 |
		       uint32(uint8(data[at + 2])) << 16 | uint32(uint8(data[at + 3])) << 24;
	};
	// The header is 12 bytes: the mark, a version that must be 1, and the record count. The size
	// test comes first because u32 reads without checking bounds. Bad data comes back whole under
	// a marker name, so a failing comparison shows it.
	if (data.size() < 12 || data.compare(0, 4, "RXAT") != 0 || u32(4) != 1)
		return {{"<bad store>", data}};
	uint32 count = u32(8);
	size_t at = 12;
	// A record is a name length, the name, a value length and the value. With the name "Version"
	// and 8 stored bytes it takes 4 + 7 + 4 + 8 = 23 bytes, so a first record at 12 puts the next
	// at 35.
	for (uint32 i = 0; i < count; i++) {
		uint32 nameLength = u32(at);
		std::string name = data.substr(at + 4, nameLength);
		at += 4 + nameLength;
		uint32 valueLength = u32(at);
		values[name] = data.substr(at + 4, valueLength);
		at += 4 + valueLength;
	}
	return values;
}

class NodeAttributeTest : public StorageFixture, public ::testing::WithParamInterface<Storage> {
protected:
	void SetUp() override
	{
		StorageFixture::SetUp();
		// The switch is global to the process, so it must be set before a test opens its node and
		// cleared again in TearDown, or tests that run later would inherit the mode.
		set_attribute_fallback_for_testing(GetParam() == Storage::kStoreBesideFile);
		// The content matters: one test compares it at the end to show that attribute calls leave
		// the data alone.
		MakeFile("settings", "history data");
	}

	void TearDown() override
	{
		set_attribute_fallback_for_testing(false);
		StorageFixture::TearDown();
	}

	bool InStore() const { return GetParam() == Storage::kStoreBesideFile; }
	std::string StorePath() const { return At(".settings.attributes"); }

	// The raw stored value of one attribute, wherever this mode keeps it; "<none>" if absent.
	std::string Raw(const std::string& name)
	{
		if (InStore()) {
			auto values = parse_store(ReadFile(StorePath()));
			auto found = values.find(name);
			return found == values.end() ? "<none>" : found->second;
		}
		// Linux keeps attributes of ordinary programs in the "user." namespace; the name the
		// caller gives has no such prefix.
		std::string full = "user." + name;
		// A call with size 0 only reports the length, which then sizes the buffer for the second
		// call.
		ssize_t size = getxattr(At("settings").c_str(), full.c_str(), nullptr, 0);
		if (size < 0)
			return "<none>";
		std::string value(size_t(size), '\0');
		getxattr(At("settings").c_str(), full.c_str(), value.data(), value.size());
		return value;
	}
};

// One call and what it should give. Rows are not independent: each acts on the attributes left by
// the rows before it.
struct AttrCall {
	char op; // 'w' write, 'r' read, 'd' remove, 'i' info
	const char* name;
	type_code type;
	// Counted within the value, without the four type bytes stored in front of it.
	off_t offset;
	std::string data; // written bytes, or expected read bytes
	size_t length;    // read buffer size
	// For 'i' this is the value's size on success, since run_calls puts the size in place of B_OK.
	ssize_t result;   // expected return value
	std::string raw;  // expected raw stored value after the call ("" = not checked)
};

// Results count value bytes only: writing a 4-byte integer returns 4 though 8 bytes are stored.
// Reading four bytes from offset 2 gives the last 2, and offset 9 is past the end and gives 0, not
// an error. A write at an offset also ends the value: "xy" at 2 turns the five bytes of Binary
// into 00 ff x y. With nothing there before, the gap is filled with zeros, as in Padded.
const AttrCall kCalls[] = {
    {'r', "RecurseDirs", B_INT32_TYPE, 0, "", 4, B_ENTRY_NOT_FOUND, "<none>"},
    {'w', "RecurseDirs", B_INT32_TYPE, 0, bytes({1, 0, 0, 0}), 0, 4,
     bytes({'G', 'N', 'O', 'L', 1, 0, 0, 0})},
    {'r', "RecurseDirs", B_INT32_TYPE, 0, bytes({1, 0, 0, 0}), 4, 4, ""},
    {'r', "RecurseDirs", B_INT32_TYPE, 0, bytes({1, 0}), 2, 2, ""},
    {'r', "RecurseDirs", B_INT32_TYPE, 2, bytes({0, 0}), 8, 2, ""},
    {'r', "RecurseDirs", B_INT32_TYPE, 9, "", 8, 0, ""},
    // A larger buffer than the value: exactly the stored bytes come back.
    {'r', "RecurseDirs", B_INT32_TYPE, 0, bytes({1, 0, 0, 0}), 1025, 4, ""},
    {'w', "FilePanelPath", B_STRING_TYPE, 0, std::string("/home/someone/long\0", 19), 0, 19,
     "RTSC" + std::string("/home/someone/long\0", 19)},
    // A shorter write replaces the whole value; nothing of the old one is left behind.
    {'w', "FilePanelPath", B_STRING_TYPE, 0, std::string("/a\0", 3), 0, 3,
     "RTSC" + std::string("/a\0", 3)},
    {'r', "FilePanelPath", B_STRING_TYPE, 0, std::string("/a\0", 3), 1025, 3, ""},
    {'w', "FilePanelPath", B_STRING_TYPE, 0, std::string("\0", 1), 0, 1,
     "RTSC" + std::string("\0", 1)},
    {'w', "WindowFrame", B_RECT_TYPE, 0, std::string(16, '\x42'), 0, 16,
     "TCER" + std::string(16, '\x42')},
    {'i', "WindowFrame", B_RECT_TYPE, 0, "", 0, 16, ""},
    {'w', "Binary", B_RAW_TYPE, 0, bytes({0, 0xff, 0, 0x80, '\n'}), 0, 5,
     le32(B_RAW_TYPE) + bytes({0, 0xff, 0, 0x80, '\n'})},
    {'w', "Empty", B_INT32_TYPE, 0, "", 0, 0, "GNOL"},
    {'r', "Empty", B_INT32_TYPE, 0, "", 4, 0, ""},
    {'i', "Empty", B_INT32_TYPE, 0, "", 0, 0, ""},
    // Writing at an offset keeps the bytes before it.
    {'w', "Binary", B_RAW_TYPE, 2, "xy", 0, 2, le32(B_RAW_TYPE) + bytes({0, 0xff, 'x', 'y'})},
    {'w', "Padded", B_RAW_TYPE, 2, "z", 0, 1, le32(B_RAW_TYPE) + bytes({0, 0, 'z'})},
    {'d', "Padded", 0, 0, "", 0, B_OK, "<none>"},
    {'d', "Padded", 0, 0, "", 0, B_ENTRY_NOT_FOUND, "<none>"},
    {'i', "Padded", 0, 0, "", 0, B_ENTRY_NOT_FOUND, ""},
    {'r', "", B_INT32_TYPE, 0, "", 4, B_BAD_VALUE, ""},
    {'w', nullptr, B_INT32_TYPE, 0, "x", 0, B_BAD_VALUE, ""},
    {'w', "Negative", B_INT32_TYPE, -1, "x", 0, B_BAD_VALUE, "<none>"},
};

// Runs the table and records every outcome, so that both storage modes can be compared whole.
std::vector<std::string> run_calls(BNode& node)
{
	std::vector<std::string> outcomes;
	for (const AttrCall& call : kCalls) {
		ssize_t result = 0;
		std::string data;
		if (call.op == 'w') {
			result = node.WriteAttr(call.name, call.type, call.offset, call.data.data(),
			                        call.data.size());
		} else if (call.op == 'r') {
			// One byte more than the call is told about. If it no longer holds the fill value, the
			// read wrote past its buffer and the outcome is marked.
			std::vector<char> buffer(call.length + 1, '\x5a');
			result = node.ReadAttr(call.name, call.type, call.offset, buffer.data(), call.length);
			// Errors are negative, and as a size_t they would become a huge length.
			if (result > 0)
				data.assign(buffer.data(), size_t(result));
			if (buffer[call.length] != '\x5a')
				data += "<overrun>";
		} else if (call.op == 'd') {
			result = node.RemoveAttr(call.name);
		} else {
			attr_info info = {};
			result = node.GetAttrInfo(call.name, &info);
			// Success is replaced by the size, and the type goes into the data. An empty attribute
			// therefore gives "0:" followed by its type bytes, which tells it from a bare B_OK.
			if (result == B_OK) {
				result = ssize_t(info.size);
				data = le32(info.type);
			}
		}
		// Result and data are joined in one string, so a whole run can be compared with another by
		// a plain vector comparison.
		outcomes.push_back(std::to_string(result) + ":" + data);
	}
	return outcomes;
}

TEST_P(NodeAttributeTest, CallsGiveTheDocumentedResultsAndBytes)
{
	BNode node(At("settings").c_str());
	ASSERT_EQ(node.InitCheck(), B_OK);
	std::vector<std::string> outcomes = run_calls(node);
	for (size_t i = 0; i < std::size(kCalls); i++) {
		const AttrCall& call = kCalls[i];
		SCOPED_TRACE("call " + std::to_string(i) + " " + call.op + " " +
		             (call.name != nullptr ? call.name : "(null)"));
		std::string expectedData;
		// Only reads return data. In a write row the same field holds the input, so the expected
		// data stays empty.
		if (call.op == 'r')
			expectedData = call.data;
		if (call.op == 'i' && call.result >= 0)
			expectedData = le32(call.type);
		EXPECT_EQ(outcomes[i], std::to_string(call.result) + ":" + expectedData);
	}
	// Checked after the whole table against the final stored bytes of each named attribute.
	std::map<std::string, std::string> finalRaw;
	for (const AttrCall& call : kCalls) {
		if (call.name != nullptr && !call.raw.empty())
			finalRaw[call.name] = call.raw;
	}
	for (const auto& [name, raw] : finalRaw) {
		SCOPED_TRACE(name);
		EXPECT_EQ(Raw(name), raw);
	}
	// The file's data is never touched by attribute calls.
	EXPECT_EQ(ReadFile(At("settings")), "history data");
}

TEST_P(NodeAttributeTest, RawBytesAfterEachWrite)
{
	BNode node(At("settings").c_str());
	ASSERT_EQ(node.InitCheck(), B_OK);
	for (const AttrCall& call : kCalls) {
		// Skipping the reads and removals leaves the writes in table order, so every intermediate
		// value is checked, not just the last. The row with a negative offset stays in and must
		// store nothing.
		if (call.op != 'w' || call.name == nullptr || call.raw.empty())
			continue;
		SCOPED_TRACE(std::string(call.name) + " at " + std::to_string(call.offset));
		ASSERT_EQ(
		    node.WriteAttr(call.name, call.type, call.offset, call.data.data(), call.data.size()),
		    call.result);
		EXPECT_EQ(Raw(call.name), call.raw);
	}
}

TEST_P(NodeAttributeTest, ValuesPersistAndListAcrossOpenModes)
{
	{
		// The inner scope closes the writer before the reader opens, so the values must come from
		// what was stored and not from the object that wrote them.
		BFile writer(At("settings").c_str(), B_WRITE_ONLY | B_CREATE_FILE);
		ASSERT_EQ(writer.InitCheck(), B_OK);
		int32 two = 2;
		ASSERT_EQ(writer.WriteAttr("Version", B_INT32_TYPE, 0, &two, sizeof(two)), 4);
		BString text("/home/me");
		ASSERT_EQ(writer.WriteAttrString("FilePanelPath", &text), B_OK);
		ASSERT_EQ(writer.Sync(), B_OK);
	}
	BFile reader(At("settings").c_str(), B_READ_ONLY);
	ASSERT_EQ(reader.InitCheck(), B_OK);
	int32 version = 0;
	EXPECT_EQ(reader.ReadAttr("Version", B_INT32_TYPE, 0, &version, sizeof(version)), 4);
	EXPECT_EQ(version, 2);
	BString text;
	ASSERT_EQ(reader.ReadAttrString("FilePanelPath", &text), B_OK);
	EXPECT_STREQ(text.String(), "/home/me");
	// WriteAttrString stores the closing zero too: eight characters and the zero make 9 bytes
	// after the type.
	EXPECT_EQ(Raw("FilePanelPath"), "RTSC" + std::string("/home/me\0", 9));

	std::vector<std::string> names;
	char name[B_ATTR_NAME_LENGTH];
	while (reader.GetNextAttrName(name) == B_OK)
		names.push_back(name);
	// The order in which names are listed is not part of what is tested, so they are sorted first.
	std::sort(names.begin(), names.end());
	EXPECT_EQ(names, (std::vector<std::string>{"FilePanelPath", "Version"}));
	// The loop above ran to the end of the list; after rewinding, the same object must deliver a
	// name again.
	ASSERT_EQ(reader.RewindAttrs(), B_OK);
	EXPECT_EQ(reader.GetNextAttrName(name), B_OK);

	// Writing through a read-only descriptor works: attributes are not file data.
	int32 one = 1;
	EXPECT_EQ(reader.WriteAttr("TextOnly", B_INT32_TYPE, 0, &one, sizeof(one)), 4);

	if (InStore()) {
		struct stat st;
		ASSERT_EQ(stat(StorePath().c_str(), &st), 0);
		// The store must be readable and writable by its owner alone.
		EXPECT_EQ(st.st_mode & 0777, 0600u);
		// Shows that the fallback is really in use: the value must not be in the extended
		// attributes as well.
		EXPECT_LT(getxattr(At("settings").c_str(), "user.Version", nullptr, 0), 0);
		// Removing the last value removes the store itself.
		for (const char* gone : {"Version", "FilePanelPath", "TextOnly"})
			ASSERT_EQ(reader.RemoveAttr(gone), B_OK);
		EXPECT_NE(access(StorePath().c_str(), F_OK), 0);
	} else {
		// With extended attributes in use, no store file may appear beside the data file.
		EXPECT_NE(access(StorePath().c_str(), F_OK), 0);
	}
}

TEST_P(NodeAttributeTest, LinkedPathSharesTheFilesAttributes)
{
	MakeLink("settings", "alias");
	BNode viaLink(At("alias").c_str());
	ASSERT_EQ(viaLink.InitCheck(), B_OK);
	int32 seven = 7;
	// The value belongs to the file the link points to, so a node opened by the real path must see
	// it, in either mode.
	ASSERT_EQ(viaLink.WriteAttr("RecurseDirs", B_INT32_TYPE, 0, &seven, 4), 4);
	BNode direct(At("settings").c_str());
	int32 value = 0;
	EXPECT_EQ(direct.ReadAttr("RecurseDirs", B_INT32_TYPE, 0, &value, 4), 4);
	EXPECT_EQ(value, 7);
}

// A type of its own lets this suite be instantiated with one mode while reusing the fixture's
// set-up.
class DamagedStoreTest : public NodeAttributeTest {};

TEST_P(DamagedStoreTest, IsAnErrorNotACrash)
{
	// Among these are an empty file, the mark with nothing after it, and a header that counts one
	// record whose name claims 0x7fffffff bytes although the data ends at byte 16. Lengths must be
	// checked against the data before they are used.
	const std::string kDamaged[] = {
	    "",
	    "RXAT",
	    "RXAT\x01\0\0\0\x05\0\0\0",
	    std::string("RXAT\x01\0\0\0\x01\0\0\0\xff\xff\xff\x7f", 16),
	    "NOPE\x01\0\0\0\0\0\0\0",
	};
	for (const std::string& content : kDamaged) {
		SCOPED_TRACE(content.size());
		int fd = open(StorePath().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
		ASSERT_GE(fd, 0);
		ASSERT_EQ(write(fd, content.data(), content.size()), ssize_t(content.size()));
		close(fd);
		// A new node for each content, opened after the store was rewritten.
		BNode node(At("settings").c_str());
		int32 value;
		// The error must differ from B_ENTRY_NOT_FOUND, so that a store which cannot be parsed is
		// not taken for a file without attributes.
		EXPECT_EQ(node.ReadAttr("RecurseDirs", B_INT32_TYPE, 0, &value, 4), B_BAD_DATA);
	}
}

// What this process has read from files so far, in bytes.
uint64_t bytes_read_by_this_process()
{
	std::ifstream io("/proc/self/io");
	std::string key;
	uint64_t value = 0;
	while (io >> key >> value) {
		// The kernel's rchar counts bytes returned by read calls even when they come from the page
		// cache, so repeated reads of a cached file still show up.
		if (key == "rchar:")
			return value;
	}
	// Without the counter both samples are 0, and the lower bound in the test that uses them fails
	// instead of passing unnoticed.
	return 0;
}

// What the calls made of standard error.
std::vector<std::string> standard_error_of(const std::string& file,
                                           const std::function<void()>& calls)
{
	// Flushed before the switch, so that text already buffered does not land in the capture file.
	fflush(stderr);
	int saved = dup(STDERR_FILENO);
	int capture = open(file.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
	dup2(capture, STDERR_FILENO);
	calls();
	// Flushed again before the descriptor is put back, or buffered output of the calls would go to
	// the real standard error and be missing from the result.
	fflush(stderr);
	dup2(saved, STDERR_FILENO);
	close(saved);
	close(capture);
	std::ifstream said(file);
	std::vector<std::string> lines;
	for (std::string line; std::getline(said, line);)
		lines.push_back(line);
	return lines;
}

class FallbackStoreTest : public NodeAttributeTest {};

TEST_P(FallbackStoreTest, ARunOfReadsReadsALargeStoreOnce)
{
	// At 8 MiB the store outweighs any small reads around it, so the byte counter tells one
	// reading from two.
	const std::string large(8 * 1024 * 1024, 'x');
	{
		BNode node(At("settings").c_str());
		ASSERT_EQ(node.WriteAttr("Large", B_RAW_TYPE, 0, large.data(), large.size()),
		          ssize_t(large.size()));
		int32 value = 1;
		ASSERT_EQ(node.WriteAttr("RecurseDirs", B_INT32_TYPE, 0, &value, 4), 4);
	}
	// Another process's save replaces the store: what this one parsed is no longer it.
	std::string data = ReadFile(StorePath());
	std::string replaced = StorePath() + ".new";
	int fd = open(replaced.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
	ASSERT_EQ(write(fd, data.data(), data.size()), ssize_t(data.size()));
	close(fd);
	// The rename puts a different file with equal content at the store's path. Anything remembered
	// from the writes above must be recognized as out of date.
	ASSERT_EQ(rename(replaced.c_str(), StorePath().c_str()), 0);

	// Sampled after ReadFile above, whose own 8 MiB would otherwise be counted.
	const uint64_t before = bytes_read_by_this_process();
	BNode node(At("settings").c_str());
	for (int i = 0; i < 12; i++) {
		int32 value = 0;
		ASSERT_EQ(node.ReadAttr("RecurseDirs", B_INT32_TYPE, 0, &value, 4), 4);
		EXPECT_EQ(value, 1);
	}
	const uint64_t read = bytes_read_by_this_process() - before;
	// Twelve separate readings would come to about 96 MiB. The two bounds allow one full reading
	// plus small change: fewer bytes would mean the old copy was used, twice as many that the
	// store was parsed again.
	EXPECT_GE(read, data.size()) << "the replaced store is read again";
	EXPECT_LT(read, 2 * data.size()) << "and only once for twelve reads";
}

TEST_P(FallbackStoreTest, ASaveRemovesTheTemporaryFilesOfAKilledSave)
{
	const std::string stale = StorePath() + ".Ab3xYz";
	const std::string fresh = StorePath() + ".Qw9Rt2"; // another save may be writing it now
	// As old as the stale file but with another kind of ending, so age alone must not be enough to
	// delete a file.
	const std::string other = StorePath() + ".damaged";
	for (const std::string& path : {stale, fresh, other}) {
		int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
		ASSERT_GE(fd, 0);
		close(fd);
	}
	// Access and modification time, in that order, both set an hour back. The fresh file keeps its
	// present time and so has to survive.
	const timespec hourAgo[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
	ASSERT_EQ(utimensat(AT_FDCWD, stale.c_str(), hourAgo, 0), 0);
	ASSERT_EQ(utimensat(AT_FDCWD, other.c_str(), hourAgo, 0), 0);

	BNode node(At("settings").c_str());
	int32 value = 1;
	// The clean-up is part of saving, so a single write has to trigger it.
	ASSERT_EQ(node.WriteAttr("RecurseDirs", B_INT32_TYPE, 0, &value, 4), 4);
	EXPECT_NE(access(stale.c_str(), F_OK), 0) << "the killed save's file is gone";
	EXPECT_EQ(access(fresh.c_str(), F_OK), 0);
	EXPECT_EQ(access(other.c_str(), F_OK), 0);
	EXPECT_EQ(parse_store(ReadFile(StorePath()))["RecurseDirs"], le32(B_INT32_TYPE) + le32(1));
}

TEST_P(FallbackStoreTest, AStoreThatIsAFolderOrALinkIsNamedOnceOnStandardError)
{
	for (bool link : {false, true}) {
		SCOPED_TRACE(link ? "a link" : "a folder");
		const std::string folder = At(link ? "linked" : "folder");
		ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
		MakeFile(link ? "linked/settings" : "folder/settings");
		const std::string store = folder + "/.settings.attributes";
		if (link) {
			MakeFile("elsewhere");
			// The link points to an existing plain file, so the write must be refused for being a
			// link and not for a missing target.
			ASSERT_EQ(symlink(At("elsewhere").c_str(), store.c_str()), 0);
		} else {
			ASSERT_EQ(mkdir(store.c_str(), 0700), 0);
		}
		std::vector<std::string> lines = standard_error_of(At("stderr"), [&] {
			BNode node((folder + "/settings").c_str());
			// Every write has to fail, yet the three together may print one line only, or a
			// program that saves often would flood its log.
			for (int32 value : {0, 1, 0}) {
				EXPECT_LT(node.WriteAttr("RecurseDirs", B_INT32_TYPE, 0, &value, 4), 0);
			}
		});
		ASSERT_EQ(lines.size(), 1u);
		EXPECT_NE(lines[0].find(store), std::string::npos) << lines[0];
		EXPECT_NE(lines[0].find(link ? "symbolic link" : "folder"), std::string::npos) << lines[0];
	}
}

INSTANTIATE_TEST_SUITE_P(Store, FallbackStoreTest, ::testing::Values(Storage::kStoreBesideFile));

// A plain test and not a parameterized one, because it needs the outcomes of both modes side by
// side.
TEST(NodeAttributeModes, BothModesGiveTheSameResults)
{
	std::vector<std::string> results[2];
	for (int mode = 0; mode < 2; mode++) {
		// A new folder for each pass, so the second mode starts without attributes, as the table's
		// first row expects.
		TempFolder folder;
		ASSERT_TRUE(folder.Make("storage-modes")) << folder.Error();
		std::string file = folder.At("settings");
		int fd = open(file.c_str(), O_WRONLY | O_CREAT, 0644);
		ASSERT_GE(fd, 0);
		close(fd);
		set_attribute_fallback_for_testing(mode == 1);
		{
			// The inner scope closes the node before the switch is reset, so it lives entirely
			// within one mode.
			BNode node(file.c_str());
			ASSERT_EQ(node.InitCheck(), B_OK);
			results[mode] = run_calls(node);
		}
		set_attribute_fallback_for_testing(false);
	}
	EXPECT_EQ(results[0], results[1]);
}

// Only the store beside the file can be damaged.
INSTANTIATE_TEST_SUITE_P(Store, DamagedStoreTest, ::testing::Values(Storage::kStoreBesideFile));

// The last argument turns the parameter into a readable suffix, so a failing test's name ends in
// Xattr or Store and not in an index.
INSTANTIATE_TEST_SUITE_P(Modes, NodeAttributeTest,
                         ::testing::Values(Storage::kExtendedAttributes, Storage::kStoreBesideFile),
                         [](const ::testing::TestParamInfo<Storage>& info) {
	                         return info.param == Storage::kExtendedAttributes
	                                    ? std::string("Xattr")
	                                    : std::string("Store");
                         });

} // namespace
