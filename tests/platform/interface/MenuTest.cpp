/*
 * Checks menus in two settings. The first tests use menus without a window and look at item order,
 * shortcuts and radio marks directly. The later ones put a menu bar into a shown recording window,
 * send it the messages a display would send for a shortcut or a chosen item, and compare the codes
 * the window then receives. Those tests take the window's lock to change menus or shortcuts from
 * the test's thread, and release it before they post, since the window needs it to handle the
 * message.
 */
#include <gtest/gtest.h>

#include "platform/interface/MenuBar.h"
#include "platform/interface/SeparatorItem.h"
#include "tests/platform/interface/InterfaceTestSupport.h"

using namespace interface_test;

namespace {

// Item i of make_menu posts kFirst + i, so the third label, EUC, has code 2003.
constexpr uint32 kFirst = 2001;

// A menu of four items with codes kFirst..kFirst+3.
BMenu* make_menu(const char* name, bool radio)
{
	auto* menu = new BMenu(name);
	const char* labels[] = {"UTF8", "ShiftJIS", "EUC", "JIS"};
	for (int32 i = 0; i < 4; i++)
		menu->AddItem(new BMenuItem(labels[i], new BMessage(kFirst + i)));
	menu->SetRadioMode(radio);
	return menu;
}

// One flag per item in menu order, so that a single comparison covers the marked items and the
// unmarked ones alike.
std::vector<bool> marks(const BMenu* menu)
{
	std::vector<bool> result;
	for (int32 i = 0; i < menu->CountItems(); i++)
		result.push_back(menu->ItemAt(i)->IsMarked());
	return result;
}

} // namespace

TEST(MenuTest, ItemsKeepTheirOrderAndCanBeTakenBack)
{
	BMenu menu("File");
	auto* newWindow = new BMenuItem("New Window", new BMessage(1017), 'N');
	auto* close = new BMenuItem("Close", new BMessage(B_QUIT_REQUESTED), 'W');
	ASSERT_TRUE(menu.AddItem(newWindow));
	ASSERT_TRUE(menu.AddSeparatorItem());
	ASSERT_TRUE(menu.AddItem(close));
	auto* about = new BMenuItem("About", new BMessage(B_ABOUT_REQUESTED));
	// Inserting at index 1 moves the separator to 2 and Close to 3.
	ASSERT_TRUE(menu.AddItem(about, 1));

	ASSERT_EQ(menu.CountItems(), 4);
	EXPECT_EQ(menu.ItemAt(0), newWindow);
	EXPECT_EQ(menu.ItemAt(1), about);
	EXPECT_TRUE(menu.ItemAt(2)->IsSeparator());
	EXPECT_EQ(menu.ItemAt(3), close);
	// An index past either end gives null instead of an item; -1 does not count from the end.
	EXPECT_EQ(menu.ItemAt(4), nullptr);
	EXPECT_EQ(menu.ItemAt(-1), nullptr);
	EXPECT_STREQ(close->Label(), "Close");
	EXPECT_EQ(close->Message()->what, B_QUIT_REQUESTED);
	EXPECT_EQ(close->Menu(), &menu);
	EXPECT_EQ(menu.FindItem("About"), about);
	// The cast selects the search by message code rather than by label.
	EXPECT_EQ(menu.FindItem(uint32(1017)), newWindow);
	EXPECT_EQ(menu.FindItem("Quit"), nullptr);

	// An item already in a menu cannot join another.
	BMenu other("Other");
	// The refused item stays where it was, as its removal from the first menu below shows.
	EXPECT_FALSE(other.AddItem(about));

	BMenuItem* removed = menu.RemoveItem(int32(1));
	ASSERT_EQ(removed, about);
	EXPECT_EQ(removed->Menu(), nullptr);
	EXPECT_EQ(menu.CountItems(), 3);
	EXPECT_EQ(menu.RemoveItem(int32(7)), nullptr);
	// Once taken out, the item belongs to no menu and can join another, which then owns it;
	// otherwise the test would have to delete it.
	EXPECT_TRUE(other.AddItem(removed));
}

