/*
 * Follows alerts from construction to closing: their text, button layout and default button, the
 * ways a button gets pressed, and what the display is told. Presses are sent to the alert's looper
 * as the messages a display would send, so the tests wait for the outcome instead of reading it at
 * once. The answer comes back as the result of GoAndWait or as a "which" index in a message to a
 * recording window. An answered alert deletes itself, so after that the tests only ask whether its
 * looper is still there.
 */
#include <gtest/gtest.h>

#include <thread>

#include "platform/interface/Alert.h"
#include "platform/interface/Button.h"
#include "platform/interface/Invoker.h"
#include "platform/interface/TextView.h"
#include "tests/platform/interface/InterfaceTestSupport.h"

using namespace interface_test;

namespace {

constexpr uint32 kAnswer = four_char_code("tANS");

// Stands in for a click in the display, which names the button by its display id. The message is
// only delivered here, not yet handled, so callers must wait for its effect.
void press(BAlert* alert, int32 index)
{
	BMessage click(B_DISPLAY_CLICK);
	click.AddInt32("view", int32(alert->ButtonAt(index)->DisplayId()));
	ASSERT_EQ(BMessenger(alert).SendMessage(&click), B_OK);
}

} // namespace

TEST(AlertTest, HasItsTextButtonsAndKind)
{
	auto* alert = new BAlert("Rummixfinder", "Nothing selected.", "Cancel", "Okay", nullptr,
	                         B_WIDTH_FROM_WIDEST, B_WARNING_ALERT);
	EXPECT_STREQ(alert->Title(), "Rummixfinder");
	EXPECT_STREQ(alert->TextView()->Text(), "Nothing selected.");
	ASSERT_EQ(alert->CountButtons(), 2);
	EXPECT_STREQ(alert->ButtonAt(0)->Label(), "Cancel");
	EXPECT_STREQ(alert->ButtonAt(1)->Label(), "Okay");
	EXPECT_EQ(alert->ButtonAt(2), nullptr);
	// With no choice made by the caller, the last button is the default one.
	EXPECT_EQ(alert->DefaultButton(), alert->ButtonAt(1));
	EXPECT_EQ(alert->AlertType(), B_WARNING_ALERT);
	EXPECT_TRUE(alert->IsWindowLooper());
	// Widest: both buttons as wide as the wider one, laid out left to right inside the window.
	EXPECT_EQ(alert->ButtonAt(0)->Frame().Width(), alert->ButtonAt(1)->Frame().Width());
	EXPECT_LT(alert->ButtonAt(0)->Frame().right, alert->ButtonAt(1)->Frame().left);
	EXPECT_LE(alert->ButtonAt(1)->Frame().right, alert->Bounds().right);
	EXPECT_TRUE(alert->Bounds().Contains(alert->TextView()->Frame()));
	// This alert was never run with Go, so no press will end it and the test has to.
	alert->Quit();
}

TEST(AlertTest, GoReturnsAtOnceAndAButtonPressEndsTheAlert)
{
	PrivateHome home;
	auto* alert = new BAlert("", "Could not open the file.", "Okay");
	ASSERT_EQ(alert->Go(), B_OK);
	// The pointer is only looked up among the living loopers, so it may still be asked about after
	// the alert has deleted itself.
	EXPECT_TRUE(BLooper::IsLooperValid(alert));
	press(alert, 0);
	EXPECT_TRUE(wait_until_gone(alert));
}

TEST(AlertTest, ThePressedButtonReachesTheInvokersTarget)
{
	PrivateHome home;
	// With byEnter set, pressed is not used; Enter presses the default button, which is index 2 of
	// three.
	struct Case {
		int32 pressed;
		bool byEnter;
		int32 expectedWhich;
	};
	const Case cases[] = {{0, false, 0}, {2, false, 2}, {-1, true, 2}};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.expectedWhich);
		auto record = std::make_shared<MessageRecord>();
		auto* window = new RecordingWindow(record);
		// Each round has its own window and record, so the first message recorded is this round's
		// answer. The window is quit at the end of the round, after the alert has gone.
		ShownWindow shown(window, record);
		auto* alert = new BAlert("Question", "Which one?", "One", "Two", "Three");
		ASSERT_EQ(alert->Go(new BInvoker(new BMessage(kAnswer), window)), B_OK);
		if (c.byEnter)
			ASSERT_EQ(BMessenger(alert).SendMessage(B_DISPLAY_ENTER), B_OK);
		else
			press(alert, c.pressed);
		ASSERT_TRUE(record->WaitFor(kAnswer));
		EXPECT_TRUE(wait_until_gone(alert));
		const std::vector<BMessage> messages = record->Messages();
		int32 which = -1;
		EXPECT_EQ(messages.front().FindInt32("which", &which), B_OK);
		EXPECT_EQ(which, c.expectedWhich);
	}
}

