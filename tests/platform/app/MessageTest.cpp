/*
 * Checks BMessage as a container in memory: adding, finding, replacing and removing values by name
 * and index, copying, nesting and the specifier stack. Most tests build a message, then look at
 * the status codes as well as the values, since callers tell a missing name, a bad index and a
 * wrong type apart by them. Outputs are often set to a marker beforehand, which shows whether a
 * failed call wrote to them. The copy tests change one of two messages and examine the other, and
 * the specifier tests rely on the order of pushing and popping.
 */
#include "platform/app/Message.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

TEST(MessageTest, EmptyMessageHasCodeZeroAndNoFields)
{
	BMessage message;
	EXPECT_EQ(message.what, 0u);
	EXPECT_TRUE(message.IsEmpty());
	EXPECT_EQ(message.CountNames(), 0);
	type_code type;
	// Set to 99 so that the 0 below must come from GetInfo.
	int32 count = 99;
	EXPECT_EQ(message.GetInfo("anything", &type, &count), B_NAME_NOT_FOUND);
	EXPECT_EQ(count, 0) << "a missing field must give a count of 0";
}

// Values under one name form a list: "line" holds 12 at index 0 and -3 at index 1, and a find
// without an index takes index 0. An empty string counts as a value like the others.
TEST(MessageTest, AddingAppendsValuesInOrder)
{
	BMessage message('Cmdl');
	ASSERT_EQ(message.AddString("text", "first"), B_OK);
	ASSERT_EQ(message.AddString("text", BString("second")), B_OK);
	ASSERT_EQ(message.AddString("text", ""), B_OK);
	ASSERT_EQ(message.AddInt32("line", 12), B_OK);
	ASSERT_EQ(message.AddInt32("line", -3), B_OK);

	type_code type = 0;
	int32 count = 0;
	ASSERT_EQ(message.GetInfo("text", &type, &count), B_OK);
	EXPECT_EQ(type, B_STRING_TYPE);
	EXPECT_EQ(count, 3);

	const char* expected[] = {"first", "second", ""};
	for (int32 i = 0; i < 3; i++) {
		const char* text = nullptr;
		ASSERT_EQ(message.FindString("text", i, &text), B_OK);
		EXPECT_STREQ(text, expected[i]);
		BString copy;
		ASSERT_EQ(message.FindString("text", i, &copy), B_OK);
		EXPECT_EQ(copy, expected[i]);
	}
	int32 line = 0;
	ASSERT_EQ(message.FindInt32("line", 1, &line), B_OK);
	EXPECT_EQ(line, -3);
	ASSERT_EQ(message.FindInt32("line", &line), B_OK);
	EXPECT_EQ(line, 12);

	// Fields keep the order they were first added in.
	const char* name = nullptr;
	ASSERT_EQ(message.GetInfo(B_ANY_TYPE, 0, &name, &type, &count), B_OK);
	EXPECT_STREQ(name, "text");
	ASSERT_EQ(message.GetInfo(B_ANY_TYPE, 1, &name, &type, &count), B_OK);
	EXPECT_STREQ(name, "line");
	EXPECT_EQ(count, 2);
	// With a type given, the index counts just the fields of that type, so "line" is number 0 here
	// although it is number 1 among all fields.
	ASSERT_EQ(message.GetInfo(B_INT32_TYPE, 0, &name, &type), B_OK);
	EXPECT_STREQ(name, "line");
	// A type that is present but has too few fields gives B_BAD_INDEX; a type that no field has
	// gives B_BAD_TYPE.
	EXPECT_EQ(message.GetInfo(B_INT32_TYPE, 1, &name, &type), B_BAD_INDEX);
	EXPECT_EQ(message.GetInfo(B_REF_TYPE, 0, &name, &type), B_BAD_TYPE);
	EXPECT_EQ(message.CountNames(B_STRING_TYPE), 1);
	EXPECT_EQ(message.CountNames(), 2);
}

