/*
 * Drives a window and its views from outside through scripting messages, checking both the replies
 * and the effects. A fixture builds one window with menus, a text field, a button, a check box and
 * a list, and shows it. Ask turns a chain of specifiers into a request, sends it to the window and
 * waits for the reply, from which Error and StringResult take the fields. Commands that the
 * controls post are read from a shared message record, and views are touched directly only under
 * the window lock.
 */
#include <gtest/gtest.h>

#include "platform/interface/Box.h"
#include "platform/interface/Button.h"
#include "platform/interface/CheckBox.h"
#include "platform/interface/MenuBar.h"
#include "platform/interface/OutlineListView.h"
#include "platform/interface/StringItem.h"
#include "platform/interface/TextControl.h"
#include "tests/platform/interface/InterfaceTestSupport.h"

using namespace interface_test;

namespace {

// In microseconds, so 20 seconds. It limits the delivery and the wait for the reply separately, so
// that a window that never answers fails the test instead of hanging it.
constexpr bigtime_t kReplyBound = 20000000;

// A specifier chain, innermost property first, as a client would build it.
struct Specifier {
	const char* property;
	// When set, it takes precedence over index.
	const char* name = nullptr;
	// Used from 0 upwards when there is no name. With neither, the property is addressed directly,
	// as in {"Title"}.
	int32 index = -1;
};

// Each test gets a new window. The raw pointers refer to objects in the window's view tree, so
// they are of use only while the window lives, and tests hold a WindowLock when they go through
// them.
class ScriptingTest : public testing::Test {
protected:
	void SetUp() override
	{
		fRecord = std::make_shared<MessageRecord>();
		fWindow = new RecordingWindow(fRecord, BRect(10, 20, 409, 319), "Rummixfinder");
		auto* bar = new BMenuBar(BRect(0, 0, 1, 1), "menubar");
		auto* file = new BMenu("File");
		file->AddItem(new BMenuItem("New Window", new BMessage(1017), 'N'));
		auto* encoding = new BMenu("Encoding");
		encoding->AddItem(new BMenuItem("UTF8", new BMessage('utf8')));
		encoding->AddItem(new BMenuItem("EUC", new BMessage(12)));
		// Radio mode must be on for the menu test, which expects choosing "EUC" to take the mark
		// from "UTF8".
		encoding->SetRadioMode(true);
		encoding->ItemAt(0)->SetMarked(true);
		bar->AddItem(file);
		bar->AddItem(encoding);
		fWindow->AddChild(bar);
		fWindow->SetKeyMenuBar(bar);
		auto* box = new BBox(BRect(0, 21, 399, 80), "");
		fWindow->AddChild(box);
		fField = new BTextControl(BRect(8, 8, 300, 30), "SearchText", nullptr, nullptr, nullptr);
		// Limits the text to four bytes, which the test that sets eight characters relies on.
		fField->TextView()->SetMaxBytes(4);
		fField->SetModificationMessage(new BMessage(1010));
		box->AddChild(fField);
		fButton = new BButton(BRect(310, 36, 390, 56), "Button", "Search", new BMessage(1000));
		box->AddChild(fButton);
		fCheck = new BCheckBox(BRect(8, 36, 90, 52), "ShowLines", "Show Lines", new BMessage(1009));
		box->AddChild(fCheck);
		fList = new BOutlineListView(BRect(0, 90, 399, 299), "SearchResults",
		                             B_MULTIPLE_SELECTION_LIST);
		fList->SetInvocationMessage(new BMessage(1011));
		fWindow->AddChild(fList);
		auto* row = new BStringItem("/a");
		// The list ends up as /a, 3:three, /b at indexes 0 to 2, with only 3:three at level 1. The
		// list test depends on this order.
		fList->AddItem(row);
		fList->AddUnder(new BStringItem("3:three"), row);
		fList->AddItem(new BStringItem("/b"));
		// Comes last, so that the window is complete before it is shown.
		fShown = std::make_unique<ShownWindow>(fWindow, fRecord);
	}
	// Ends the shown window before the other fixture members are destroyed.
	void TearDown() override { fShown.reset(); }

