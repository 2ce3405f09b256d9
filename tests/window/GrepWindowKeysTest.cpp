// The search window on a real display (Qt's offscreen platform): the keys a desktop user's hands
// expect, the file panel's title, and alerts sized to their text. Keys are typed into the
// widgets the way the desktop delivers them; what the window makes of them is read back from
// its views and its Model under the window's lock, while the main thread keeps the display
// running.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "model/MessageCodes.h"
#include "model/Model.h"
#include "platform/app/Application.h"
#include "platform/interface/Alert.h"
#include "platform/interface/Button.h"
#include "platform/interface/MenuBar.h"
#include "platform/interface/MenuItem.h"
#include "platform/interface/StringItem.h"
#include "platform/interface/TextControl.h"
#include "platform/server/FilePanelDialog.h"
#include "platform/server/OutlineModel.h"
#include "platform/server/OutlineView.h"
#include "platform/server/ServerWindow.h"
#include "search/Grepper.h"
#include "tests/platform/server/ServerTestSupport.h"
#include "tests/support/TempFolder.h"
#include "tests/window/QuitEveryWindow.h"
#include "window/GrepListView.h"
#include "window/GrepWindow.h"

namespace {

namespace fs = std::filesystem;

// Drives a GrepWindow from the main thread and looks at it from two sides: Qt widgets are typed
// into and read directly, while the BView objects and the Model belong to the window and are read
// under its lock. A test writes its files, calls Open(), sends keys, then polls with pump_until
// for widget state or WaitFor for window state, because one side follows the other only after
// events have run. Open() sets fWindow and fPresenter, which the accessors dereference, so it must
// come before them. The alert test needs neither and finds its presenters itself.
class KeysTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_TRUE(fFolder.Make("window-keys-test")) << fFolder.Error();
		fRoot = fFolder.Path();
		fs::create_directories(fRoot / "config");
		// Kept apart from "config" so that a search of the tree never meets the settings files.
		fs::create_directories(fRoot / "tree");
		// Settings of this test only (the history, the options).
		setenv("XDG_CONFIG_HOME", (fRoot / "config").c_str(), 1);
		// Created after XDG_CONFIG_HOME is set, so that settings looked up from here on resolve
		// inside the temporary folder.
		fApp = new BApplication("application/x-vnd.quorvane.rummixfinder-keys-test");
	}

	void TearDown() override
	{
		// The order matters: windows quit while their application still exists, the pump lets
		// their widgets go, and the folder is removed last because a closing window may still
		// store settings in it.
		quit_every_window(fApp);
		pump_events(50);
		delete fApp;
		fApp = nullptr;
		fFolder.Remove();
	}

	// A window on the tree, shown, with its widgets in place and the desktop's focus.
	GrepWindow* Open()
	{
		BMessage message(B_REFS_RECEIVED);
		entry_ref ref;
		// The checks in here are EXPECT, not ASSERT, because ASSERT returns without a value and
		// this function has to return the window. A failure is recorded and the function carries
		// on.
		EXPECT_EQ(get_ref_for_path(Tree().c_str(), &ref), B_OK);
		message.AddRef("refs", &ref);
		fWindow = new GrepWindow(&message);
		fPresenter = presenter_of(fWindow);
		EXPECT_NE(fPresenter, nullptr);
		// The widgets appear only as events are pumped, so both lookups return null at first and
		// are repeated until they succeed.
		EXPECT_TRUE(pump_until([&] { return Field() != nullptr && List() != nullptr; }));
		fPresenter->activateWindow();
		// Qt gives keyboard focus and shortcuts to the active window, so the tests that call
		// setFocus() or press shortcuts depend on this wait.
		EXPECT_TRUE(pump_until([&] { return QApplication::activeWindow() == fPresenter; }));
		return fWindow;
	}

	std::string Tree() const { return (fRoot / "tree").string(); }

	// Missing parent folders are created, so a relative path may name subfolders. The temporary
	// stream closes at the end of its statement, which means the text is in the file when this
	// returns.
	void Write(const std::string& relative, const std::string& text)
	{
		const fs::path path = fRoot / "tree" / relative;
		fs::create_directories(path.parent_path());
		std::ofstream(path, std::ios::binary) << text;
	}

	// Pumps the display until the condition holds, looking at the window under its lock.
	bool WaitFor(const std::function<bool()>& condition)
	{
		return pump_until([&] {
			// The timeout is in microseconds, so this waits at most 0.1 s. A failed lock counts as
			// "not yet" and hands control back to the pump, which keeps the display running while
			// the window is busy. The condition runs with the lock held, so it should only look
			// and not wait for anything.
			if (fWindow->LockWithTimeout(100000) != B_OK)
				return false;
			const bool holds = condition();
			fWindow->Unlock();
			return holds;
		});
	}

	// Gives null both when no view has the name and when the view is of another type.
	template <typename T>
	T* View(const char* name) const
	{
		return dynamic_cast<T*>(fWindow->FindView(name));
	}
	BTextControl* SearchField() const { return View<BTextControl>("SearchText"); }
	GrepListView* Results() const { return View<GrepListView>("SearchResults"); }
	BButton* SearchButton() const { return View<BButton>("Button"); }

	// Goes from the view's name to its display id and from there to the Qt widget. It gives null
	// while the view is missing or when the widget is not a T, which is what lets Open() poll with
	// it.
	template <typename T>
	T* Widget(const char* name) const
	{
		BView* view = fWindow->FindView(name);
		return view != nullptr ? dynamic_cast<T*>(fPresenter->WidgetOf(view->DisplayId()))
		                       : nullptr;
	}
	// The widget behind "SearchText" may be the line edit itself or a box that contains one, so
	// both are tried.
	QLineEdit* Field() const
	{
		auto* box = Widget<QWidget>("SearchText");
		if (auto* edit = qobject_cast<QLineEdit*>(box))
			return edit;
		return box != nullptr ? box->findChild<QLineEdit*>() : nullptr;
	}
	OutlineView* List() const { return Widget<OutlineView>("SearchResults"); }
	QPushButton* Button() const { return Widget<QPushButton>("Button"); }

	// Compares the BMenu's name, not the Qt action's text, because the latter also carries the "&"
	// that marks the access key.
	QMenu* BarMenu(const char* label) const
	{
		BMenuBar* bar = fWindow->KeyMenuBar();
		for (int32 i = 0; bar != nullptr && i < bar->CountItems(); i++) {
			BMenu* menu = bar->SubmenuAt(i);
			if (menu != nullptr && std::string(menu->Name()) == label)
				return fPresenter->MenuOf(menu->DisplayId());
		}
		return nullptr;
	}

	// Rows in the results list, as a search would leave them.
	void AddRows(int count)
	{
		fWindow->Lock();
		for (int i = 0; i < count; i++)
			Results()->AddItem(new BStringItem(("row " + std::to_string(i)).c_str()));
		fWindow->UpdateIfNeeded();
		fWindow->Unlock();
		// Waits for the total, not for the added rows, so the list must be empty beforehand:
		// adding 3 and then 2 would wait for 2 while the list holds 5. The wait comes after
		// Unlock() so that the window is free to run meanwhile.
		ASSERT_TRUE(pump_until([&] { return List()->Model()->CountRows() == count; }));
	}

	// CurrentSelection(n) gives the index of the n-th selected row and a negative number past the
	// last. With 4 rows selected, 0 to 3 succeed, 4 fails and the count is 4. It takes no lock
	// itself, so call it inside WaitFor.
	int32 SelectedRows() const
	{
		int32 count = 0;
		while (Results()->CurrentSelection(count) >= 0)
			count++;
		return count;
	}

	// Both conditions are needed: the state alone does not show that the worker has been let go.
	bool WaitIdle()
	{
		return WaitFor([&] {
			return fWindow->WindowModel()->fState == STATE_IDLE && fWindow->Worker() == nullptr;
		});
	}

	TempFolder fFolder;
	fs::path fRoot;
	BApplication* fApp = nullptr;
	// Not deleted by the fixture; TearDown makes it quit along with the other windows.
	GrepWindow* fWindow = nullptr;
	ServerWindow* fPresenter = nullptr;
};