TEST(MenuTest, ShortcutIsACapitalLetterWithTheCommandKey)
{
	struct Case {
		char given;
		uint32 modifiers;
		char stored;
		uint32 storedModifiers;
	};
	// Letters are stored as capitals and the command key is added to the given modifiers: 's' with
	// shift becomes 'S' with command and shift. An item without a letter gets no modifiers either.
	const Case cases[] = {
	    {'N', 0, 'N', B_COMMAND_KEY},
	    {'n', 0, 'N', B_COMMAND_KEY},
	    {'s', B_SHIFT_KEY, 'S', B_COMMAND_KEY | B_SHIFT_KEY},
	    {0, 0, 0, 0},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(testing::Message() << "shortcut " << int(c.given));
		BMenuItem item("Item", nullptr, c.given, c.modifiers);
		// Starts with a value no case expects, so the check fails if Shortcut leaves it unwritten,
		// also for the item without a shortcut.
		uint32 modifiers = 99;
		EXPECT_EQ(item.Shortcut(&modifiers), c.stored);
		EXPECT_EQ(modifiers, c.storedModifiers);
	}
}

TEST(MenuTest, RadioModeKeepsExactlyTheLastChosenItemMarked)
{
	// Each step marks an item (by SetMarked or by choosing it); expected marks afterwards.
	struct Step {
		int32 index;
		bool choose;
		std::vector<bool> expected;
	};
	struct Case {
		const char* name;
		bool radio;
		std::vector<Step> steps;
	};
	// The steps of a case act on one menu, so each expected row builds on the one before. In the
	// last case items 0 and 2 stay marked together, and choosing item 3 marks nothing, since
	// choosing sets a mark only in radio mode. Choosing item 2 twice in radio mode leaves it
	// marked rather than toggling it.
	const Case cases[] = {
	    {"radio, marking",
	     true,
	     {{0, false, {true, false, false, false}},
	      {2, false, {false, false, true, false}},
	      {3, false, {false, false, false, true}}}},
	    {"radio, choosing",
	     true,
	     {{0, false, {true, false, false, false}},
	      {2, true, {false, false, true, false}},
	      {2, true, {false, false, true, false}},
	      {1, true, {false, true, false, false}}}},
	    {"not radio: marks stay independent",
	     false,
	     {{0, false, {true, false, false, false}},
	      {2, false, {true, false, true, false}},
	      {3, true, {true, false, true, false}}}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		std::unique_ptr<BMenu> menu(make_menu("Encoding", c.radio));
		for (const Step& step : c.steps) {
			BMenuItem* item = menu->ItemAt(step.index);
			// This menu is in no window, so whether the message could be delivered does not matter
			// here; only the marks are compared.
			if (step.choose)
				(void)item->Invoke();
			else
				item->SetMarked(true);
			EXPECT_EQ(marks(menu.get()), step.expected) << "after item " << step.index;
		}
	}
}

TEST(MenuTest, TurningRadioModeOnKeepsOnlyTheFirstMark)
{
	std::unique_ptr<BMenu> menu(make_menu("Encoding", false));
	menu->ItemAt(1)->SetMarked(true);
	menu->ItemAt(3)->SetMarked(true);
	menu->SetRadioMode(true);
	// Items 1 and 3 were marked; the one with the lower index keeps its mark.
	EXPECT_EQ(marks(menu.get()), (std::vector<bool>{false, true, false, false}));
	EXPECT_EQ(menu->FindMarked(), menu->ItemAt(1));
}

// A shown window with a menu bar of two menus: File, with New Window (1017), a separator and Quit
// (1021), and the radio menu Encoding.
class MenuWindowTest : public testing::Test {
protected:
	void SetUp() override
	{
		fRecord = std::make_shared<MessageRecord>();
		fWindow = new RecordingWindow(fRecord);
		fBar = new BMenuBar(BRect(0, 0, 1, 1), "menubar");
		fFile = new BMenu("File");
		fNew = new BMenuItem("New Window", new BMessage(1017), 'N');
		fFile->AddItem(fNew);
		fFile->AddSeparatorItem();
		fQuit = new BMenuItem("Quit", new BMessage(1021), 'Q');
		fFile->AddItem(fQuit);
		fEncoding = make_menu("Encoding", true);
		fBar->AddItem(fFile);
		fBar->AddItem(fEncoding);
		fWindow->AddChild(fBar);
		// Makes this the bar whose items the window searches for shortcuts.
		fWindow->SetKeyMenuBar(fBar);
		// The window is shown last, so the menus are built before it begins to handle messages.
		fShown = std::make_unique<ShownWindow>(fWindow, fRecord);
	}
	void TearDown() override { fShown.reset(); }

	// Sends a display message and returns once the window has worked it off, including what an
	// item posted to the window in turn, so the record can be read right away. The caller must not
	// hold the window's lock, or the window could not handle the message and the drain would fail.
	void Post(BMessage message)
	{
		ASSERT_EQ(BMessenger(fWindow).SendMessage(&message), B_OK);
		ASSERT_TRUE(drain(fWindow));
	}
	BMessage Shortcut(char key, uint32 modifiers)
	{
		BMessage shortcut(B_DISPLAY_SHORTCUT);
		shortcut.AddInt32("key", key);
		shortcut.AddInt32("modifiers", int32(modifiers));
		return shortcut;
	}
	// The display names an item by its display id, not by its place in the menu.
	BMessage Chosen(const BMenuItem* item)
	{
		BMessage chosen(B_DISPLAY_MENU_ITEM);
		chosen.AddInt32("item", int32(item->DisplayId()));
		return chosen;
	}

	PrivateHome fHome;
	std::shared_ptr<MessageRecord> fRecord;
	// Quitting the window through fShown also takes down the bar, menus and items, so the pointers
	// below own nothing.
	RecordingWindow* fWindow = nullptr;
	BMenuBar* fBar = nullptr;
	BMenu* fFile = nullptr;
	BMenu* fEncoding = nullptr;
	BMenuItem* fNew = nullptr;
	BMenuItem* fQuit = nullptr;
	std::unique_ptr<ShownWindow> fShown;
};

TEST_F(MenuWindowTest, InvokePostsACopyOfTheItemsMessageToTheWindow)
{
	{
		WindowLock lock(fWindow);
		// Added after the item was made, so the field can reach the window only if Invoke sends
		// the message as it is now.
		fNew->Message()->AddString("marker", "kept");
		EXPECT_EQ(fNew->Invoke(), B_OK);
		EXPECT_EQ(fNew->Window(), fWindow);
	}
	ASSERT_TRUE(fRecord->WaitFor(1017));
	ASSERT_TRUE(drain(fWindow));
	// Read after the drain, so a second copy would have been counted.
	EXPECT_EQ(fRecord->Count(1017), 1);
	const std::vector<BMessage> messages = fRecord->Messages();
	const BMessage& received = messages.front();
	const char* marker = nullptr;
	EXPECT_EQ(received.FindString("marker", &marker), B_OK);
	EXPECT_STREQ(marker, "kept");
	// The item still owns its message.
	EXPECT_TRUE(fNew->Message() != nullptr && fNew->Message()->HasString("marker"));
}

TEST_F(MenuWindowTest, ChoosingAnEncodingFromTheDisplayMarksItAndPostsIt)
{
	Post(Chosen(fEncoding->ItemAt(2)));
	// The item at index 2 posts 2001 + 2 = 2003, and nothing else reaches the record.
	EXPECT_EQ(fRecord->Codes(), std::vector<uint32>{kFirst + 2});
	WindowLock lock(fWindow);
	EXPECT_EQ(marks(fEncoding), (std::vector<bool>{false, false, true, false}));
}

TEST_F(MenuWindowTest, DisabledItemsAndMenusCannotBeChosenNorReachedByShortcut)
{
	struct Case {
		const char* name;
		bool itemEnabled;
		bool menuEnabled;
		bool barEnabled;
		bool invoked;
	};
	// One disabled level is enough: the item itself, its menu or the bar. The item's own IsEnabled
	// already reflects all three.
	const Case cases[] = {
	    {"all enabled", true, true, true, true},
	    {"item disabled", false, true, true, false},
	    {"menu disabled", true, false, true, false},
	    {"bar disabled", true, true, false, false},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		{
			WindowLock lock(fWindow);
			// All three are set in each round, so nothing disabled by an earlier case carries
			// over.
			fNew->SetEnabled(c.itemEnabled);
			fFile->SetEnabled(c.menuEnabled);
			fBar->SetEnabled(c.barEnabled);
			EXPECT_EQ(fNew->IsEnabled(), c.invoked);
			EXPECT_EQ(fNew->Invoke() == B_OK, c.invoked);
		}
		Post(Shortcut('n', B_COMMAND_KEY));
		Post(Chosen(fNew));
		// Three ways lead to the message: the direct Invoke, the shortcut and the choice in the
		// display. An enabled item posts it 3 times, a disabled one not at all.
		EXPECT_EQ(fRecord->Count(1017), c.invoked ? 3 : 0);
		fRecord->ClearMessages();
	}
}

TEST_F(MenuWindowTest, ShortcutsMatchLetterAndModifiers)
{
	struct Case {
		char key;
		uint32 modifiers;
		uint32 expected; // 0: nothing
	};
	// The letter's case does not matter but the modifiers must match exactly: 'n' with command
	// finds New Window, while an added shift or a missing command key finds nothing.
	const Case cases[] = {
	    {'N', B_COMMAND_KEY, 1017},
	    {'n', B_COMMAND_KEY, 1017},
	    {'q', B_COMMAND_KEY, 1021},
	    {'n', B_COMMAND_KEY | B_SHIFT_KEY, 0},
	    {'n', 0, 0},
	    {'x', B_COMMAND_KEY, 0},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(testing::Message() << c.key << " " << c.modifiers);
		fRecord->ClearMessages();
		Post(Shortcut(c.key, c.modifiers));
		std::vector<uint32> expected;
		if (c.expected != 0)
			expected.push_back(c.expected);
		EXPECT_EQ(fRecord->Codes(), expected);
	}
}

TEST_F(MenuWindowTest, WindowShortcutsComeBeforeTheMenusAndTakeExactlyTheirModifiers)
{
	constexpr uint32 kEscape = 'esc ';
	constexpr uint32 kOwnNew = 'mine';
	{
		WindowLock lock(fWindow);
		fWindow->AddShortcut(B_ESCAPE, 0, new BMessage(kEscape));
		// Takes the same key as the New Window item on purpose, to see which of the two answers.
		fWindow->AddShortcut('n', B_COMMAND_KEY, new BMessage(kOwnNew));
		EXPECT_TRUE(fWindow->HasShortcut('N', B_COMMAND_KEY));
	}
	struct Case {
		char key;
		uint32 modifiers;
		uint32 expected; // 0: nothing
	};
	// Command-N must give the window's own code alone, without the item's 1017 as well. Command-Q
	// has no window shortcut and falls through to the menu. Escape with shift matches nothing, as
	// it was added without modifiers.
	const Case withShortcuts[] = {
	    {B_ESCAPE, 0, kEscape},
	    {B_ESCAPE, B_SHIFT_KEY, 0},
	    {'N', B_COMMAND_KEY, kOwnNew},
	    {'q', B_COMMAND_KEY, 1021},
	};
	// With the window's shortcuts removed, command-N reaches the menu item again and Escape does
	// nothing.
	const Case withoutThem[] = {
	    {B_ESCAPE, 0, 0},
	    {'N', B_COMMAND_KEY, 1017},
	};
	auto check = [&](const Case& c) {
		// The key is printed as a number because Escape has no visible character.
		SCOPED_TRACE(testing::Message() << int(c.key) << " " << c.modifiers);
		fRecord->ClearMessages();
		Post(Shortcut(c.key, c.modifiers));
		std::vector<uint32> expected;
		if (c.expected != 0)
			expected.push_back(c.expected);
		EXPECT_EQ(fRecord->Codes(), expected);
	};
	for (const Case& c : withShortcuts)
		check(c);
	{
		WindowLock lock(fWindow);
		fWindow->RemoveShortcut(B_ESCAPE, 0);
		// Added as 'n' and removed as 'N': the letter's case does not matter here either.
		fWindow->RemoveShortcut('N', B_COMMAND_KEY);
		EXPECT_FALSE(fWindow->HasShortcut(B_ESCAPE, 0));
	}
	for (const Case& c : withoutThem)
		check(c);
}

TEST_F(MenuWindowTest, SeparatorsAreNeverChosen)
{
	BMenuItem* separator = nullptr;
	{
		WindowLock lock(fWindow);
		separator = fFile->ItemAt(1);
		ASSERT_TRUE(separator->IsSeparator());
		// Enabling a separator has no effect; it still reports itself disabled and refuses Invoke.
		separator->SetEnabled(true);
		EXPECT_FALSE(separator->IsEnabled());
		EXPECT_NE(separator->Invoke(), B_OK);
	}
	// The display might still name the separator by its id, and that must post nothing either.
	Post(Chosen(separator));
	EXPECT_TRUE(fRecord->Codes().empty());
}

TEST_F(MenuWindowTest, MenusBeginningRunsBeforeTheReplyAndMenusEndedAfter)
{
	// Runs in the window's thread while it handles the opening message, so it can change the menu
	// without taking the lock here.
	fWindow->fOnMenusBeginning = [this]() {
		fFile->AddItem(new BMenuItem("history entry", new BMessage(1012)));
	};
	BMessage reply;
	BMessage opening(B_DISPLAY_MENUS_BEGINNING);
	// This send waits for the reply, which comes only after the hook has run. The new item is
	// therefore in the menu as soon as the call returns, in time for a display to show it.
	ASSERT_EQ(BMessenger(fWindow).SendMessage(&opening, &reply, 20000000, 20000000), B_OK);
	{
		WindowLock lock(fWindow);
		EXPECT_NE(fFile->FindItem("history entry"), nullptr);
	}
	Post(BMessage(B_DISPLAY_MENUS_ENDED));
	EXPECT_EQ(fRecord->Events(), (std::vector<std::string>{"menus beginning", "menus ended"}));
}
