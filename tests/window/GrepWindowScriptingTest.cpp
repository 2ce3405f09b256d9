// The search window driven by scripting, as the scripting client and assistive tools drive it:
// each request must do what the same action by hand does.

#include "model/MessageCodes.h"
#include "platform/interface/CheckBox.h"
#include "platform/interface/MenuBar.h"
#include "platform/interface/StringView.h"
#include "platform/interface/TextControl.h"
#include "tests/window/WindowTestSupport.h"

using namespace window_test;

namespace {

// Sends scripting messages to the search window from the test's thread and compares the outcome
// with its Model, controls, menu marks and stored settings. execute() builds a request from a
// chain written innermost first, because the specifier added last is the first to be resolved:
// MenuBar, then Menu, then MenuItem. send_and_wait() delivers it, takes the error from the reply
// and syncs with the window, so the checks that follow see the finished effect. get_view_text()
// reads a property the same way but returns its text.
BMessage execute(std::initializer_list<std::pair<const char*, const char*>> chain)
{
	BMessage request(B_EXECUTE_PROPERTY);
	for (const auto& [property, name] : chain) {
		// A null name adds a specifier with the property alone, as for "MenuBar", where there is
		// nothing to choose between by name.
		if (name != nullptr)
			request.AddSpecifier(property, name);
		else
			request.AddSpecifier(property);
	}
	return request;
}

// Returns the delivery error if there is one, otherwise the reply's "error" field. Don't call it
// with the window locked: the window could not answer and the call would sit out its timeout. The
// request is taken by value because sending needs a message that is not const, while the tables
// hold const ones.
status_t send_and_wait(BWindow* window, BMessage request)
{
	BMessage reply;
	// Both timeouts, for delivery and for the reply, are 30 seconds in microseconds.
	status_t status = BMessenger(window).SendMessage(&request, &reply, 30000000, 30000000);
	if (status != B_OK)
		return status;
	// A reply without an "error" field counts as success.
	int32 error = B_OK;
	(void)reply.FindInt32("error", &error);
	// What the request posted (the control's own message) is handled before this returns.
	EXPECT_TRUE(sync(window));
	return error;
}

TEST_F(WindowTest, ShowLinesByScriptingKeepsTheCheckBoxTheItemAndTheSettingInStep)
{
	struct Row {
		const char* name;
		BMessage request;
		bool expected; // fShowContents afterwards
	};
	// Each request toggles what the last one left, so the rows run off, on, off, on, off and
	// cannot be reordered. The last row catches a check box that missed the item's change: still
	// off, it would switch on instead.
	const Row rows[] = {
	    {"execute on the check box", execute({{"View", "ShowLines"}}), true},
	    {"execute on the check box again", execute({{"View", "ShowLines"}}), false},
	    {"execute on the menu item",
	     execute({{"MenuItem", "Show Lines"}, {"Menu", "Preferences"}, {"MenuBar", nullptr}}),
	     true},
	    {"execute on the check box after the item", execute({{"View", "ShowLines"}}), false},
	};
	GrepWindow* window = Open();
	for (const Row& row : rows) {
		SCOPED_TRACE(row.name);
		ASSERT_EQ(send_and_wait(window, row.request), B_OK);
		locked(window, [&] {
			auto* box = dynamic_cast<BCheckBox*>(window->FindView("ShowLines"));
			EXPECT_EQ(window->WindowModel()->fShowContents, row.expected);
			EXPECT_EQ(box->Value(), row.expected ? B_CONTROL_ON : B_CONTROL_OFF);
			EXPECT_EQ(window->KeyMenuBar()->FindItem("Show Lines")->IsMarked(), row.expected);
		});
		// The window is still open, so this passes only if the change was stored at once and not
		// on closing.
		EXPECT_EQ(StoredSettings().fShowContents, row.expected);
	}
}

} // namespace