// Expected values are those after the key. Each step starts from what the one before it left, so
// the order of a table of steps is part of the test.
struct EditStep {
	const char* name;
	Qt::Key key;
	Qt::KeyboardModifiers modifiers;
	const char* text;      // the field's text afterwards
	const char* selected;  // its selected text afterwards
	const char* clipboard; // the clipboard afterwards
};

} // namespace

TEST_F(KeysTest, EditingKeysInTheFieldActOnTheFieldAndNotOnTheList)
{
	Open();
	// The rows give a misdirected Ctrl+A something to select, which the checks at the end would
	// notice.
	AddRows(3);
	QLineEdit* field = Field();
	field->setFocus();
	QTest::keyClicks(field, QStringLiteral("needle"));
	ASSERT_TRUE(WaitFor([&] { return std::string(SearchField()->Text()) == "needle"; }));
	// A known text that differs from the field's shows that Ctrl+A leaves the clipboard alone and
	// that Ctrl+C is what changes it.
	QApplication::clipboard()->setText(QStringLiteral("before"));

	const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
	const EditStep steps[] = {
	    {"Ctrl+A selects the field's text", Qt::Key_A, ctrl, "needle", "needle", "before"},
	    {"Ctrl+C copies it", Qt::Key_C, ctrl, "needle", "needle", "needle"},
	    {"Ctrl+X cuts it", Qt::Key_X, ctrl, "", "", "needle"},
	    {"Ctrl+V pastes", Qt::Key_V, ctrl, "needle", "", "needle"},
	    {"Ctrl+V pastes again", Qt::Key_V, ctrl, "needleneedle", "", "needle"},
	    {"Ctrl+Z undoes the paste", Qt::Key_Z, ctrl, "needle", "", "needle"},
	    {"Ctrl+Shift+Z redoes it", Qt::Key_Z, ctrl | Qt::ShiftModifier, "needleneedle", "",
	     "needle"},
	};
	for (const EditStep& step : steps) {
		SCOPED_TRACE(step.name);
		QTest::keyClick(field, step.key, step.modifiers);
		// The widget has handled the key when keyClick returns, so its own state is compared at
		// once; the window's copy follows later and is waited for below.
		EXPECT_EQ(field->text().toStdString(), step.text);
		EXPECT_EQ(field->selectedText().toStdString(), step.selected);
		EXPECT_EQ(QApplication::clipboard()->text().toStdString(), step.clipboard);
		// The window follows the field's text, and "Search" with it.
		const std::string expected = step.text;
		EXPECT_TRUE(WaitFor([&] {
			// Comparing with a std::string compares characters; with step.text it would compare
			// two pointers.
			return SearchField()->Text() == expected &&
			       SearchButton()->IsEnabled() == !expected.empty();
		})) << SearchField()->Text();
	}
	// None of it reached the list: no row was selected.
	EXPECT_TRUE(WaitFor([&] { return SelectedRows() == 0; }));
	// The widget's own selection is checked as well as the window's, since the two are separate
	// records.
	EXPECT_TRUE(List()->selectionModel()->selectedRows().isEmpty());
}