// Callers may set a default before a find and use it when the find fails, so each kind of failure
// must leave both the pointer and the BString output alone.
TEST(MessageTest, FindFailuresLeaveTheOutputAlone)
{
	BMessage message;
	message.AddString("name", "value");
	message.AddInt32("number", 5);

	struct Case {
		const char* label;
		const char* name;
		int32 index;
		status_t expected;
	};
	// Each row fails for a single reason. "name" has one value, so index 1 is the first one past
	// the end, and "number" exists but holds an int32.
	const Case cases[] = {
	    {"missing field", "absent", 0, B_NAME_NOT_FOUND},
	    {"index past the last value", "name", 1, B_BAD_INDEX},
	    {"negative index", "name", -1, B_BAD_INDEX},
	    {"wrong type", "number", 0, B_BAD_TYPE},
	    {"null name", nullptr, 0, B_BAD_VALUE},
	};
	for (const Case& row : cases) {
		SCOPED_TRACE(row.label);
		const char* text = "untouched";
		EXPECT_EQ(message.FindString(row.name, row.index, &text), row.expected);
		EXPECT_STREQ(text, "untouched");
		BString string("untouched");
		EXPECT_EQ(message.FindString(row.name, row.index, &string), row.expected);
		EXPECT_EQ(string, "untouched");
		EXPECT_FALSE(message.HasString(row.name, row.index));
	}
	EXPECT_TRUE(message.HasString("name"));
	EXPECT_FALSE(message.HasString("name", 1));
	EXPECT_TRUE(message.HasInt32("number"));
}

TEST(MessageTest, AFieldKeepsTheTypeOfItsFirstValue)
{
	BMessage message;
	ASSERT_EQ(message.AddInt32("mixed", 1), B_OK);
	EXPECT_EQ(message.AddString("mixed", "no"), B_BAD_TYPE);
	EXPECT_EQ(message.AddBool("mixed", true), B_BAD_TYPE);
	// The refused strings and bools must leave no trace: still one value, still an int32.
	int32 count = 0;
	type_code type;
	ASSERT_EQ(message.GetInfo("mixed", &type, &count), B_OK);
	EXPECT_EQ(count, 1);
	EXPECT_EQ(type, B_INT32_TYPE);

	EXPECT_EQ(message.AddString(nullptr, "x"), B_BAD_VALUE);
	EXPECT_EQ(message.AddString("", "x"), B_BAD_VALUE);
	EXPECT_EQ(message.AddString("x", static_cast<const char*>(nullptr)), B_BAD_VALUE);
	// B_ANY_TYPE serves as a wildcard in lookups, so it cannot be the type of a stored field.
	EXPECT_EQ(message.AddData("x", B_ANY_TYPE, "a", 1), B_BAD_VALUE);
	EXPECT_EQ(message.AddData("x", B_INT32_TYPE, "ab", 2), B_BAD_VALUE)
	    << "an int32 must be four bytes";
	EXPECT_EQ(message.AddData("x", B_STRING_TYPE, "ab", 2), B_BAD_VALUE)
	    << "a string must end with its terminating null";
}

