/*
 * Drives a text control in a running window from two sides: messages of the kind the display sends
 * for typing, focus and Enter, and direct calls made with the window locked. The fixture shows the
 * window before a test starts, so its own thread handles what Type posts, and Type waits for that
 * before the test reads the result. Tests therefore give up the window lock before they post and
 * take it again to look. The style and line tests need no thread and use a text view that belongs
 * to no window. Lengths, limits and selections count bytes, not characters.
 */
#include <gtest/gtest.h>

#include "platform/interface/Button.h"
#include "platform/interface/TextControl.h"
#include "tests/platform/interface/InterfaceTestSupport.h"

using namespace interface_test;

namespace {

constexpr uint32 kModified = 1010;

class TextControlTest : public testing::Test {
protected:
	// The record comes first because the window reports into it, and the control is attached
	// before the window is shown, so no lock is needed here. Window and control are held as raw
	// pointers and not deleted by the fixture: the window goes through fShown, and the control
	// with its window.
	void SetUp() override
	{
		fRecord = std::make_shared<MessageRecord>();
		fWindow = new RecordingWindow(fRecord);
		fControl = new BTextControl(BRect(0, 0, 0, 1), "SearchText", nullptr, nullptr, nullptr,
		                            B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP);
		fWindow->AddChild(fControl);
		fShown = std::make_unique<ShownWindow>(fWindow, fRecord);
	}
	void TearDown() override { fShown.reset(); }

	// Input from the display: the whole text as the user left it, and where the caret is.
	void Type(const char* text, int32 caret = -1)
	{
		// The message names the control by its display id, not the text view inside it, and
		// carries the complete new text rather than the keys pressed.
		BMessage typed(B_DISPLAY_TEXT);
		typed.AddInt32("view", int32(fControl->DisplayId()));
		typed.AddString("text", text);
		// A negative caret sends no selection fields at all, so the control has to work out the
		// edit from the old and new text alone.
		if (caret >= 0) {
			typed.AddInt32("selection_start", caret);
			typed.AddInt32("selection_end", caret);
		}
		// A failed ASSERT here returns from Type only; the calling test goes on with its own
		// checks.
		ASSERT_EQ(BMessenger(fWindow).SendMessage(&typed), B_OK);
		ASSERT_TRUE(drain(fWindow));
	}
	// The text is copied into the returned string while the lock is still held, so the caller can
	// compare it after the window thread has changed the control again.
	std::string Text()
	{
		WindowLock lock(fWindow);
		return fControl->Text();
	}

	// Declared first, so it is set up before the window exists and taken down after everything
	// below it.
	PrivateHome fHome;
	std::shared_ptr<MessageRecord> fRecord;
	RecordingWindow* fWindow = nullptr;
	BTextControl* fControl = nullptr;
	std::unique_ptr<ShownWindow> fShown;
};

} // namespace