TEST_F(KeysTest, CtrlASelectsEveryRowWhenTheListHasTheFocus)
{
	Open();
	AddRows(4);
	// Gives the field text that a Ctrl+A sent to the wrong place would select.
	QTest::keyClicks(Field(), QStringLiteral("text"));
	List()->setFocus();
	ASSERT_TRUE(pump_until([&] { return QApplication::focusWidget() == List(); }));
	QTest::keyClick(List(), Qt::Key_A, Qt::ControlModifier);
	EXPECT_TRUE(WaitFor([&] { return SelectedRows() == 4; }));
	EXPECT_TRUE(Field()->selectedText().isEmpty());
}

TEST_F(KeysTest, EscapeCancelsARunningSearchAndDoesNothingOtherwise)
{
	// Enough files for the search to be still running when Escape arrives. Each has one matching
	// line, so a complete run leaves 2 * 4000 = 8000 rows.
	constexpr int kFiles = 4000;
	for (int i = 0; i < kFiles; i++)
		Write("f" + std::to_string(i) + ".txt", "a needle\n");
	Open();

	// Idle: Escape neither starts a search nor touches the field.
	QTest::keyClicks(Field(), QStringLiteral("needle"));
	// An enabled button shows that the typed text has reached the window, so a search could start
	// from here.
	ASSERT_TRUE(WaitFor([&] { return SearchButton()->IsEnabled(); }));
	QTest::keyClick(Field(), Qt::Key_Escape);
	// Nothing is supposed to happen, so there is no change to wait for; events are pumped for a
	// while to give a wrong reaction time to show.
	pump_events(100);
	EXPECT_TRUE(WaitFor([&] {
		return fWindow->WindowModel()->fState == STATE_IDLE && Results()->FullListCountItems() == 0;
	}));
	EXPECT_EQ(Field()->text(), QStringLiteral("needle"));

	// Running: Escape presses "Cancel", wherever the focus is in the window.
	QTest::keyClick(Field(), Qt::Key_Return);
	ASSERT_TRUE(pump_until([&] { return Button()->text() == QStringLiteral("Cancel"); }));
	// A first row proves that the worker is already delivering results, so the Escape below
	// interrupts a search in progress.
	ASSERT_TRUE(WaitFor([&] { return Results()->FullListCountItems() > 0; }));
	// Starting the search may have moved the focus, so the key goes to whichever widget holds it
	// now.
	QWidget* focus = QApplication::focusWidget();
	ASSERT_NE(focus, nullptr);
	QTest::keyClick(focus, Qt::Key_Escape);
	ASSERT_TRUE(WaitIdle());
	EXPECT_TRUE(WaitFor([&] {
		return std::string(SearchButton()->Label()) == "Search" &&
		       std::string(SearchField()->Text()) == "needle";
	}));
	const int32 rows = [&] {
		fWindow->Lock();
		const int32 count = Results()->FullListCountItems();
		fWindow->Unlock();
		return count;
	}();
	// A file row and a line row per file when nothing stops it.
	EXPECT_LT(rows, 2 * kFiles) << "Escape did not stop the search";
	EXPECT_TRUE(pump_until([&] { return Button()->text() == QStringLiteral("Search"); }));
}