// Stores one value of each type under its own name and reads it back with the matching find.
// Extreme or signed values such as INT64_MIN, 0xFFFFFFFF and -300 would show a lost byte or a
// wrong sign.
TEST(MessageTest, EveryTypeTheProgramUsesComesBackAsAdded)
{
	entry_ref ref(3, 1234, "file name.txt");
	ref.set_directory_path("/tmp/some folder");
	// Contains nulls at the start and the end, so size and content are right only if the given
	// length is used.
	const uint8 raw[] = {0, 1, 2, 255, 0};

	BMessage message;
	ASSERT_EQ(message.AddRef("refs", &ref), B_OK);
	ASSERT_EQ(message.AddData("bytes", B_MIME_TYPE, raw, sizeof(raw)), B_OK);
	ASSERT_EQ(message.AddRect("frame", BRect(1.5f, 2, 300, 400.25f)), B_OK);
	ASSERT_EQ(message.AddBool("flag", true), B_OK);
	ASSERT_EQ(message.AddInt64("big", INT64_MIN), B_OK);
	ASSERT_EQ(message.AddFloat("ratio", 0.75f), B_OK);
	ASSERT_EQ(message.AddPoint("where", BPoint(-4, 9)), B_OK);
	ASSERT_EQ(message.AddDouble("exact", 1.0 / 3), B_OK);
	ASSERT_EQ(message.AddUInt32("code", 0xFFFFFFFFu), B_OK);
	ASSERT_EQ(message.AddInt8("tiny", -8), B_OK);
	ASSERT_EQ(message.AddInt16("small", -300), B_OK);

	entry_ref foundRef;
	ASSERT_EQ(message.FindRef("refs", &foundRef), B_OK);
	EXPECT_EQ(foundRef, ref);
	EXPECT_STREQ(foundRef.name, "file name.txt");
	EXPECT_STREQ(foundRef.directory_path(), "/tmp/some folder");
	EXPECT_EQ(foundRef.device, ref.device);
	EXPECT_EQ(foundRef.directory, ref.directory);

	const void* data = nullptr;
	ssize_t size = 0;
	ASSERT_EQ(message.FindData("bytes", B_MIME_TYPE, &data, &size), B_OK);
	ASSERT_EQ(size, ssize_t(sizeof(raw)));
	EXPECT_EQ(memcmp(data, raw, sizeof(raw)), 0);

	BRect rect;
	ASSERT_EQ(message.FindRect("frame", &rect), B_OK);
	EXPECT_EQ(rect, BRect(1.5f, 2, 300, 400.25f));
	bool flag = false;
	ASSERT_EQ(message.FindBool("flag", &flag), B_OK);
	EXPECT_TRUE(flag);
	int64 big = 0;
	ASSERT_EQ(message.FindInt64("big", 0, &big), B_OK);
	EXPECT_EQ(big, INT64_MIN);
	float ratio = 0;
	ASSERT_EQ(message.FindFloat("ratio", 0, &ratio), B_OK);
	EXPECT_EQ(ratio, 0.75f);
	BPoint where;
	ASSERT_EQ(message.FindPoint("where", &where), B_OK);
	EXPECT_EQ(where, BPoint(-4, 9));
	double exact = 0;
	ASSERT_EQ(message.FindDouble("exact", 0, &exact), B_OK);
	// An exact comparison is right here, because the double is stored and returned without
	// arithmetic.
	EXPECT_EQ(exact, 1.0 / 3);
	uint32 code = 0;
	ASSERT_EQ(message.FindUInt32("code", 0, &code), B_OK);
	EXPECT_EQ(code, 0xFFFFFFFFu);
	int8 tiny = 0;
	ASSERT_EQ(message.FindInt8("tiny", 0, &tiny), B_OK);
	EXPECT_EQ(tiny, -8);
	int16 small = 0;
	ASSERT_EQ(message.FindInt16("small", 0, &small), B_OK);
	EXPECT_EQ(small, -300);
}

TEST(MessageTest, NestedMessagesAreCopiesOfTheirOwn)
{
	BMessage inner('innr');
	inner.AddString("text", "inside");
	BMessage outer('outr');
	ASSERT_EQ(outer.AddMessage("child", &inner), B_OK);
	// Comes after AddMessage, so it must not reach the stored child, which keeps its single "text"
	// value.
	inner.AddString("text", "added later");

	BMessage found;
	ASSERT_EQ(outer.FindMessage("child", &found), B_OK);
	EXPECT_EQ(found.what, uint32('innr'));
	int32 count = 0;
	type_code type;
	ASSERT_EQ(found.GetInfo("text", &type, &count), B_OK);
	EXPECT_EQ(count, 1) << "the stored message changed with the original";
	EXPECT_TRUE(outer.HasMessage("child"));

	// Its bytes are the flattened form and parse back into the same message.
	const void* data = nullptr;
	ssize_t size = 0;
	// The pointer leads to the child's flattened bytes. Their size has to equal FlattenedSize of
	// the message found above, or the two ways of reading the child would disagree.
	ASSERT_EQ(outer.FindData("child", B_MESSAGE_TYPE, &data, &size), B_OK);
	EXPECT_EQ(size, found.FlattenedSize());
	BMessage parsed;
	ASSERT_EQ(parsed.Unflatten(static_cast<const char*>(data), size), B_OK);
	EXPECT_EQ(parsed.ToString(), found.ToString());
}