namespace {

// What `get Text of View StatusLine of Window 0` asks, and its answer; B_OK and the text, or the
// error.
status_t get_view_text(BWindow* window, const char* view, BString* text)
{
	BMessage request(B_GET_PROPERTY);
	request.AddSpecifier("Text");
	request.AddSpecifier("View", view);
	BMessage reply;
	status_t status = BMessenger(window).SendMessage(&request, &reply, 30000000, 30000000);
	if (status != B_OK)
		return status;
	int32 error = B_OK;
	(void)reply.FindInt32("error", &error);
	if (error != B_OK)
		return error;
	// The string belongs to the reply, so it is copied into the caller's BString before the reply
	// goes out of scope. On an error the caller's text is left as it was.
	const char* result = nullptr;
	if (reply.FindString("result", &result) != B_OK)
		return B_NAME_NOT_FOUND;
	*text = result;
	return B_OK;
}

TEST_F(WindowTest, TheStatusLineAnswersItsTextToScriptingAndRefusesToBeSet)
{
	Write("a.txt", "needle\n");
	// A file without a match makes the searched and matching counts differ: 2 and 1.
	Write("b.txt", "hay\n");
	GrepWindow* window = Open({Tree()});
	BString before;
	ASSERT_EQ(get_view_text(window, "StatusLine", &before), B_OK);
	EXPECT_EQ(before, "");

	locked(window,
	       [&] { dynamic_cast<BTextControl*>(window->FindView("SearchText"))->SetText("needle"); });
	post(window, MSG_START_CANCEL);
	ASSERT_TRUE(WaitIdle(window));
	BString text;
	ASSERT_EQ(get_view_text(window, "StatusLine", &text), B_OK);
	// Copied into a BString under the lock, because the pointer from Text() belongs to the view.
	EXPECT_EQ(text, locked(window, [&] {
		          return BString(
		              dynamic_cast<BStringView*>(window->FindView("StatusLine"))->Text());
	          }));
	// rfind with position 0 can only match at the start, so this tests the beginning of the line;
	// what follows the last comma is left open.
	EXPECT_EQ(std::string(text.String()).rfind("2 files searched, 1 matching, 1 line, ", 0), 0u)
	    << text.String();

	BMessage set(B_SET_PROPERTY);
	set.AddString("data", "forged");
	set.AddSpecifier("Text");
	set.AddSpecifier("View", "StatusLine");
	EXPECT_NE(send_and_wait(window, set), B_OK);
	// An error alone would not prove that the text stayed, so it is read again.
	ASSERT_EQ(get_view_text(window, "StatusLine", &text), B_OK);
	EXPECT_NE(text, "forged");
}

} // namespace

TEST_F(WindowTest, TheSyntaxOptionsAnswerScriptingAsTheirItemsByHand)
{
	GrepWindow* window = Open();
	auto preferences = [](const char* label) {
		return execute({{"MenuItem", label}, {"Menu", "Preferences"}, {"MenuBar", nullptr}});
	};
	// The submenu adds one more level: the item is found in "Context Lines", which is itself found
	// in "Preferences".
	auto context = [](const char* label) {
		return execute({{"MenuItem", label},
		                {"Menu", "Context Lines"},
		                {"Menu", "Preferences"},
		                {"MenuBar", nullptr}});
	};
	ASSERT_EQ(send_and_wait(window, preferences("Regular expression")), B_OK);
	ASSERT_EQ(send_and_wait(window, preferences("Whole words")), B_OK);
	ASSERT_EQ(send_and_wait(window, context("2")), B_OK);
	locked(window, [&] {
		EXPECT_TRUE(window->WindowModel()->fRegularExpression);
		EXPECT_TRUE(window->WindowModel()->fWholeWords);
		EXPECT_EQ(window->WindowModel()->fContextLines, 2);
		EXPECT_TRUE(window->KeyMenuBar()->FindItem("Regular expression")->IsMarked());
		EXPECT_TRUE(window->KeyMenuBar()->FindItem("2")->IsMarked());
		// The counts act as a radio group, so choosing "2" has to take the mark off "None".
		EXPECT_FALSE(window->KeyMenuBar()->FindItem("None")->IsMarked());
	});
	Model stored = StoredSettings();
	EXPECT_TRUE(stored.fRegularExpression);
	EXPECT_TRUE(stored.fWholeWords);
	EXPECT_EQ(stored.fContextLines, 2);

	// With the text unescaped the two are disabled for scripting as for the hand.
	ASSERT_EQ(send_and_wait(window, preferences("Escape search text")), B_OK);
	(void)send_and_wait(window, preferences("Regular expression"));
	// The request's status is ignored; what counts is that the option is still on, since a toggle
	// that got through would have turned it off.
	EXPECT_TRUE(locked(window, [&] { return window->WindowModel()->fRegularExpression; }));
	// Context lines are not tied to escaping, so this item still has to answer.
	ASSERT_EQ(send_and_wait(window, context("None")), B_OK);
	EXPECT_EQ(locked(window, [&] { return window->WindowModel()->fContextLines; }), 0);
}