namespace {

struct MenuKey {
	const char* menu;
	Qt::Key key;
};

} // namespace

TEST_F(KeysTest, EveryMenuAndItemHasAnAccessKeyOfItsOwnAndAltOpensTheMenu)
{
	Open();
	QMenuBar* bar = fPresenter->KeyMenuBar();
	ASSERT_NE(bar, nullptr);

	// No two menus of the bar, and no two entries of one menu, share a key.
	std::set<QString> barKeys;
	for (QAction* action : bar->actions()) {
		// mnemonic() turns the letter after "&" into a key sequence, for example "&File" into
		// Alt+F, and gives an empty one when the text marks no letter.
		const QKeySequence key = QKeySequence::mnemonic(action->text());
		EXPECT_FALSE(key.isEmpty()) << action->text().toStdString();
		// insert().second is false when the key is already in the set, which is how a duplicate is
		// found.
		EXPECT_TRUE(barKeys.insert(key.toString()).second) << key.toString().toStdString();
		QMenu* menu = action->menu();
		ASSERT_NE(menu, nullptr);
		// A new set for each menu, because two menus may use the same letter; only entries within
		// one menu compete. Entries of nested submenus are not visited.
		std::set<QString> itemKeys;
		for (QAction* item : menu->actions()) {
			if (item->isSeparator())
				continue;
			const QKeySequence itemKey = QKeySequence::mnemonic(item->text());
			EXPECT_FALSE(itemKey.isEmpty()) << item->text().toStdString();
			EXPECT_TRUE(itemKeys.insert(itemKey.toString()).second) << item->text().toStdString();
		}
	}

	const MenuKey keys[] = {
	    {"File", Qt::Key_F},    {"Actions", Qt::Key_A},  {"Preferences", Qt::Key_P},
	    {"History", Qt::Key_H}, {"Encoding", Qt::Key_E},
	};
	for (const MenuKey& entry : keys) {
		SCOPED_TRACE(entry.menu);
		QMenu* menu = BarMenu(entry.menu);
		ASSERT_NE(menu, nullptr);
		Field()->setFocus();
		QTest::keyClick(Field(), entry.key, Qt::AltModifier);
		EXPECT_TRUE(pump_until([&] { return menu->isVisible(); }));
		QTest::keyClick(menu, Qt::Key_Escape);
		// The menu has to be gone before the next round, or the next Alt key would meet an open
		// popup.
		EXPECT_TRUE(pump_until([&] { return !menu->isVisible(); }));
	}

	// An item's key chooses it in its open menu: Alt+P, then C for "Case sensitive".
	const bool before = [&] {
		fWindow->Lock();
		const bool value = fWindow->WindowModel()->fCaseSensitive;
		fWindow->Unlock();
		return value;
	}();
	QMenu* preferences = BarMenu("Preferences");
	QTest::keyClick(Field(), Qt::Key_P, Qt::AltModifier);
	ASSERT_TRUE(pump_until([&] { return preferences->isVisible(); }));
	// Sent to the open menu without Alt, since a popup takes the bare letter.
	QTest::keyClick(preferences, Qt::Key_C);
	// Compared with the earlier value and not with true, so the test holds whatever the option's
	// default is.
	EXPECT_TRUE(WaitFor([&] { return fWindow->WindowModel()->fCaseSensitive != before; }));
	EXPECT_TRUE(pump_until([&] { return !preferences->isVisible(); }));
}