// Covers the copy constructor and the assignment together. The target of the assignment starts
// with another code and a field of its own, both of which must be gone afterwards.
TEST(MessageTest, CopiesAreWholeAndIndependent)
{
	BMessage original('orig');
	original.AddString("text", "a");
	original.AddInt32("n", 1);
	original.AddSpecifier("Window", 3);

	BMessage copy(original);
	BMessage assigned('othr');
	assigned.AddBool("stale", true);
	assigned = original;
	for (BMessage* message : {&copy, &assigned}) {
		EXPECT_EQ(message->what, original.what);
		EXPECT_EQ(message->ToString(), original.ToString());
		EXPECT_FALSE(message->HasBool("stale"));
		// The specifier position is state beside the fields, so it has to be copied too; with one
		// specifier it is 0.
		int32 index = -1;
		EXPECT_EQ(message->GetCurrentSpecifier(&index), B_OK);
		EXPECT_EQ(index, 0);
	}

	// A replaced value and an added one are the two changes that would show through if the
	// messages still shared their fields.
	copy.ReplaceString("text", "changed");
	copy.AddInt32("n", 2);
	const char* text = nullptr;
	ASSERT_EQ(original.FindString("text", &text), B_OK);
	EXPECT_STREQ(text, "a");
	int32 count = 0;
	type_code type;
	original.GetInfo("n", &type, &count);
	EXPECT_EQ(count, 1);
}

// The code is kept while fields and specifiers go. Adding "a" again as an int32 works because the
// old string field no longer fixes its type.
TEST(MessageTest, MakeEmptyRemovesFieldsAndKeepsTheCode)
{
	BMessage message('keep');
	message.AddString("a", "b");
	message.AddSpecifier("Selection");
	ASSERT_EQ(message.MakeEmpty(), B_OK);
	EXPECT_EQ(message.what, uint32('keep'));
	EXPECT_TRUE(message.IsEmpty());
	EXPECT_FALSE(message.HasSpecifiers());
	EXPECT_EQ(message.AddInt32("a", 1), B_OK) << "an emptied name can take a new type";
}

TEST(MessageTest, ReplaceAndRemoveWorkOnOneValue)
{
	BMessage message;
	message.AddString("text", "zero");
	message.AddString("text", "one");
	message.AddString("text", "two");
	message.AddInt32("n", 1);
	message.AddBool("b", false);
	entry_ref first(1, 2, "first");
	message.AddRef("ref", &first);

	// The list goes from zero, one, two to zero, ONE, two and then to ZERO, ONE, two, because a
	// replace without an index changes the first value.
	ASSERT_EQ(message.ReplaceString("text", 1, "ONE"), B_OK);
	ASSERT_EQ(message.ReplaceString("text", "ZERO"), B_OK);
	// Index 3 is one past the last value; a replace never appends there.
	EXPECT_EQ(message.ReplaceString("text", 3, "x"), B_BAD_INDEX);
	EXPECT_EQ(message.ReplaceString("absent", "x"), B_NAME_NOT_FOUND);
	EXPECT_EQ(message.ReplaceInt32("text", 4), B_BAD_TYPE);
	ASSERT_EQ(message.ReplaceInt32("n", 7), B_OK);
	ASSERT_EQ(message.ReplaceBool("b", true), B_OK);
	entry_ref second(1, 3, "second");
	ASSERT_EQ(message.ReplaceRef("ref", &second), B_OK);

	// Removing index 0 moves the later values down, so "ONE" becomes index 0, "two" becomes index
	// 1 and index 2 is empty. Code that removes several values by index has to allow for this
	// shift.
	ASSERT_EQ(message.RemoveData("text", 0), B_OK);
	const char* text = nullptr;
	ASSERT_EQ(message.FindString("text", 0, &text), B_OK);
	EXPECT_STREQ(text, "ONE");
	ASSERT_EQ(message.FindString("text", 1, &text), B_OK);
	EXPECT_STREQ(text, "two");
	EXPECT_FALSE(message.HasString("text", 2));
	EXPECT_EQ(message.RemoveData("text", 5), B_BAD_INDEX);

	int32 n = 0;
	ASSERT_EQ(message.FindInt32("n", &n), B_OK);
	EXPECT_EQ(n, 7);
	bool b = false;
	ASSERT_EQ(message.FindBool("b", &b), B_OK);
	EXPECT_TRUE(b);
	entry_ref ref;
	ASSERT_EQ(message.FindRef("ref", &ref), B_OK);
	EXPECT_EQ(ref, second);

	// Removing the last value removes the field.
	ASSERT_EQ(message.RemoveData("n"), B_OK);
	type_code type;
	EXPECT_EQ(message.GetInfo("n", &type), B_NAME_NOT_FOUND);
	// RemoveName drops the field although two values are left in it, so a second call no longer
	// finds the name.
	ASSERT_EQ(message.RemoveName("text"), B_OK);
	EXPECT_FALSE(message.HasString("text"));
	EXPECT_EQ(message.RemoveName("text"), B_NAME_NOT_FOUND);
}

