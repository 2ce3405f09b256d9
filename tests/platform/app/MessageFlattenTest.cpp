/*
 * Checks how a BMessage is turned into bytes and read back, through a buffer and through a stream.
 * Good messages go through flatten and unflatten and must return with equal text and equal bytes,
 * while kGolden pins the layout itself. Damaged input comes from Builder, from altered copies of
 * kGolden or from cut messages, and must be refused with a negative status that leaves the target
 * message as it was. The size-limit test changes a setting that lives outside the message, so it
 * has to put it back before a failing check can leave the test.
 */
#include "platform/app/Message.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/app/MessageFormat.h"
#include "platform/app/Messenger.h"
#include "platform/support/DataIO.h"

namespace {

typedef std::vector<uint8> Bytes;

// Sizes the buffer from FlattenedSize, so the message has to fit the form. The check is an EXPECT
// because the ASSERT macros of gtest need a function that returns void; after a failed Flatten the
// bytes are still returned and the test goes on.
Bytes flatten(const BMessage& message)
{
	Bytes bytes(size_t(message.FlattenedSize()));
	EXPECT_EQ(message.Flatten(reinterpret_cast<char*>(bytes.data()), ssize_t(bytes.size())), B_OK);
	return bytes;
}

// Hands the status on unchecked, because callers expect success in some tests and a certain error
// in others.
status_t unflatten(const Bytes& bytes, BMessage* message)
{
	return message->Unflatten(reinterpret_cast<const char*>(bytes.data()), ssize_t(bytes.size()));
}

// Builds flattened messages by hand, for inputs that Flatten would never write.
class Builder {
public:
	// Shifting writes the low byte first whatever the byte order of the host: 71 becomes 71, 0, 0,
	// 0. Like the other appending methods it returns the builder itself, so that calls can be
	// chained.
	Builder& U32(uint32 value)
	{
		for (int i = 0; i < 4; i++)
			fBytes.push_back(uint8(value >> (8 * i)));
		return *this;
	}
	Builder& U8(uint8 value)
	{
		fBytes.push_back(value);
		return *this;
	}
	// Appends the characters alone, without a length or a closing null. A std::string built with
	// an explicit length can carry a null inside, as the "name with a null" case needs.
	Builder& Text(const std::string& text)
	{
		fBytes.insert(fBytes.end(), text.begin(), text.end());
		return *this;
	}
	Builder& Raw(const Bytes& bytes)
	{
		fBytes.insert(fBytes.end(), bytes.begin(), bytes.end());
		return *this;
	}
	// A header whose total size is filled in by Done.
	Builder& Header(uint32 what, int32 current, uint32 flags, uint32 fieldCount)
	{
		// Magic and version take eight bytes, so in a fresh builder fTotalAt becomes 8. Five more
		// 32-bit numbers follow, which makes the header 28 bytes long.
		Text("RXMF").U32(1);
		fTotalAt = fBytes.size();
		return U32(0).U32(what).U32(uint32(current)).U32(flags).U32(fieldCount);
	}
	// Writes the part of a field that precedes its values. Nothing is checked: the name may be
	// empty, fixed may be 2, and count may differ from the number of Value calls that follow. The
	// corrupt cases depend on that freedom.
	Builder& Field(type_code type, const std::string& name, uint8 fixed, uint32 count)
	{
		return U32(type).U32(uint32(name.size())).Text(name).U8(fixed).U32(count);
	}
	// The length goes in front even in a field marked as fixed size, as in kGolden, where the
	// int32 5 is stored as 4, 0, 0, 0, 5, 0, 0, 0.
	Builder& Value(const Bytes& bytes) { return U32(uint32(bytes.size())).Raw(bytes); }
	Bytes Done()
	{
		// Patches a copy, so the builder keeps its placeholder and can be extended afterwards. The
		// size written is the true length; a case that needs a wrong one alters the returned
		// bytes.
		Bytes bytes = fBytes;
		uint32 total = uint32(bytes.size());
		for (int i = 0; i < 4; i++)
			bytes[fTotalAt + size_t(i)] = uint8(total >> (8 * i));
		return bytes;
	}

private:
	Bytes fBytes;
	// Offset of the total size within fBytes, set by Header. While it is still 0, Done writes the
	// size over the first four bytes.
	size_t fTotalAt = 0;
};

Bytes int32_bytes(int32 value)
{
	Bytes bytes(4);
	// Copies in the byte order of the host, which agrees with the form on a little-endian machine.
	memcpy(bytes.data(), &value, 4);
	return bytes;
}

// The flattened form of BMessage('Test') with "n" = 5 (int32) and "s" = "hi".
const Bytes kGolden = {
    'R',  'X',  'M',  'F',                  // magic
    1,    0,    0,    0,                    // version
    71,   0,    0,    0,                    // total size
    't',  's',  'e',  'T',                  // what, little-endian
    0xff, 0xff, 0xff, 0xff,                 // no current specifier
    0,    0,    0,    0,                    // flags
    2,    0,    0,    0,                    // field count
    'G',  'N',  'O',  'L',                  // B_INT32_TYPE
    1,    0,    0,    0,    'n',            // name
    1,                                      // fixed size
    1,    0,    0,    0,                    // value count
    4,    0,    0,    0,    5,   0,   0, 0, // value
    'R',  'T',  'S',  'C',                  // B_STRING_TYPE
    1,    0,    0,    0,    's',            // name
    0,                                      // variable size
    1,    0,    0,    0,                    // value count
    3,    0,    0,    0,    'h', 'i', 0     // value
};

// Compares with fixed bytes in both directions, since a round trip alone would still pass if
// writer and reader changed the layout together. The 71 bytes are 28 of header, 22 for "n" and 21
// for "s".
TEST(MessageFlattenTest, WritesTheDocumentedBytes)
{
	BMessage message('Test');
	message.AddInt32("n", 5);
	message.AddString("s", "hi");
	EXPECT_EQ(message.FlattenedSize(), ssize_t(kGolden.size()));
	EXPECT_EQ(flatten(message), kGolden);

	BMessage read;
	ASSERT_EQ(unflatten(kGolden, &read), B_OK);
	EXPECT_EQ(read.what, uint32('Test'));
	int32 n = 0;
	ASSERT_EQ(read.FindInt32("n", &n), B_OK);
	EXPECT_EQ(n, 5);
	const char* s = nullptr;
	ASSERT_EQ(read.FindString("s", &s), B_OK);
	EXPECT_STREQ(s, "hi");
}

TEST(MessageFlattenTest, EveryTypeRoundTripsWithItsValueOrder)
{
	entry_ref ref(2049, 77, "Résumé (2).txt");
	ref.set_directory_path("/home/user/Some Folder");
	entry_ref unnamed;
	// The nulls at both ends would shorten the value if any step treated it as a C string.
	const uint8 raw[] = {0, 0xff, 'x', 0};
	const uint8 unknown[] = {9, 8, 7};

	BMessage inner('innr');
	inner.AddString("text", "nested");
	BMessage message('Full');
	message.AddString("text", "one");
	message.AddString("text", "");
	message.AddString("text", "three\nlines");
	message.AddInt32("int", INT32_MIN);
	message.AddInt32("int", INT32_MAX);
	message.AddRef("refs", &ref);
	message.AddRef("refs", &unnamed);
	message.AddData("raw", B_MIME_TYPE, raw, sizeof(raw));
	message.AddRect("frame", BRect(10, 20.5f, -30, 40));
	message.AddBool("flag", false);
	message.AddBool("flag", true);
	message.AddInt64("int64", -1234567890123LL);
	message.AddFloat("float", -0.5f);
	message.AddPoint("point", BPoint(3, 4));
	message.AddMessage("nested", &inner);
	message.AddData("odd", four_char_code("QQQQ"), unknown, sizeof(unknown), false);
	message.AddSpecifier("Window", 4);
	message.AddSpecifier("Poses");
	// With two specifiers the current index is 1, and popping moves it to 0. The checks at the end
	// of the test look for that 0, which shows that the position is flattened along with the
	// fields.
	ASSERT_EQ(message.PopSpecifier(), B_OK);

	Bytes bytes = flatten(message);
	EXPECT_EQ(bytes.size(), size_t(message.FlattenedSize()));
	BMessage read;
	ASSERT_EQ(unflatten(bytes, &read), B_OK);
	// The text form compares the messages as a whole, and flattening again catches a difference
	// that the text might not show. The lookups below then confirm single values by name and
	// index.
	EXPECT_EQ(read.ToString(), message.ToString());
	EXPECT_EQ(flatten(read), bytes) << "a second round trip changed the bytes";

	const char* text = nullptr;
	// Index 2 is right only if the empty string at index 1 kept its place.
	ASSERT_EQ(read.FindString("text", 2, &text), B_OK);
	EXPECT_STREQ(text, "three\nlines");
	int32 number = 0;
	ASSERT_EQ(read.FindInt32("int", 1, &number), B_OK);
	EXPECT_EQ(number, INT32_MAX);
	entry_ref foundRef;
	ASSERT_EQ(read.FindRef("refs", 0, &foundRef), B_OK);
	EXPECT_EQ(foundRef, ref);
	EXPECT_STREQ(foundRef.directory_path(), "/home/user/Some Folder");
	// foundRef still holds the first ref here, so the null name also proves that FindRef replaces
	// what was there before.
	ASSERT_EQ(read.FindRef("refs", 1, &foundRef), B_OK);
	EXPECT_EQ(foundRef.name, nullptr);
	const void* data = nullptr;
	ssize_t size = 0;
	ASSERT_EQ(read.FindData("raw", B_MIME_TYPE, &data, &size), B_OK);
	ASSERT_EQ(size, ssize_t(sizeof(raw)));
	EXPECT_EQ(memcmp(data, raw, sizeof(raw)), 0);
	ASSERT_EQ(read.FindData("odd", four_char_code("QQQQ"), &data, &size), B_OK);
	ASSERT_EQ(size, ssize_t(sizeof(unknown)));
	EXPECT_EQ(memcmp(data, unknown, sizeof(unknown)), 0);
	BRect frame;
	ASSERT_EQ(read.FindRect("frame", &frame), B_OK);
	EXPECT_EQ(frame, BRect(10, 20.5f, -30, 40));
	bool flag = false;
	ASSERT_EQ(read.FindBool("flag", 1, &flag), B_OK);
	EXPECT_TRUE(flag);
	BMessage nested;
	ASSERT_EQ(read.FindMessage("nested", &nested), B_OK);
	ASSERT_EQ(nested.FindString("text", &text), B_OK);
	EXPECT_STREQ(text, "nested");

	// The specifier stack and its current position come back too.
	int32 index = -1;
	const char* property = nullptr;
	ASSERT_EQ(read.GetCurrentSpecifier(&index, nullptr, nullptr, &property), B_OK);
	EXPECT_EQ(index, 0);
	EXPECT_STREQ(property, "Window");
}

// Flatten must write at the current position and Unflatten must consume exactly one message, or
// several messages could not share a stream. The three bytes in front make sure that no offset is
// taken from the start of the stream.
TEST(MessageFlattenTest, StreamsReadAndWriteAtTheirPosition)
{
	BMessage first('frst');
	first.AddString("text", "a");
	BMessage second('scnd');
	second.AddInt32("n", 2);

	BMallocIO stream;
	ASSERT_EQ(stream.Write("pre", 3), 3);
	ssize_t written = 0;
	ASSERT_EQ(first.Flatten(&stream, &written), B_OK);
	EXPECT_EQ(written, first.FlattenedSize());
	ASSERT_EQ(second.Flatten(&stream), B_OK);
	EXPECT_EQ(stream.BufferLength(), size_t(3 + first.FlattenedSize() + second.FlattenedSize()));

	ASSERT_EQ(stream.Seek(3, SEEK_SET), 3);
	BMessage read;
	ASSERT_EQ(read.Unflatten(&stream), B_OK);
	EXPECT_EQ(read.what, uint32('frst'));
	// Reading beyond this point would make the next Unflatten start in the middle of the second
	// message.
	EXPECT_EQ(stream.Position(), 3 + first.FlattenedSize());
	ASSERT_EQ(read.Unflatten(&stream), B_OK);
	EXPECT_EQ(read.what, uint32('scnd'));
	EXPECT_TRUE(read.HasInt32("n"));
	EXPECT_FALSE(read.HasString("text")) << "unflattening must replace the old fields";
	EXPECT_NE(read.Unflatten(&stream), B_OK) << "the stream has ended";
}

TEST(MessageFlattenTest, FlattenIntoAShortBufferFails)
{
	// The buffer is one byte short, the closest miss, so a size check that is off by one shows
	// here.
	BMessage message('shrt');
	message.AddString("text", "some text");
	std::vector<char> buffer(size_t(message.FlattenedSize() - 1));
	EXPECT_EQ(message.Flatten(buffer.data(), ssize_t(buffer.size())), B_BUFFER_OVERFLOW);
}

// Every length of the form is 32 bits and a reader refuses a total above 2 GiB - 1, so no
// larger message may be written. The limit is lowered through the test seam to try it on
// messages of a few bytes; the last case checks the form's own limit on the sizes alone.
TEST(MessageFlattenTest, AMessagePastTheFormsLimitDoesNotFlatten)
{
	// By the layout of kGolden, inner takes 28 bytes of header, 17 for the head of its field, 4
	// for the value length and 300 of data, 349 in all. The first two cases thus run with limits
	// of 349 and 348.
	BMessage inner('innr');
	inner.AddData("blob", B_RAW_TYPE, std::string(300, 'x').data(), 300);
	BMessage outer('outr');
	outer.AddMessage("nested", &inner);
	outer.AddString("text", "after the nested message");
	// Both sizes are taken while the normal limit holds, because under a lowered one FlattenedSize
	// gives an error in place of a size.
	const size_t innerSize = size_t(inner.FlattenedSize());
	const size_t outerSize = size_t(outer.FlattenedSize());

	const struct {
		const char* name;
		const BMessage* message;
		size_t limit;
		bool fits;
	} cases[] = {
	    {"exactly at the limit", &inner, innerSize, true},
	    {"one byte past the limit", &inner, innerSize - 1, false},
	    {"a nested message keeps its container within the limit", &outer, outerSize, true},
	    {"a container past the limit", &outer, outerSize - 1, false},
	    {"a nested message past the limit", &outer, innerSize - 1, false},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		set_flatten_limit_for_testing(c.limit);
		// This call gives the size even when it is past the limit, unlike the method of BMessage.
		// The 16 spare bytes rule out a short buffer as the reason for an error, and the 0x55
		// filling reveals a stray write.
		const size_t size = MessageFormat::FlattenedSize(*c.message);
		std::vector<char> buffer(size + 16, '\x55');
		BMallocIO stream;
		// Starts at -1 so that the 0 expected after a refusal must have been stored by Flatten.
		ssize_t written = -1;
		status_t toBuffer = c.message->Flatten(buffer.data(), ssize_t(buffer.size()));
		status_t toStream = c.message->Flatten(&stream, &written);
		// Zero restores the form's own limit. This comes before the checks because a failing
		// ASSERT returns from the test and would leave the low limit in force for the tests after
		// it.
		set_flatten_limit_for_testing(0);

		if (c.fits) {
			EXPECT_EQ(toBuffer, B_OK);
			EXPECT_EQ(toStream, B_OK);
			EXPECT_EQ(written, ssize_t(size));
			BMessage read;
			ASSERT_EQ(read.Unflatten(buffer.data(), ssize_t(size)), B_OK);
			EXPECT_EQ(read.what, c.message->what);
			continue;
		}
		EXPECT_EQ(toBuffer, B_BUFFER_OVERFLOW);
		EXPECT_EQ(toStream, B_BUFFER_OVERFLOW);
		EXPECT_EQ(written, 0);
		EXPECT_EQ(stream.BufferLength(), 0u) << "nothing reaches the stream";
		EXPECT_EQ(buffer, std::vector<char>(size + 16, '\x55')) << "nothing reaches the buffer";
		set_flatten_limit_for_testing(c.limit);
		EXPECT_EQ(c.message->FlattenedSize(), ssize_t(B_BUFFER_OVERFLOW));
		set_flatten_limit_for_testing(0);
	}

	// The form's own limit: what a reader takes, and nothing whose 32-bit lengths would wrap.
	EXPECT_EQ(MessageFormat::CheckSize(MessageFormat::kMaxSize), B_OK);
	EXPECT_EQ(MessageFormat::CheckSize(size_t(MessageFormat::kMaxSize) + 1), B_BUFFER_OVERFLOW);
	// Cut to 32 bits this size would be 100 and would pass, so the comparison has to be made in
	// size_t.
	EXPECT_EQ(MessageFormat::CheckSize((size_t(1) << 32) + 100), B_BUFFER_OVERFLOW);
}

// Cuts one message at each length from 0 to one byte less than the whole, so the end of input
// falls inside each part of the header, a ref, a string and a nested message.
TEST(MessageFlattenTest, EveryTruncationIsRefused)
{
	BMessage message('Trnc');
	entry_ref ref(1, 2, "name");
	ref.set_directory_path("/dir");
	message.AddRef("refs", &ref);
	message.AddString("text", "value");
	BMessage inner('innr');
	inner.AddInt32("n", 1);
	message.AddMessage("inner", &inner);
	Bytes bytes = flatten(message);

	for (size_t length = 0; length < bytes.size(); length++) {
		SCOPED_TRACE(length);
		Bytes cut(bytes.begin(), bytes.begin() + ptrdiff_t(length));
		// Filled beforehand, so that a reader which stored fields before it met the cut would be
		// caught.
		BMessage read('kept');
		read.AddString("old", "field");
		EXPECT_LT(unflatten(cut, &read), 0);
		EXPECT_EQ(read.what, uint32('kept')) << "a failed unflatten changed the message";
		EXPECT_TRUE(read.HasString("old"));

		BMemoryIO stream(cut.data(), cut.size());
		EXPECT_LT(read.Unflatten(&stream), 0);
	}
}

TEST(MessageFlattenTest, CorruptInputsAreRefused)
{
	// The deduced return type is Builder and not a reference, so each caller gets a copy that
	// outlives the temporary.
	auto header = [](uint32 fields) { return Builder().Header('Bad!', -1, 0, fields); };
	// Takes the bytes by value, so each case alters its own copy of kGolden.
	auto withByte = [](Bytes bytes, size_t at, uint8 value) {
		bytes[at] = value;
		return bytes;
	};
	// Adds a byte after Done has stored the size, so an empty message claims 28 bytes inside a
	// value of 29.
	auto withTail = [](Bytes bytes) {
		bytes.push_back(0);
		return bytes;
	};
	Bytes deep;
	{
		// Each round wraps the message so far in a new one, giving 40 levels around the innermost.
		// Flatten accepts this depth; the reader must not.
		BMessage message('deep');
		for (int i = 0; i < 40; i++) {
			BMessage outer('deep');
			outer.AddMessage("m", &message);
			message = outer;
		}
		deep = flatten(message);
	}

	struct Case {
		const char* label;
		Bytes input;
	};
	// The offsets into kGolden are 0 for the magic, 4 for the version, 8 for the total size, 20
	// for the flags and 24 for the field count. The sizes sit next to the real ones: 72 is one
	// more than the 71 bytes present, 70 cuts the final null of "hi", and 27 is one less than the
	// header. The huge value count of 0x40000000 times four bytes is 2^32, which is 0 in 32 bits.
	const Case cases[] = {
	    {"empty input", {}},
	    {"wrong magic", withByte(kGolden, 0, 'Q')},
	    {"unknown version", withByte(kGolden, 4, 2)},
	    {"total larger than the input", withByte(kGolden, 8, 72)},
	    {"total smaller than the header", withByte(kGolden, 8, 27)},
	    {"total cuts the last value", withByte(kGolden, 8, 70)},
	    {"unknown flag", withByte(kGolden, 20, 2)},
	    {"more fields than written", withByte(kGolden, 24, 3)},
	    {"huge field count", Builder().Header('Bad!', -1, 0, 0xffffffffu).Done()},
	    {"bytes after the last field", Builder(header(0)).U8(0).Done()},
	    {"empty name", header(1).Field(B_INT32_TYPE, "", 1, 1).Value(int32_bytes(1)).Done()},
	    {"name longer than the input", header(1).U32(B_INT32_TYPE).U32(1000).Text("ab").Done()},
	    {"name with a null",
	     header(1).Field(B_INT32_TYPE, std::string("a\0b", 3), 1, 1).Value(int32_bytes(1)).Done()},
	    {"fixed-size flag of 2",
	     header(1).Field(B_INT32_TYPE, "n", 2, 1).Value(int32_bytes(1)).Done()},
	    {"no values", header(1).Field(B_INT32_TYPE, "n", 1, 0).Done()},
	    {"huge value count", header(1).Field(B_INT32_TYPE, "n", 1, 0x40000000).Done()},
	    {"value longer than the input", header(1).Field(B_RAW_TYPE, "r", 0, 1).U32(500).Done()},
	    {"int32 of three bytes", header(1).Field(B_INT32_TYPE, "n", 1, 1).Value({1, 2, 3}).Done()},
	    {"rect of eight bytes", header(1).Field(B_RECT_TYPE, "r", 1, 1).Value(Bytes(8)).Done()},
	    {"string without its null",
	     header(1).Field(B_STRING_TYPE, "s", 0, 1).Value({'h', 'i'}).Done()},
	    {"empty string value", header(1).Field(B_STRING_TYPE, "s", 0, 1).Value({}).Done()},
	    {"field of any type", header(1).Field(B_ANY_TYPE, "a", 0, 1).Value({1}).Done()},
	    {"fixed values of two sizes",
	     header(1).Field(B_RAW_TYPE, "r", 1, 2).Value({1}).Value({1, 2}).Done()},
	    {"duplicate names", header(2)
	                            .Field(B_INT32_TYPE, "n", 1, 1)
	                            .Value(int32_bytes(1))
	                            .Field(B_INT32_TYPE, "n", 1, 1)
	                            .Value(int32_bytes(2))
	                            .Done()},
	    {"current specifier without specifiers", Builder().Header('Bad!', 0, 0, 0).Done()},
	    {"current specifier below -1", Builder().Header('Bad!', -2, 0, 0).Done()},
	    {"ref with a name past its end",
	     header(1)
	         .Field(B_REF_TYPE, "r", 0, 1)
	         .Value(Builder().U32(1).U32(0).U32(0).U32(0).U32(99).Done())
	         .Done()},
	    {"nested message that is not one",
	     header(1).Field(B_MESSAGE_TYPE, "m", 0, 1).Value({'n', 'o', 'p', 'e'}).Done()},
	    {"nested message with bytes after it",
	     header(1)
	         .Field(B_MESSAGE_TYPE, "m", 0, 1)
	         .Value(withTail(Builder().Header('in  ', -1, 0, 0).Done()))
	         .Done()},
	    {"nesting too deep", deep},
	};
	// Each input goes through both the buffer and the stream reader, and the message must still be
	// empty after the two failures.
	for (const Case& row : cases) {
		SCOPED_TRACE(row.label);
		BMessage read;
		EXPECT_LT(unflatten(row.input, &read), 0);
		BMemoryIO stream(row.input.data(), row.input.size());
		EXPECT_LT(read.Unflatten(&stream), 0);
		EXPECT_TRUE(read.IsEmpty());
	}
}

// A stream that promises a huge message and then ends; counts what is asked of it.
class ShortStream : public BDataIO {
public:
	explicit ShortStream(Bytes bytes) : fBytes(std::move(bytes)) {}
	ssize_t Read(void* buffer, size_t size) override
	{
		// fPosition never passes the end of fBytes, so the subtraction cannot wrap. At the end
		// count is 0, which tells the reader that nothing is left.
		size_t count = std::min(size, fBytes.size() - fPosition);
		memcpy(buffer, fBytes.data() + fPosition, count);
		fPosition += count;
		// Records the size asked for, not the size delivered, because the request shows how much
		// room the reader had set aside.
		fLargestRequest = std::max(fLargestRequest, size);
		return ssize_t(count);
	}
	ssize_t Write(const void*, size_t) override { return B_NOT_ALLOWED; }
	size_t fLargestRequest = 0;

private:
	Bytes fBytes;
	size_t fPosition = 0;
};

// The length field becomes 0x7f000000, or 2130706432, which is below the 2 GiB limit and so cannot
// be refused by its size alone. The stream holds 71 bytes, and the reader has to find that out
// with requests of at most 1 MiB.
TEST(MessageFlattenTest, StreamReadsAreBoundedByWhatTheStreamHolds)
{
	Bytes bytes = kGolden;
	// Claim almost 2 GiB.
	bytes[8] = 0;
	bytes[9] = 0;
	bytes[10] = 0;
	bytes[11] = 0x7f;
	ShortStream stream(bytes);
	BMessage read;
	EXPECT_EQ(read.Unflatten(&stream), B_BAD_DATA);
	EXPECT_LE(stream.fLargestRequest, size_t(1) << 20)
	    << "the reader trusted the length field with its allocation";
}

// A default messenger has no target, yet its team must survive the trip while it stays invalid.
TEST(MessageFlattenTest, MessengersFlattenToTheTeamTheyName)
{
	BMessage message;
	BMessenger messenger;
	ASSERT_EQ(message.AddMessenger("target", messenger), B_OK);
	BMessage read;
	ASSERT_EQ(unflatten(flatten(message), &read), B_OK);
	BMessenger found;
	ASSERT_EQ(read.FindMessenger("target", &found), B_OK);
	EXPECT_FALSE(found.IsValid());
	EXPECT_EQ(found.Team(), messenger.Team());
}

} // namespace

// Adding and flattening a pointer both succeed, so the refusal has to come from the reader. It
// covers the whole message: the valid "kept" field does not get through either.
TEST(MessageFlattenTest, AddressesAreNotTakenFromAByteStream)
{
	int local = 0;
	BMessage message('ptrs');
	ASSERT_EQ(message.AddPointer("where", &local), B_OK);
	ASSERT_EQ(message.AddInt32("kept", 7), B_OK);
	Bytes bytes = flatten(message);

	BMessage read('prev');
	EXPECT_EQ(unflatten(bytes, &read), B_BAD_DATA);
	EXPECT_EQ(read.what, uint32('prev')) << "a refused input must leave the message as it was";
}