	// Copies data first and then sets the code and adds the specifiers, so the fields of data
	// travel along. Specifiers are resolved from the last one added: for {{"Label"}, {"View",
	// "Button"}} the window first finds the view "Button", which then answers for "Label".
	BMessage Ask(uint32 what, std::vector<Specifier> chain, BMessage data = BMessage())
	{
		BMessage request(data);
		request.what = what;
		for (const Specifier& s : chain) {
			if (s.name != nullptr)
				request.AddSpecifier(s.property, s.name);
			else if (s.index >= 0)
				request.AddSpecifier(s.property, s.index);
			else
				request.AddSpecifier(s.property);
		}
		BMessage reply;
		EXPECT_EQ(BMessenger(fWindow).SendMessage(&request, &reply, kReplyBound, kReplyBound),
		          B_OK);
		return reply;
	}
	// Expects the field in replies to successful requests too, where it holds B_OK. The start
	// value is what comes back if the field is absent, so a missing field cannot pass for B_OK.
	static status_t Error(const BMessage& reply)
	{
		int32 error = 12345;
		EXPECT_EQ(reply.FindInt32("error", &error), B_OK);
		return error;
	}
	// Falls back to an empty string because a std::string must not be built from null. A missing
	// result still fails through the expectation above, so it is not mistaken for an empty text.
	static std::string StringResult(const BMessage& reply)
	{
		const char* result = nullptr;
		EXPECT_EQ(reply.FindString("result", &result), B_OK);
		return result != nullptr ? result : "";
	}

	// Declared first and therefore destroyed last, after the other members of the fixture.
	PrivateHome fHome;
	std::shared_ptr<MessageRecord> fRecord;
	RecordingWindow* fWindow = nullptr;
	BTextControl* fField = nullptr;
	BButton* fButton = nullptr;
	BCheckBox* fCheck = nullptr;
	BOutlineListView* fList = nullptr;
	std::unique_ptr<ShownWindow> fShown;
};

} // namespace

TEST_F(ScriptingTest, WindowAnswersTitleAndFrame)
{
	BMessage title = Ask(B_GET_PROPERTY, {{"Title"}});
	EXPECT_EQ(Error(title), B_OK);
	EXPECT_EQ(StringResult(title), "Rummixfinder");
	BMessage frame = Ask(B_GET_PROPERTY, {{"Frame"}});
	BRect rect;
	EXPECT_EQ(frame.FindRect("result", &rect), B_OK);
	// The same frame that SetUp passed to the constructor.
	EXPECT_EQ(rect, BRect(10, 20, 409, 319));

	BMessage data;
	// A set request carries its new value in "data", while a get reply carries it in "result".
	data.AddString("data", "Renamed");
	EXPECT_EQ(Error(Ask(B_SET_PROPERTY, {{"Title"}}, data)), B_OK);
	EXPECT_EQ(StringResult(Ask(B_GET_PROPERTY, {{"Title"}})), "Renamed");
}

TEST_F(ScriptingTest, ControlsAnswerThroughTheViewTree)
{
	struct Case {
		const char* view;
		const char* property;
		const char* expected;
	};
	const Case cases[] = {
	    {"Button", "Label", "Search"},
	    {"ShowLines", "Label", "Show Lines"},
	    {"SearchText", "Text", ""},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.view);
		BMessage reply = Ask(B_GET_PROPERTY, {{c.property}, {"View", c.view}});
		EXPECT_EQ(Error(reply), B_OK);
		EXPECT_EQ(StringResult(reply), c.expected);
	}
	BMessage value = Ask(B_GET_PROPERTY, {{"Value"}, {"View", "ShowLines"}});
	// Starts at a value that is neither on nor off, so that a reply without a result fails the
	// comparison below.
	int32 result = -1;
	EXPECT_EQ(value.FindInt32("result", &result), B_OK);
	EXPECT_EQ(result, B_CONTROL_OFF);

	BMessage on;
	on.AddInt32("data", B_CONTROL_ON);
	EXPECT_EQ(Error(Ask(B_SET_PROPERTY, {{"Value"}, {"View", "ShowLines"}}, on)), B_OK);
	BMessage off;
	off.AddBool("data", false);
	EXPECT_EQ(Error(Ask(B_SET_PROPERTY, {{"Enabled"}, {"View", "Button"}}, off)), B_OK);
	// Both replies have arrived, so the changes have been made. The lock is needed because the
	// views are now read directly and not through messages.
	WindowLock lock(fWindow);
	EXPECT_EQ(fCheck->Value(), B_CONTROL_ON);
	EXPECT_FALSE(fButton->IsEnabled());
}

TEST_F(ScriptingTest, SettingTheTextActsLikeTyping)
{
	BMessage data;
	data.AddString("data", "abcdefgh");
	EXPECT_EQ(Error(Ask(B_SET_PROPERTY, {{"Text"}, {"View", "SearchText"}}, data)), B_OK);
	// The field posts its modification message for a scripted change as well.
	ASSERT_TRUE(fRecord->WaitFor(1010));
	// Of "abcdefgh" only the first four bytes fit the limit from SetUp.
	EXPECT_EQ(StringResult(Ask(B_GET_PROPERTY, {{"Text"}, {"View", "SearchText"}})), "abcd");
}