// Specifiers work as a stack. Adding one makes it current, reading starts from the newest, and
// popping moves on to the one added before it.
TEST(MessageTest, SpecifiersFollowTheScriptingConvention)
{
	BMessage message(B_GET_PROPERTY);
	EXPECT_FALSE(message.HasSpecifiers());
	int32 index = 0;
	EXPECT_EQ(message.GetCurrentSpecifier(&index), B_BAD_SCRIPT_SYNTAX);

	ASSERT_EQ(message.AddSpecifier("Path"), B_OK);
	ASSERT_EQ(message.AddSpecifier("Entry", "notes.txt"), B_OK);
	ASSERT_EQ(message.AddSpecifier("Window", 2), B_OK);
	// A specifier can also be built by hand as a message, with its form as the code and the
	// property and index as fields.
	BMessage whole(B_REVERSE_INDEX_SPECIFIER);
	whole.AddString("property", "Poses");
	whole.AddInt32("index", 0);
	ASSERT_EQ(message.AddSpecifier(&whole), B_OK);
	EXPECT_TRUE(message.HasSpecifiers());

	type_code type = 0;
	int32 count = 0;
	// The specifiers are stored as an ordinary field of messages named "specifiers", one value for
	// each AddSpecifier call.
	ASSERT_EQ(message.GetInfo("specifiers", &type, &count), B_OK);
	EXPECT_EQ(type, B_MESSAGE_TYPE);
	EXPECT_EQ(count, 4);

	struct Expected {
		int32 what;
		const char* property;
		int32 index;
		const char* name;
	};
	// The last one pushed comes first.
	const Expected expected[] = {
	    {B_REVERSE_INDEX_SPECIFIER, "Poses", 0, nullptr},
	    {B_INDEX_SPECIFIER, "Window", 2, nullptr},
	    {B_NAME_SPECIFIER, "Entry", -1, "notes.txt"},
	    {B_DIRECT_SPECIFIER, "Path", -1, nullptr},
	};
	for (int32 step = 0; step < 4; step++) {
		SCOPED_TRACE(step);
		const Expected& row = expected[step];
		BMessage specifier;
		int32 what = 0;
		const char* property = nullptr;
		ASSERT_EQ(message.GetCurrentSpecifier(&index, &specifier, &what, &property), B_OK);
		// Indexes follow the order of adding, so the four steps see 3, 2, 1 and 0.
		EXPECT_EQ(index, 3 - step);
		EXPECT_EQ(what, row.what);
		EXPECT_EQ(specifier.what, uint32(row.what));
		EXPECT_STREQ(property, row.property);
		const char* stored = nullptr;
		ASSERT_EQ(specifier.FindString("property", &stored), B_OK);
		EXPECT_STREQ(stored, row.property);
		int32 number = -1;
		// Compares two booleans, so the check fails both when a needed index is missing and when
		// an unwanted one is present. The name below is tested in the same way.
		EXPECT_EQ(specifier.FindInt32("index", &number) == B_OK, row.index >= 0);
		if (row.index >= 0) {
			EXPECT_EQ(number, row.index);
		}
		const char* name = nullptr;
		EXPECT_EQ(specifier.FindString("name", &name) == B_OK, row.name != nullptr);
		if (row.name != nullptr) {
			EXPECT_STREQ(name, row.name);
		}
		// Moves the current position and leaves the stored specifiers in place, which is why
		// SetCurrentSpecifier can return to index 3 after the loop.
		ASSERT_EQ(message.PopSpecifier(), B_OK);
	}
	EXPECT_FALSE(message.HasSpecifiers());
	EXPECT_EQ(message.GetCurrentSpecifier(&index), B_BAD_SCRIPT_SYNTAX);
	// With nothing left to pop, the call must fail and not move the position further down.
	EXPECT_NE(message.PopSpecifier(), B_OK);

	// A receiver can go back to the top and resolve again.
	ASSERT_EQ(message.SetCurrentSpecifier(3), B_OK);
	int32 what = 0;
	ASSERT_EQ(message.GetCurrentSpecifier(&index, nullptr, &what), B_OK);
	EXPECT_EQ(index, 3);
	EXPECT_EQ(what, B_REVERSE_INDEX_SPECIFIER);
	// Four specifiers allow indexes 0 to 3, so 4 and -1 are the nearest values outside on either
	// side.
	EXPECT_EQ(message.SetCurrentSpecifier(4), B_BAD_INDEX);
	EXPECT_EQ(message.SetCurrentSpecifier(-1), B_BAD_INDEX);
}

