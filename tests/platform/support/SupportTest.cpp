/*
 * Checks small support classes mostly at their edges: null and negative inputs, indices out of
 * range, rectangles that just touch and reads past the end. The cases share no fixture or state,
 * so each can run alone.
 */
#include <gtest/gtest.h>

#include "platform/support/ByteOrder.h"
#include "platform/support/DataIO.h"
#include "platform/support/List.h"
#include "platform/support/Rect.h"
#include "platform/support/String.h"

TEST(StringTest, NullAndLengthLimitedInputs)
{
	BString unset(static_cast<const char*>(nullptr));
	EXPECT_STREQ("", unset.String());

	// The length is an upper limit: a zero byte ends the text earlier, and -1 gives an empty
	// string, not the whole text.
	struct {
		const char* text;
		int32 length;
		const char* expected;
	} rows[] = {
	    {"abcdef", 3, "abc"}, {"ab\0cd", 5, "ab"}, {"abc", 0, ""},
	    {"abc", -1, ""},      {nullptr, 4, ""},
	};
	for (const auto& row : rows) {
		SCOPED_TRACE(row.expected);
		EXPECT_STREQ(row.expected, BString(row.text, row.length).String());
	}
}

TEST(StringTest, AppendNumbersAndCompare)
{
	BString text("v");
	text << int32(5) << "." << uint32(1) << '!';
	EXPECT_STREQ("v5.1!", text.String());
	EXPECT_TRUE(text == "v5.1!");
	EXPECT_LT(BString("a").Compare("b"), 0);
	text.Truncate(2);
	EXPECT_EQ(2, text.Length());
}

TEST(ListTest, InsertRemoveAndBounds)
{
	int a = 1, b = 2, c = 3;
	BList list(10);
	EXPECT_TRUE(list.AddItem(&a));
	EXPECT_TRUE(list.AddItem(&c));
	// Inserting at 1 moves c to index 2; index 7 is past the end and is refused without changing
	// the list.
	EXPECT_TRUE(list.AddItem(&b, 1));
	EXPECT_FALSE(list.AddItem(&b, 7));
	ASSERT_EQ(3, list.CountItems());
	EXPECT_EQ(&b, list.ItemAt(1));
	EXPECT_EQ(nullptr, list.ItemAt(3));
	EXPECT_EQ(nullptr, list.ItemAt(-1));
	// The cast selects removal by index, as a bare 0 could also mean a null pointer. The rest
	// moves down, so c is then at 1.
	EXPECT_EQ(&a, list.RemoveItem(int32(0)));
	EXPECT_EQ(1, list.IndexOf(&c));
	EXPECT_TRUE(list.RemoveItem(&c));
	EXPECT_FALSE(list.RemoveItem(&c));
	EXPECT_EQ(nullptr, list.RemoveItem(int32(5)));
	EXPECT_EQ(10, list.BlockSize());
}

TEST(RectTest, ToolkitConventionAndRelations)
{
	// Width is right minus left, 500 - 100 = 400, yet the right and bottom edges belong to the
	// rectangle, so touching at one corner counts as intersecting.
	BRect frame(100, 100, 500, 400);
	EXPECT_EQ(400, frame.Width());
	EXPECT_EQ(300, frame.Height());
	EXPECT_TRUE(frame.Contains(BPoint(500, 400)));
	EXPECT_FALSE(frame.Contains(BPoint(500.5f, 400)));
	EXPECT_TRUE(frame.Intersects(BRect(500, 400, 600, 600)));
	EXPECT_FALSE(frame.Intersects(BRect(501, 0, 600, 50)));
	EXPECT_EQ(BRect(0, 0, 400, 300), frame.OffsetToCopy(0, 0));
	EXPECT_FALSE(BRect().IsValid());
}

TEST(ByteOrderTest, StoredFormsAreLittleEndian)
{
	uint8 bytes[8];
	write_le32(bytes, 0x4C4F4E47);
	EXPECT_EQ(0x47, bytes[0]);
	EXPECT_EQ(0x4C, bytes[3]);
	EXPECT_EQ(0x4C4F4E47u, read_le32(bytes));
	write_lefloat(bytes, 100.0f);
	// 100 is 1.5625 * 2^6, which IEEE 754 single precision stores as 0x42C80000.
	EXPECT_EQ(0x42C80000u, read_le32(bytes));
	write_le64(bytes, 0x0102030405060708ull);
	EXPECT_EQ(0x08, bytes[0]);
	EXPECT_EQ(0x0102030405060708ull, read_le64(bytes));
}

TEST(DataIOTest, MallocIOStreamsAtItsPosition)
{
	BMallocIO io;
	ASSERT_EQ(B_OK, io.WriteExactly("hello", 5));
	EXPECT_EQ(5, io.Position());
	io.Seek(1, SEEK_SET);
	char buffer[8] = {};
	EXPECT_EQ(3, io.Read(buffer, 3));
	EXPECT_STREQ("ell", buffer);
	// Cuts "hello" to "he"; reading at 4, past the new end, gives 0 bytes and no error.
	EXPECT_EQ(B_OK, io.SetSize(2));
	off_t size = 0;
	EXPECT_EQ(B_OK, io.GetSize(&size));
	EXPECT_EQ(2, size);
	EXPECT_EQ(0, io.ReadAt(4, buffer, 1));

	BMemoryIO memory("abc", 3);
	EXPECT_NE(B_OK, memory.ReadExactly(buffer, 4));
	EXPECT_LT(memory.Write("x", 1), 0);
}