TEST_F(ScriptingTest, ListsAnswerItemsAndSelection)
{
	BMessage count = Ask(B_COUNT_PROPERTIES, {{"Item"}, {"View", "SearchResults"}});
	int32 result = -1;
	EXPECT_EQ(count.FindInt32("result", &result), B_OK);
	// Sub-rows count as items too: /a, 3:three and /b.
	EXPECT_EQ(result, 3);
	BMessage item = Ask(B_GET_PROPERTY, {{"Item", nullptr, 1}, {"View", "SearchResults"}});
	EXPECT_EQ(StringResult(item), "3:three");
	int32 level = -1;
	EXPECT_EQ(item.FindInt32("level", &level), B_OK);
	EXPECT_EQ(level, 1);
	EXPECT_EQ(Error(Ask(B_GET_PROPERTY, {{"Item", nullptr, 9}, {"View", "SearchResults"}})),
	          B_BAD_INDEX);
	// Counted from the end, as the client sends -1, -3 and -4: the last row, the first, none.
	for (auto [fromEnd, expected] : {std::pair{0, "/b"}, std::pair{2, "/a"},
	                                 std::pair{3, static_cast<const char*>(nullptr)}}) {
		SCOPED_TRACE(fromEnd);
		// Built by hand because Ask has no form for a reverse index. The row meant is count - 1 -
		// index: with three rows, 0 gives row 2, 2 gives row 0, and 3 falls before the first row
		// and must give B_BAD_INDEX.
		BMessage request(B_GET_PROPERTY);
		BMessage reverse(B_REVERSE_INDEX_SPECIFIER);
		reverse.AddString("property", "Item");
		reverse.AddInt32("index", fromEnd);
		request.AddSpecifier(&reverse);
		request.AddSpecifier("View", "SearchResults");
		BMessage reply;
		ASSERT_EQ(BMessenger(fWindow).SendMessage(&request, &reply, kReplyBound, kReplyBound),
		          B_OK);
		if (expected == nullptr) {
			EXPECT_EQ(Error(reply), B_BAD_INDEX);
		} else {
			EXPECT_EQ(Error(reply), B_OK);
			EXPECT_EQ(StringResult(reply), expected);
		}
	}

	// Several rows are passed as repeated "data" entries. They go in as 2, 0 and come back as 0,
	// 2, in list order.
	BMessage select;
	select.AddInt32("data", 2);
	select.AddInt32("data", 0);
	EXPECT_EQ(Error(Ask(B_SET_PROPERTY, {{"Selection"}, {"View", "SearchResults"}}, select)), B_OK);
	BMessage selection = Ask(B_GET_PROPERTY, {{"Selection"}, {"View", "SearchResults"}});
	std::vector<int32> selected;
	// The reply repeats "result" once per selected row, so the loop reads until an index has no
	// entry.
	for (int32 i = 0; selection.FindInt32("result", i, &result) == B_OK; i++)
		selected.push_back(result);
	EXPECT_EQ(selected, (std::vector<int32>{0, 2}));
}

TEST_F(ScriptingTest, MenuItemsAnswerMarkedAndEnabledAndCanBeInvoked)
{
	// The chain narrows from the menu bar to the menu, then the item, then its property. The menu
	// bar needs no name.
	BMessage marked =
	    Ask(B_GET_PROPERTY, {{"Marked"}, {"MenuItem", "UTF8"}, {"Menu", "Encoding"}, {"MenuBar"}});
	EXPECT_EQ(Error(marked), B_OK);
	bool isMarked = false;
	EXPECT_EQ(marked.FindBool("result", &isMarked), B_OK);
	EXPECT_TRUE(isMarked);

	EXPECT_EQ(
	    Error(Ask(B_EXECUTE_PROPERTY, {{"MenuItem", "EUC"}, {"Menu", "Encoding"}, {"MenuBar"}})),
	    B_OK);
	ASSERT_TRUE(fRecord->WaitFor(12));
	{
		WindowLock lock(fWindow);
		// Executing "EUC" moved the radio mark away from "UTF8", just as choosing it in the menu
		// would.
		EXPECT_FALSE(fWindow->KeyMenuBar()->SubmenuAt(1)->ItemAt(0)->IsMarked());
	}
	BMessage off;
	off.AddBool("data", false);
	EXPECT_EQ(
	    Error(Ask(B_SET_PROPERTY,
	              {{"Enabled"}, {"MenuItem", "New Window"}, {"Menu", "File"}, {"MenuBar"}}, off)),
	    B_OK);
	// A disabled item does not run.
	EXPECT_EQ(
	    Error(Ask(B_EXECUTE_PROPERTY, {{"MenuItem", "New Window"}, {"Menu", "File"}, {"MenuBar"}})),
	    B_NOT_ALLOWED);
	// Without this a message posted by mistake could still be waiting in the queue, and the count
	// of 0 would prove nothing.
	ASSERT_TRUE(drain(fWindow));
	EXPECT_EQ(fRecord->Count(1017), 0);
}