// This message was built here and never sent, so no sender exists and SendReply has to fail at
// once with B_BAD_REPLY.
TEST(MessageTest, RepliesNeedSomeoneToReplyTo)
{
	BMessage message('ask?');
	EXPECT_FALSE(message.IsSourceWaiting());
	EXPECT_FALSE(message.WasDelivered());
	EXPECT_FALSE(message.IsReply());
	EXPECT_EQ(message.SendReply(B_REPLY), B_BAD_REPLY);
}

} // namespace

TEST(MessageTest, CopiesStayIndependentWhateverChangesEither)
{
	// Serves as the template for each run below and is not changed itself, so every change starts
	// from the same fields.
	BMessage original('orig');
	original.AddString("text", "one");
	original.AddInt32("n", 1);
	BMessage nested('nest');
	nested.AddString("inner", "x");
	original.AddMessage("sub", &nested);

	// Every kind of change, made to the copy and then to the original, leaves the other alone.
	struct Change {
		const char* what;
		// The table covers the different ways to alter a message, since each could forget on its
		// own to separate the fields from those of a copy.
		std::function<void(BMessage&)> apply;
	} changes[] = {
	    {"add", [](BMessage& m) { m.AddString("text", "two"); }},
	    {"replace", [](BMessage& m) { m.ReplaceInt32("n", 2); }},
	    {"remove data", [](BMessage& m) { m.RemoveData("text", 0); }},
	    {"remove name", [](BMessage& m) { m.RemoveName("n"); }},
	    {"make empty", [](BMessage& m) { m.MakeEmpty(); }},
	    {"unflatten",
	     [](BMessage& m) {
		     BMessage other('othr');
		     other.AddBool("b", true);
		     ssize_t size = other.FlattenedSize();
		     std::vector<char> bytes(static_cast<size_t>(size));
		     // An ASSERT leaves just this lambda when it fails, so the checks on the untouched
		     // message still run.
		     ASSERT_EQ(other.Flatten(bytes.data(), size), B_OK);
		     ASSERT_EQ(m.Unflatten(bytes.data(), size), B_OK);
	     }},
	};
	for (const Change& change : changes) {
		SCOPED_TRACE(change.what);
		// Runs each change in both directions, because a copy may be protected from its source
		// while the source is not protected from the copy.
		for (bool changeCopy : {true, false}) {
			BMessage first = original;
			BMessage second = first;
			BMessage& changed = changeCopy ? second : first;
			BMessage& kept = changeCopy ? first : second;
			change.apply(changed);
			const char* text = nullptr;
			int32 n = 0;
			EXPECT_EQ(kept.FindString("text", &text), B_OK);
			EXPECT_STREQ(text, "one");
			// Catches the "add" change, which would show up as a second "text" value without
			// disturbing the first.
			EXPECT_FALSE(kept.HasString("text", 1));
			EXPECT_EQ(kept.FindInt32("n", &n), B_OK);
			EXPECT_EQ(n, 1);
			EXPECT_TRUE(kept.HasMessage("sub"));
		}
	}

	// Reading a nested message's bytes from a copy leaves the original's readable too.
	BMessage copy = original;
	const void* data = nullptr;
	ssize_t size = 0;
	EXPECT_EQ(copy.FindData("sub", B_MESSAGE_TYPE, &data, &size), B_OK);
	EXPECT_GT(size, 0);
	EXPECT_EQ(original.FindData("sub", B_MESSAGE_TYPE, &data, &size), B_OK);
}