TEST_F(KeysTest, F10OpensTheMenuBarAndTheArrowsGoOnFromThere)
{
	Open();
	QMenu* file = BarMenu("File");
	QMenu* actions = BarMenu("Actions");
	ASSERT_NE(file, nullptr);
	ASSERT_NE(actions, nullptr);
	Field()->setFocus();
	QTest::keyClick(Field(), Qt::Key_F10);
	ASSERT_TRUE(pump_until([&] { return file->isVisible(); }));
	QTest::keyClick(file, Qt::Key_Right);
	// Right has to close File as well as open Actions, which also requires the two to be
	// neighbours in the bar.
	EXPECT_TRUE(pump_until([&] { return actions->isVisible() && !file->isVisible(); }));
	QTest::keyClick(actions, Qt::Key_Escape);
	EXPECT_TRUE(pump_until([&] { return !actions->isVisible(); }));
}

TEST_F(KeysTest, FilePanelIsTitledAfterTheItemThatOpenedIt)
{
	Open();
	QTest::keyClick(Field(), Qt::Key_F, Qt::ControlModifier);
	FilePanelDialog* panel = nullptr;
	ASSERT_TRUE(pump_until([&] {
		for (QWidget* widget : QApplication::topLevelWidgets()) {
			// The application has other top-level widgets, so the panel is picked out by type, and
			// only once it is visible.
			if (auto* dialog = dynamic_cast<FilePanelDialog*>(widget);
			    dialog && dialog->isVisible())
				panel = dialog;
		}
		return panel != nullptr;
	}));
	EXPECT_EQ(panel->windowTitle(), QStringLiteral("Set Which Files to Search"));
	panel->reject();
	// The window lets go of its panel some time after the dialog is rejected, so this is waited
	// for before the test ends.
	EXPECT_TRUE(WaitFor([&] { return fWindow->FilePanel() == nullptr; }));
}

namespace {

struct AlertCase {
	const char* name;
	// A factory, so that each alert is made only when its turn comes, after the one before it has
	// closed.
	std::function<BAlert*()> make;
};

} // namespace

TEST_F(KeysTest, AlertsAndTheAboutBoxAreSizedToTheirText)
{
	const AlertCase cases[] = {
	    {"the About box", [] { return GrepWindow::CreateAboutAlert("5.1", ""); }},
	    {"a two-line warning",
	     [] {
		     return new BAlert(nullptr,
		                       "Please select the files you wish to keep searching.\n"
		                       "The unselected files will be removed from the list.\n",
		                       "Okay", nullptr, nullptr, B_WIDTH_AS_USUAL, B_WARNING_ALERT);
	     }},
	    {"a one-line apology",
	     [] {
		     return new BAlert(nullptr,
		                       "Rummixfinder couldn't open one or more folders, and it's very "
		                       "sorry about it.",
		                       "Forgive and forget!", nullptr, nullptr, B_WIDTH_AS_USUAL,
		                       B_STOP_ALERT);
	     }},
	};
	for (const AlertCase& test : cases) {
		SCOPED_TRACE(test.name);
		BAlert* alert = test.make();
		// Go() returns here while the alert is still open, and the rest of the loop works on it.
		ASSERT_EQ(alert->Go(), B_OK);
		ServerWindow* presenter = presenter_of(alert);
		ASSERT_NE(presenter, nullptr);
		QTextEdit* text = nullptr;
		ASSERT_TRUE(pump_until([&] {
			text = presenter->findChild<QTextEdit*>();
			return text != nullptr && text->isVisible() && !text->toPlainText().isEmpty();
		}));
		pump_events(50);
		// The whole text shows, with no scroll bar and no more than a line to spare.
		const qreal used = text->document()->size().height();
		const int shown = text->viewport()->height();
		const int line = QFontMetrics(text->font()).lineSpacing();
		// A maximum of 0 means there is nothing to scroll to.
		EXPECT_EQ(text->verticalScrollBar()->maximum(), 0);
		EXPECT_LE(used, shown);
		EXPECT_LT(shown - used, line) << "used " << used << " of " << shown;
		// The button sits below the text, inside the alert.
		auto* button = presenter->findChild<QPushButton*>();
		ASSERT_NE(button, nullptr);
		EXPECT_GE(button->geometry().top(), text->geometry().bottom());
		EXPECT_LE(button->geometry().bottom(), presenter->height());
		// Its size is its own: it cannot be resized or maximized.
		EXPECT_EQ(presenter->minimumSize(), presenter->size());
		// Equal minimum and maximum sizes are what fix a Qt window's size.
		EXPECT_EQ(presenter->maximumSize(), presenter->size());
		EXPECT_FALSE(presenter->windowFlags() & Qt::WindowMaximizeButtonHint);
		QTest::mouseClick(button, Qt::LeftButton);
		// The alert may already be deleted, so its address is only looked up among the living
		// loopers and never dereferenced.
		EXPECT_TRUE(pump_until([&] { return !BLooper::IsLooperValid(alert); }));
	}
}