TEST_F(TextControlTest, TypedInputIsLimitedInBytesOnCharacterBoundaries)
{
	// "é" and "ü" take two bytes, "日" three, "😀" four.
	struct Case {
		const char* name;
		int32 maxBytes;
		const char* before;
		const char* typed;
		const char* expected;
	};
	// In the two-byte case five bytes would split the third character, so four remain. In "typed
	// in the middle" the untouched "ab" and "cd" use four of five bytes, which leaves room for X
	// but not for YZ. In "replacing a selection" the kept "a" and "d" leave two of four bytes, so
	// XY stays and ZW goes. The end of the old text is thus never what gets cut.
	const Case cases[] = {
	    {"fits", 6, "", "abcdef", "abcdef"},
	    {"ascii beyond the limit", 4, "", "abcdef", "abcd"},
	    {"two-byte characters, cut between", 5, "", "\xc3\xa9\xc3\xa9\xc3\xa9", "\xc3\xa9\xc3\xa9"},
	    {"three-byte character does not fit", 5, "ab", "ab\xe6\x97\xa5\xe6\x97\xa5",
	     "ab\xe6\x97\xa5"},
	    {"four-byte character, no room", 3, "ab", "ab\xf0\x9f\x98\x80", "ab"},
	    {"typed in the middle keeps the end", 5, "abcd", "abXYZcd", "abXcd"},
	    {"replacing a selection", 4, "abcd", "aXYZWd", "aXYd"},
	    {"limit counts bytes, not characters", 4, "", "\xc3\xbc\xc3\xbc\xc3\xbc",
	     "\xc3\xbc\xc3\xbc"},
	    {"no limit", 0, "", "a long text that nobody limits", "a long text that nobody limits"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		{
			// This lock must end before Type, which waits for the window thread. The cases share
			// one control, so each sets its limit anew; 0 in the last one lifts the limit left by
			// the case before.
			WindowLock lock(fWindow);
			fControl->TextView()->SetMaxBytes(c.maxBytes);
			fControl->SetText(c.before);
		}
		Type(c.typed);
		EXPECT_EQ(Text(), c.expected);
		WindowLock lock(fWindow);
		// TextLength has to agree with strlen, a count of bytes: 4 for the two characters left in
		// the two-byte case.
		EXPECT_EQ(fControl->TextView()->TextLength(), int32(strlen(c.expected)));
	}
}

TEST_F(TextControlTest, SetTextIsNotLimitedButTypingIs)
{
	WindowLock lock(fWindow);
	// The limit is in force before the text is set, yet the long path is kept whole, and the limit
	// is still 3 afterwards rather than raised to fit.
	fControl->TextView()->SetMaxBytes(3);
	fControl->SetText("/boot/home/a path longer than three bytes");
	EXPECT_STREQ(fControl->Text(), "/boot/home/a path longer than three bytes");
	EXPECT_EQ(fControl->TextView()->MaxBytes(), 3);
}

TEST_F(TextControlTest, ModificationMessageFollowsEveryChangeAndNothingWithoutOne)
{
	Type("before any message");
	{
		WindowLock lock(fWindow);
		fControl->SetText("still none");
	}
	// A message posted by mistake would still be on its way; draining first lets it be counted, so
	// the zero below means something.
	ASSERT_TRUE(drain(fWindow));
	EXPECT_EQ(fRecord->Count(kModified), 0);

	{
		WindowLock lock(fWindow);
		fControl->SetModificationMessage(new BMessage(kModified));
		fControl->SetText("set by the program");
	}
	// The counts given to WaitFor are totals since the start: 1 for SetText, 2 after typing, 3
	// after Insert. Had the repeated "typed" posted one too, the final count would be 4.
	ASSERT_TRUE(fRecord->WaitFor(kModified, 1));
	Type("typed");
	ASSERT_TRUE(fRecord->WaitFor(kModified, 2));
	Type("typed"); // unchanged text: no change, nothing posted
	{
		WindowLock lock(fWindow);
		fControl->TextView()->Insert("!");
	}
	ASSERT_TRUE(fRecord->WaitFor(kModified, 3));
	{
		WindowLock lock(fWindow);
		// A null message turns the reports off again, for changes by the program and by the user
		// alike.
		fControl->SetModificationMessage(nullptr);
		fControl->SetText("removed again");
	}
	Type("typed once more");
	ASSERT_TRUE(drain(fWindow));
	EXPECT_EQ(fRecord->Count(kModified), 3);
	EXPECT_EQ(Text(), "typed once more");
}

TEST_F(TextControlTest, TheTextIsUpdatedBeforeTheModificationMessageArrives)
{
	// The handler of the modification message reads the text, as the window's handler does.
	{
		// Set without touching the text, so the one change that can post the message is the typing
		// below.
		WindowLock lock(fWindow);
		fControl->SetModificationMessage(new BMessage(kModified));
	}
	Type("abc");
	ASSERT_TRUE(fRecord->WaitFor(kModified));
	EXPECT_EQ(Text(), "abc");
}

TEST_F(TextControlTest, SelectionIsInBytes)
{
	WindowLock lock(fWindow);
	BTextView* view = fControl->TextView();
	// Five characters but six bytes, as the second takes two; selecting everything therefore ends
	// at 6.
	view->SetText("h\xc3\xa9llo");
	view->SelectAll();
	// Neither -1 is a valid offset, so a GetSelection that wrote nothing would show.
	int32 start = -1;
	int32 end = -1;
	view->GetSelection(&start, &end);
	EXPECT_EQ(start, 0);
	EXPECT_EQ(end, 6);
	// An end beyond the text is pulled back to its length, 6.
	view->Select(4, 99);
	view->GetSelection(&start, &end);
	EXPECT_EQ(start, 4);
	EXPECT_EQ(end, 6);
	// An end before the start gives an empty selection at the start, 5 to 5, and not the two
	// offsets swapped.
	view->Select(5, 2);
	view->GetSelection(&start, &end);
	EXPECT_EQ(start, 5);
	EXPECT_EQ(end, 5);
}

TEST_F(TextControlTest, DisabledControlIgnoresTyping)
{
	{
		WindowLock lock(fWindow);
		fControl->SetText("kept");
		fControl->SetEnabled(false);
	}
	// The message is still accepted for delivery, since Type expects B_OK; it is the handling that
	// leaves the text alone.
	Type("typed while disabled");
	EXPECT_EQ(Text(), "kept");
}

TEST_F(TextControlTest, FocusGoesToTheTextView)
{
	WindowLock lock(fWindow);
	// The control hands the focus on to its text view, so the window names the inner view as its
	// focus while the control still answers yes to IsFocus. Giving it up through the control
	// clears the window's focus as well.
	fControl->MakeFocus(true);
	EXPECT_EQ(fWindow->CurrentFocus(), fControl->TextView());
	EXPECT_TRUE(fControl->IsFocus());
	fControl->MakeFocus(false);
	EXPECT_EQ(fWindow->CurrentFocus(), nullptr);
}

TEST(TextViewStyleTest, FontRunsKeepWhatWasAppliedWhereItWasApplied)
{
	BTextView view(BRect(0, 0, 200, 50), "text", BRect(0, 0, 200, 50), B_FOLLOW_ALL_SIDES);
	view.SetText("Rummixfinder 5.1\n\nCreated by somebody\n");
	view.SetStylable(true);
	BFont font;
	view.GetFont(&font);
	// Sizes are compared with the view's own starting size, so the test holds whatever the default
	// font is.
	float plainSize = font.Size();
	font.SetSize(plainSize * 1.5f);
	font.SetFace(B_BOLD_FACE);
	// The range is half open: "Rummixfinder 5.1" takes bytes 0 to 15, and the line feed at 16 is
	// the first plain byte. That gives two runs, the second starting at 16.
	view.SetFontAndColor(0, 16, &font, B_FONT_ALL);

	struct Probe {
		int32 offset;
		float size;
		uint16 face;
	};
	const Probe probes[] = {
	    {0, plainSize * 1.5f, B_BOLD_FACE},
	    {15, plainSize * 1.5f, B_BOLD_FACE},
	    {16, plainSize, B_REGULAR_FACE},
	    {30, plainSize, B_REGULAR_FACE},
	};
	for (const Probe& p : probes) {
		SCOPED_TRACE(p.offset);
		BFont at;
		view.GetFontAndColor(p.offset, &at);
		EXPECT_FLOAT_EQ(at.Size(), p.size);
		EXPECT_EQ(at.Face(), p.face);
	}
	ASSERT_EQ(view.Runs().size(), 2u);
	EXPECT_EQ(view.Runs()[1].offset, 16);

	// Only the size: the face stays.
	BFont small;
	small.SetSize(6);
	small.SetFace(B_ITALIC_FACE);
	// The mask lets through the size and nothing else, so the italic face of this font is ignored.
	// Bytes 10 to 19 span both runs: at 12 the text becomes size 6 and stays bold, at 18 the face
	// stays regular.
	view.SetFontAndColor(10, 20, &small, B_FONT_SIZE);
	BFont at;
	view.GetFontAndColor(12, &at);
	EXPECT_FLOAT_EQ(at.Size(), 6);
	EXPECT_EQ(at.Face(), B_BOLD_FACE);
	view.GetFontAndColor(18, &at);
	EXPECT_EQ(at.Face(), B_REGULAR_FACE);
}

TEST(TextViewStyleTest, RunsEndAtTheEndOfAShorterText)
{
	BTextView view(BRect(0, 0, 200, 50), "text", BRect(0, 0, 200, 50), B_FOLLOW_ALL_SIDES);
	view.SetText("Rummixfinder \nabc");
	view.SetStylable(true);
	BFont bold;
	bold.SetFace(B_BOLD_FACE);
	// The text has 17 bytes: 13 up to the space, the line feed, and "abc". A run of 16 ends inside
	// the last line, leaving the "c" at offset 16 plain in a second run.
	view.SetFontAndColor(0, 16, &bold, B_FONT_ALL);
	BFont at;
	view.GetFontAndColor(15, &at);
	EXPECT_EQ(at.Face(), B_BOLD_FACE);
	view.GetFontAndColor(16, &at);
	EXPECT_EQ(at.Face(), B_REGULAR_FACE);
	ASSERT_EQ(view.Runs().size(), 2u);
	EXPECT_EQ(view.Runs()[1].offset, 16);
}

TEST_F(TextControlTest, FocusFromTheDisplayLandsInTheTextView)
{
	BMessage focus(B_DISPLAY_FOCUS);
	// The display names the control, as it does for typing, and the focus must still end up in the
	// view inside it.
	focus.AddInt32("view", int32(fControl->DisplayId()));
	ASSERT_EQ(BMessenger(fWindow).SendMessage(&focus), B_OK);
	ASSERT_TRUE(drain(fWindow));
	WindowLock lock(fWindow);
	EXPECT_EQ(fWindow->CurrentFocus(), fControl->TextView());
	EXPECT_TRUE(fControl->IsFocus());
}

TEST_F(TextControlTest, EnterInvokesAFieldWithAMessageAndThenTheDefaultButton)
{
	struct Case {
		bool fieldMessage;
		// Message codes in the order they arrive; the comparison fails if the button's 1000 comes
		// before the field's 1001.
		std::vector<uint32> expected;
	};
	const Case cases[] = {{false, {1000}}, {true, {1001, 1000}}};
	{
		WindowLock lock(fWindow);
		auto* button = new BButton(BRect(0, 30, 80, 54), "Button", "Search", new BMessage(1000));
		fWindow->AddChild(button);
		button->MakeDefault(true);
		fControl->MakeFocus(true);
	}
	for (const Case& c : cases) {
		SCOPED_TRACE(c.fieldMessage);
		{
			// Clearing the record under the same lock as the new message keeps codes from the
			// previous case out of this one.
			WindowLock lock(fWindow);
			(void)fControl->SetMessage(c.fieldMessage ? new BMessage(1001) : nullptr);
			fRecord->ClearMessages();
		}
		ASSERT_EQ(BMessenger(fWindow).SendMessage(B_DISPLAY_ENTER), B_OK);
		ASSERT_TRUE(drain(fWindow));
		EXPECT_EQ(fRecord->Codes(), c.expected);
	}
}

TEST(TextViewStyleTest, SetFontAppliesToTheWholeTextKeepingOtherAttributes)
{
	BTextView view(BRect(0, 0, 200, 50), "text", BRect(0, 0, 200, 50), B_FOLLOW_ALL_SIDES);
	view.SetText("bold then plain");
	view.SetStylable(true);
	BFont bold;
	bold.SetFace(B_BOLD_FACE);
	view.SetFontAndColor(0, 4, &bold, B_FONT_FACE);
	BFont large;
	large.SetSize(20);
	// The size goes to both runs, the bold bytes 0 to 3 and the plain rest, and to the font the
	// view itself reports, while the faces set before stay as they are.
	view.SetFont(&large, B_FONT_SIZE);
	BFont at;
	view.GetFontAndColor(0, &at);
	EXPECT_FLOAT_EQ(at.Size(), 20);
	EXPECT_EQ(at.Face(), B_BOLD_FACE);
	view.GetFontAndColor(10, &at);
	EXPECT_FLOAT_EQ(at.Size(), 20);
	EXPECT_EQ(at.Face(), B_REGULAR_FACE);
	view.GetFont(&at);
	EXPECT_FLOAT_EQ(at.Size(), 20);
}

TEST_F(TextControlTest, TheFieldHoldsOneLineHoweverItsTextArrives)
{
	struct Case {
		const char* name;
		const char* before;
		const char* typed; // the display's whole text after the input
		int32 caret;       // where the display left the caret, -1 for none
		const char* expected;
		int32 expectedCaret;
	};
	// What counts is the inserted part, cut at its first CR or LF. "aone\ntwo\nb" over "ab"
	// inserts "one\ntwo\n", so "one" stays between a and b with the caret at 1 + 3 = 4. Where
	// "a\nfoo" replaces "foo", the caret at 5 tells that the ending was pasted too; comparing the
	// texts alone would take it for the old "foo" and give "afoo".
	const Case cases[] = {
	    {"a pasted line and its line feed", "", "zzzq\n", 5, "zzzq", 4},
	    {"two lines pasted into the middle", "ab", "aone\ntwo\nb", 9, "aoneb", 4},
	    {"a line of copied results with CR LF", "", "3:line\r\n4:next\r\n", 17, "3:line", 6},
	    {"pasted over the whole text, ending like it", "foo", "a\nfoo", 5, "a", 1},
	    {"a line feed alone", "abc", "abc\n", 4, "abc", 3},
	    {"a line feed first", "", "\nrest", 5, "", 0},
	    {"without a caret the addition runs to the end", "zz", "zzzq\nrest", -1, "zzzq", 4},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		{
			WindowLock lock(fWindow);
			fControl->SetText(c.before);
		}
		Type(c.typed, c.caret);
		EXPECT_EQ(Text(), c.expected);
		WindowLock lock(fWindow);
		int32 start = -1;
		int32 end = -1;
		fControl->TextView()->GetSelection(&start, &end);
		EXPECT_EQ(start, c.expectedCaret);
		EXPECT_EQ(end, c.expectedCaret);
	}

	WindowLock lock(fWindow);
	// Text from the program is held to one line as well, both when set whole and when inserted.
	fControl->SetText("first\nsecond");
	EXPECT_STREQ(fControl->Text(), "first");
	fControl->TextView()->Insert("+\nmore");
	EXPECT_STREQ(fControl->Text(), "first+");
}

TEST_F(TextControlTest, ScriptingSetsTheTextUpToItsFirstLineFeed)
{
	{
		WindowLock lock(fWindow);
		// Longer than the new text, so the result shows that scripting replaces the text instead
		// of adding to it.
		fControl->SetText("zzzq and more");
	}
	BMessage set(B_SET_PROPERTY);
	set.AddString("data", "zzzq\n");
	// Specifiers are resolved from the last one added: first the view named SearchText, then its
	// Text property.
	set.AddSpecifier("Text");
	set.AddSpecifier("View", "SearchText");
	BMessage reply;
	// Waits for the reply, with 20 seconds each for delivery and answer, so the lock above has to
	// be released by now.
	ASSERT_EQ(BMessenger(fWindow).SendMessage(&set, &reply, 20000000, 20000000), B_OK);
	ASSERT_TRUE(drain(fWindow));
	EXPECT_EQ(Text(), "zzzq");
}

TEST(TextViewLinesTest, AViewThatIsNotSingleLineKeepsItsLines)
{
	// Made directly and not by a control: keeping to one line is a matter of the field, not of
	// text views in general.
	BTextView view(BRect(0, 0, 100, 100), "text", BRect(0, 0, 100, 100), B_FOLLOW_NONE);
	view.SetText("one\ntwo");
	EXPECT_STREQ(view.Text(), "one\ntwo");
}