TEST(MessageTest, AMalformedSpecifierIsBadSyntaxAndNeverAPropertyOfNull)
{
	struct Row {
		const char* name;
		int32 what;
		// Adds the fields of the specifier; the code comes from what, so a row shows both halves
		// of the mismatch.
		std::function<void(BMessage*)> fill;
	};
	// Each row lacks a field that its form needs or has it with the wrong type. For example, an
	// index specifier whose "index" is the text "0" is as bad as one without an index.
	const Row rows[] = {
	    {"direct without a property", B_DIRECT_SPECIFIER, [](BMessage*) {}},
	    {"a property that is a number", B_DIRECT_SPECIFIER,
	     [](BMessage* s) { s->AddInt32("property", 1); }},
	    {"index without an index", B_INDEX_SPECIFIER,
	     [](BMessage* s) { s->AddString("property", "Window"); }},
	    {"index with a text index", B_INDEX_SPECIFIER,
	     [](BMessage* s) {
		     s->AddString("property", "Window");
		     s->AddString("index", "0");
	     }},
	    {"reverse index without an index", B_REVERSE_INDEX_SPECIFIER,
	     [](BMessage* s) { s->AddString("property", "Item"); }},
	    {"name without a name", B_NAME_SPECIFIER,
	     [](BMessage* s) { s->AddString("property", "View"); }},
	    {"name that is a number", B_NAME_SPECIFIER,
	     [](BMessage* s) {
		     s->AddString("property", "View");
		     s->AddInt32("name", 3);
	     }},
	    {"range without its range", B_RANGE_SPECIFIER,
	     [](BMessage* s) {
		     s->AddString("property", "Item");
		     s->AddInt32("index", 0);
	     }},
	};
	for (const Row& row : rows) {
		SCOPED_TRACE(row.name);
		BMessage specifier(uint32(row.what));
		row.fill(&specifier);
		BMessage message(B_GET_PROPERTY);
		// AddSpecifier accepts the malformed message and HasSpecifiers reports it. The form is
		// judged when the specifier is read, so a receiver has to check the status of
		// GetCurrentSpecifier.
		ASSERT_EQ(message.AddSpecifier(&specifier), B_OK);
		EXPECT_TRUE(message.HasSpecifiers());
		int32 index = -1;
		// The marker must survive the failure, so a caller that compares the property as a string
		// never gets a null from this call.
		const char* property = "untouched";
		EXPECT_EQ(message.GetCurrentSpecifier(&index, nullptr, nullptr, &property),
		          B_BAD_SCRIPT_SYNTAX);
		EXPECT_STREQ(property, "untouched");
	}
}