TEST_F(ScriptingTest, ButtonsAndListsCanBeInvoked)
{
	// Executing the view itself, with no property in front, invokes it. The list does so although
	// no row is selected.
	EXPECT_EQ(Error(Ask(B_EXECUTE_PROPERTY, {{"View", "Button"}})), B_OK);
	EXPECT_EQ(Error(Ask(B_EXECUTE_PROPERTY, {{"View", "SearchResults"}})), B_OK);
	ASSERT_TRUE(fRecord->WaitFor(1011));
	// Waiting for the second command is enough, since the button's came before it. The comparison
	// also rules out further commands recorded so far.
	EXPECT_EQ(fRecord->Codes(), (std::vector<uint32>{1000, 1011}));
}

// The cases share one window and build on each other, so their order matters: the value carries
// over and posted is a running total. That is why the disabled case expects 2 again and not 0.
TEST_F(ScriptingTest, ExecuteOnACheckBoxActsAsAClick)
{
	struct Case {
		const char* name;
		bool enabled;
		status_t expected;
		int32 value;  // after the request
		int32 posted; // messages 1009
	};
	const Case cases[] = {
	    {"first execute turns it on", true, B_OK, B_CONTROL_ON, 1},
	    {"second execute turns it off", true, B_OK, B_CONTROL_OFF, 2},
	    {"disabled: nothing", false, B_NOT_ALLOWED, B_CONTROL_OFF, 2},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		{
			// The lock is held only in this inner block. If it were still held during Ask, the
			// window could not handle the request and the wait would run into its time limit.
			WindowLock lock(fWindow);
			fCheck->SetEnabled(c.enabled);
		}
		EXPECT_EQ(Error(Ask(B_EXECUTE_PROPERTY, {{"View", "ShowLines"}})), c.expected);
		ASSERT_TRUE(drain(fWindow));
		WindowLock lock(fWindow);
		EXPECT_EQ(fCheck->Value(), c.value);
		EXPECT_EQ(fRecord->Count(1009), c.posted);
	}
}

TEST_F(ScriptingTest, MistakesComeBackAsErrors)
{
	struct Case {
		const char* name;
		uint32 what;
		std::vector<Specifier> chain;
		status_t expected;
	};
	// A name that cannot be found gives B_NAME_NOT_FOUND at each level: view, menu or item. A
	// property that the target does not know gives B_BAD_SCRIPT_SYNTAX, and a set request without
	// "data" gives B_BAD_VALUE.
	const Case cases[] = {
	    {"no such view", B_GET_PROPERTY, {{"Label"}, {"View", "Nowhere"}}, B_NAME_NOT_FOUND},
	    {"no such property", B_GET_PROPERTY, {{"Colour"}, {"View", "Button"}}, B_BAD_SCRIPT_SYNTAX},
	    {"no such window property", B_GET_PROPERTY, {{"Size"}}, B_BAD_SCRIPT_SYNTAX},
	    {"no such menu",
	     B_GET_PROPERTY,
	     {{"Marked"}, {"MenuItem", "x"}, {"Menu", "Edit"}, {"MenuBar"}},
	     B_NAME_NOT_FOUND},
	    {"no such item",
	     B_GET_PROPERTY,
	     {{"Marked"}, {"MenuItem", "x"}, {"Menu", "File"}, {"MenuBar"}},
	     B_NAME_NOT_FOUND},
	    {"value without data", B_SET_PROPERTY, {{"Value"}, {"View", "ShowLines"}}, B_BAD_VALUE},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		EXPECT_EQ(Error(Ask(c.what, c.chain)), c.expected);
	}
	// The window still works.
	EXPECT_EQ(StringResult(Ask(B_GET_PROPERTY, {{"Title"}})), "Rummixfinder");
}

TEST_F(ScriptingTest, AMessageWithoutSpecifiersIsACommand)
{
	// The code is the one the "New Window" item carries, but here it is sent bare. With no
	// specifier to resolve, the window takes it as an ordinary command and it is recorded.
	ASSERT_EQ(BMessenger(fWindow).SendMessage(1017), B_OK);
	ASSERT_TRUE(fRecord->WaitFor(1017));
}