TEST(AlertTest, EscapePressesTheOnlyButtonAndNothingWhenThereAreSeveral)
{
	PrivateHome home;
	struct Case {
		const char* button1;
		bool dismissed;
	};
	// A null second label leaves Close as the only button, at index 0; with Okay there are two,
	// and Okay is the default at index 1.
	const Case cases[] = {{nullptr, true}, {"Okay", false}};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.dismissed);
		auto record = std::make_shared<MessageRecord>();
		auto* window = new RecordingWindow(record);
		ShownWindow shown(window, record);
		auto* alert = new BAlert("", "Could not open the file.", "Close", c.button1);
		{
			// The inner scope releases the lock before Go is called.
			WindowLock lock(alert);
			EXPECT_EQ(alert->HasShortcut(B_ESCAPE, 0), c.dismissed);
		}
		ASSERT_EQ(alert->Go(new BInvoker(new BMessage(kAnswer), window)), B_OK);
		BMessage escape(B_DISPLAY_SHORTCUT);
		escape.AddInt32("key", B_ESCAPE);
		escape.AddInt32("modifiers", 0);
		ASSERT_EQ(BMessenger(alert).SendMessage(&escape), B_OK);
		// Messages are handled in order, so Escape has been dealt with before Enter. Had Escape
		// pressed Close, the answer would be 0 instead of 1.
		if (!c.dismissed) {
			// The alert took the key and is still there, waiting for a button.
			ASSERT_EQ(BMessenger(alert).SendMessage(B_DISPLAY_ENTER), B_OK);
		}
		ASSERT_TRUE(record->WaitFor(kAnswer));
		EXPECT_TRUE(wait_until_gone(alert));
		const std::vector<BMessage> messages = record->Messages();
		// Exactly one answer may arrive, so Escape and Enter cannot both have pressed a button.
		ASSERT_EQ(messages.size(), 1u);
		int32 which = -1;
		EXPECT_EQ(messages.front().FindInt32("which", &which), B_OK);
		// Escape chose the only button; with two, only Enter's default button answered.
		EXPECT_EQ(which, c.dismissed ? 0 : 1);
	}
}

TEST(AlertTest, GoAndWaitReturnsThePressedButton)
{
	PrivateHome home;
	auto* alert = new BAlert("", "Sure?", "No", "Yes");
	// The messenger and the button's id are taken beforehand, because the alert is gone by the
	// time GoAndWait returns and the other thread must not touch it.
	BMessenger messenger(alert);
	display_id yes = alert->ButtonAt(1)->DisplayId();
	std::thread presser([&] {
		BMessage click(B_DISPLAY_CLICK);
		click.AddInt32("view", int32(yes));
		// The thread may run before the alert takes messages, so it tries again until one send
		// succeeds, and then stops: one click in all.
		EXPECT_TRUE(wait_until([&] { return messenger.SendMessage(&click) == B_OK; }));
	});
	// This call blocks until a button is pressed, which is why the click comes from a second
	// thread.
	EXPECT_EQ(alert->GoAndWait(), 1);
	presser.join();
}

TEST(AlertTest, TheDisplayGetsTheAlertWithItsStyledText)
{
	PrivateHome home;
	// Attached before the alert is made, so that the creation of its window is recorded.
	AttachedConnection connection;
	auto* alert = new BAlert("Rummixfinder", "Rummixfinder 5.1\n\nby somebody", "Okay", nullptr,
	                         nullptr, B_WIDTH_AS_USUAL, B_INFO_ALERT);
	BTextView* text = alert->TextView();
	text->SetStylable(true);
	BFont font;
	text->GetFont(&font);
	font.SetSize(font.Size() * 1.5f);
	font.SetFace(B_BOLD_FACE);
	// The first line, "Rummixfinder 5.1", is 16 characters long, so offsets 0 to 15 become bold
	// and larger. The line break at 16 begins the second run, in the regular face.
	text->SetFontAndColor(0, 16, &font, B_FONT_ALL);
	BMessenger messenger(alert);
	ASSERT_EQ(alert->Go(), B_OK);
	ASSERT_TRUE(connection->WaitForUpdates(1));
	std::vector<DisplayOp> ops = connection->Ops();
	auto creates = ops_of<display_op::WindowCreate>(ops);
	ASSERT_EQ(creates.size(), 1u);
	EXPECT_TRUE(creates[0].isAlert);
	EXPECT_EQ(creates[0].alertType, B_INFO_ALERT);
	// Without this flag the test would pass when no text view was created at all, since the loop
	// would check nothing.
	bool found = false;
	for (const auto& view : ops_of<display_op::ViewCreate>(ops)) {
		if (view.state.kind != ViewKind::TextView)
			continue;
		found = true;
		EXPECT_EQ(view.state.text, "Rummixfinder 5.1\n\nby somebody");
		EXPECT_TRUE(view.state.stylable);
		EXPECT_FALSE(view.state.editable);
		ASSERT_EQ(view.state.runs.size(), 2u);
		EXPECT_EQ(view.state.runs[0].font.Face(), B_BOLD_FACE);
		EXPECT_EQ(view.state.runs[1].offset, 16);
		EXPECT_EQ(view.state.runs[1].font.Face(), B_REGULAR_FACE);
	}
	EXPECT_TRUE(found);
	BMessage click(B_DISPLAY_ENTER);
	ASSERT_EQ(messenger.SendMessage(&click), B_OK);
	EXPECT_TRUE(wait_until_gone(messenger));
	// The display is told that the alert has gone.
	EXPECT_FALSE(ops_of<display_op::WindowClose>(connection->Ops()).empty());
}
