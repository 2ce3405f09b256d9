// The widgets of a shown window mirror its views, and what the user does with them arrives in
// the window's queue as the kit's messages.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDropEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QUrl>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "platform/app/AppDefs.h"
#include "platform/interface/Button.h"
#include "platform/interface/CheckBox.h"
#include "platform/interface/MenuBar.h"
#include "platform/interface/MenuItem.h"
#include "platform/interface/OutlineListView.h"
#include "platform/interface/ScrollView.h"
#include "platform/interface/StringItem.h"
#include "platform/interface/TextControl.h"
#include "platform/server/OutlineModel.h"
#include "platform/server/OutlineView.h"
#include "platform/server/ServerWindow.h"
#include "platform/storage/Path.h"
#include "tests/platform/server/ServerTestSupport.h"

namespace {

// The codes tell a test which control acted. MSG_FIND is shared by the Find item and the button,
// and MSG_OPTION by both option items, so there only what the test did just before tells them
// apart.
enum : uint32 {
	MSG_FIND = 'find',
	MSG_SELECT_ALL_ROWS = 'sall',
	MSG_OPEN = 'open',
	MSG_OPTION = 'optn',
	MSG_TYPED = 'type',
	MSG_CHECKED = 'chek',
	MSG_INVOKED = 'invk',
	MSG_HISTORY = 'hist',
};

// A window like the search window: a menu bar, a text field, a check box, a default button and
// an outline list in a scroll view.
class SearchLikeWindow : public RecordingWindow {
public:
	// Right and bottom edges are inclusive: 120 to 519 and 80 to 379 make a window of 400 by 300
	// pixels, the size the geometry checks below start from.
	SearchLikeWindow() : RecordingWindow(BRect(120, 80, 519, 379), "Mirror test")
	{
		// A close from the display is refused: the window outlives the test body.
		fAllowQuit = false;
		fBar = new BMenuBar(BRect(0, 0, 399, 20), "menubar");
		fActions = new BMenu("Actions");
		fFindItem = new BMenuItem("Find", new BMessage(MSG_FIND), 'F');
		fSelectAllItem = new BMenuItem("Select All", new BMessage(MSG_SELECT_ALL_ROWS), 'A');
		fOpenItem = new BMenuItem("Open Selection", new BMessage(MSG_OPEN), 'O');
		fActions->AddItem(fFindItem);
		fActions->AddSeparatorItem();
		fActions->AddItem(fSelectAllItem);
		fActions->AddItem(fOpenItem);
		fOptions = new BMenu("Options");
		fOptionItem = new BMenuItem("Case sensitive", new BMessage(MSG_OPTION));
		// One item starts marked and the other disabled, so the first update has to carry both
		// states; a mirror that ignored them would show two plain, enabled items.
		fOptionItem->SetMarked(true);
		fDisabledItem = new BMenuItem("Never", new BMessage(MSG_OPTION));
		fDisabledItem->SetEnabled(false);
		fOptions->AddItem(fOptionItem);
		fOptions->AddItem(fDisabledItem);
		fHistory = new BMenu("History");
		fBar->AddItem(fActions);
		fBar->AddItem(fOptions);
		fBar->AddItem(fHistory);
		AddChild(fBar);
		SetKeyMenuBar(fBar);

		fText = new BTextControl(BRect(8, 30, 391, 52), "SearchText", nullptr, "", nullptr,
		                         B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP);
		fText->SetModificationMessage(new BMessage(MSG_TYPED));
		// The limit is in bytes of UTF-8, not characters. "/some/path", which one test sets, is
		// exactly 10 bytes long; a longer text there would run into the limit.
		fText->TextView()->SetMaxBytes(10);
		AddChild(fText);
		fCheck = new BCheckBox(BRect(8, 60, 120, 80), "ShowLines", "Show Lines",
		                       new BMessage(MSG_CHECKED));
		// The box starts on, so a single click must bring its value to 0. The tests that click it
		// count on this start.
		fCheck->SetValue(1);
		AddChild(fCheck);
		fButton = new BButton(BRect(300, 60, 391, 84), "Button", "Search", new BMessage(MSG_FIND),
		                      B_FOLLOW_RIGHT);
		AddChild(fButton);
		// Makes Enter in the text field press this button, and so post MSG_FIND, while the button
		// is enabled.
		fButton->MakeDefault(true);

		fList = new BOutlineListView(BRect(0, 0, 380, 190), "SearchResults",
		                             B_MULTIPLE_SELECTION_LIST, B_FOLLOW_ALL_SIDES);
		fList->SetInvocationMessage(new BMessage(MSG_INVOKED));
		fScroll = new BScrollView("ScrollSearchResults", fList, B_FOLLOW_ALL_SIDES, 0, true, true,
		                          B_NO_BORDER);
		// The list was made at 0, 0, and the scroll view takes its place from it. Moving it to 95
		// puts it below the button, whose bottom edge is at 84.
		fScroll->MoveTo(0, 95);
		AddChild(fScroll);
		// The text field has the focus from the start; the test of the default button's look waits
		// for this before it takes its first picture.
		fText->MakeFocus(true);
	}

	// The history menu is empty until a menu is about to open, and gets its one entry here. The
	// display has to wait for this before showing the menu, or the user would see it empty.
	void MenusBeginning() override
	{
		BWindow::MenusBeginning();
		fHistory->AddItem(new BMenuItem("recent text", new BMessage(MSG_HISTORY)));
	}

	void MenusEnded() override
	{
		BWindow::MenusEnded();
		// The last argument deletes the removed items as well. Without this clearing, each opening
		// would add one more "recent text" to those already there.
		fHistory->RemoveItems(0, fHistory->CountItems(), true);
	}

	// A file row with its lines under it.
	void AddFile(const char* path, std::initializer_list<const char*> lines)
	{
		// The tree follows from the order of the calls: a row at level 0, then its lines at level
		// 1, which belong to the nearest level 0 row before them. The row is created expanded, so
		// its lines are visible at once.
		auto* file = new BStringItem(path, 0, true);
		fList->AddItem(file);
		for (const char* line : lines)
			fList->AddItem(new BStringItem(line, 1));
	}

	// The window owns its views and the menus own their items; these pointers only borrow them.
	// The tests hold the window's lock when they read the field's text, the box's value, the
	// selection or the scroll view's frame.
	BMenuBar* fBar;
	BMenu* fActions;
	BMenu* fOptions;
	BMenu* fHistory;
	BMenuItem* fFindItem;
	BMenuItem* fSelectAllItem;
	BMenuItem* fOpenItem;
	BMenuItem* fOptionItem;
	BMenuItem* fDisabledItem;
	BTextControl* fText;
	BCheckBox* fCheck;
	BButton* fButton;
	BOutlineListView* fList;
	BScrollView* fScroll;
};

// Shows one window for the length of a scope. The destructor also runs when a failed ASSERT
// returns from the test early, so the window does not stay open for the tests that follow.
struct ShownWindow {
	ShownWindow()
	{
		window = new SearchLikeWindow;
		window->Show();
		// Null when no update arrived within the time limit. Widget() and Action() go through it
		// without a check, so they need it to be set.
		presenter = presenter_of(window);
	}
	~ShownWindow() { close_window(window); }

	template <typename T>
	T* Widget(const BView* view) const
	{
		// The cast passes a null pointer on and gives null for a widget of another type. That lets
		// a test poll Edit() or List() until the widget is there.
		return dynamic_cast<T*>(presenter->WidgetOf(view->DisplayId()));
	}
	QLineEdit* Edit() const { return Widget<QLineEdit>(window->fText); }
	OutlineView* List() const { return Widget<OutlineView>(window->fList); }
	QAction* Action(const BMenuItem* item) const { return presenter->ActionOf(item->DisplayId()); }

	SearchLikeWindow* window;
	ServerWindow* presenter;
};

QRect widget_rect(BRect frame)
{
	// Width() is right minus left, one less than the pixels covered. The button's frame of 300,
	// 60, 391, 84 has a width of 91 and a height of 24, and becomes a QRect at 300, 60 of 92 by 25
	// pixels.
	return QRect(int(frame.left), int(frame.top), int(frame.Width()) + 1, int(frame.Height()) + 1);
}

} // namespace

// Checks the state a window is shown with, then changes nearly everything in one go and checks the
// same widgets again. The widget and action pointers are taken before the change and read after
// it, so a change has to update the existing objects, not put new ones in their place.
TEST(ServerWindowTest, WidgetsMirrorTheViews)
{
	ShownWindow shown;
	ASSERT_NE(shown.presenter, nullptr);
	ServerWindow* presenter = shown.presenter;
	SearchLikeWindow* window = shown.window;
	// A known presenter does not mean that its widgets are built, so the test waits for two of
	// them before it looks at the rest.
	ASSERT_TRUE(pump_until([&] { return shown.Edit() != nullptr && shown.List() != nullptr; }));

	EXPECT_EQ(presenter->windowTitle(), QStringLiteral("Mirror test"));
	// A frame of width w covers w + 1 pixels, in screen coordinates.
	EXPECT_EQ(presenter->geometry(), QRect(120, 80, 400, 300));

	auto* button = shown.Widget<QPushButton>(window->fButton);
	ASSERT_NE(button, nullptr);
	EXPECT_EQ(button->text(), QStringLiteral("Search"));
	EXPECT_TRUE(button->isDefault());
	EXPECT_EQ(button->geometry(), widget_rect(window->fButton->Frame()));

	auto* check = shown.Widget<QCheckBox>(window->fCheck);
	ASSERT_NE(check, nullptr);
	EXPECT_EQ(check->text(), QStringLiteral("Show Lines"));
	EXPECT_TRUE(check->isChecked());
	EXPECT_EQ(shown.Edit()->geometry(), widget_rect(window->fText->Frame()));

	// The list fills its scroll view and carries the scroll view's border (none here).
	EXPECT_EQ(shown.List()->frameShape(), QFrame::NoFrame);
	// The list covers the whole of its parent widget, so its place is compared with the parent's
	// own rectangle and not with the frame of the view.
	EXPECT_EQ(shown.List()->geometry(), shown.List()->parentWidget()->rect());

	QMenuBar* bar = presenter->KeyMenuBar();
	ASSERT_NE(bar, nullptr);
	ASSERT_EQ(bar->actions().size(), 3);
	// The ampersand is Qt's mark for the letter that opens the menu from the keyboard; the kit's
	// label is plain "Actions".
	EXPECT_EQ(bar->actions()[0]->text(), QStringLiteral("&Actions"));
	EXPECT_EQ(bar->actions()[1]->text(), QStringLiteral("&Options"));
	QMenu* actions = presenter->MenuOf(window->fActions->DisplayId());
	ASSERT_NE(actions, nullptr);
	// Three items and the separator, which takes index 1 between Find and Select All.
	ASSERT_EQ(actions->actions().size(), 4);
	EXPECT_TRUE(actions->actions()[1]->isSeparator());
	// Qt shows what follows the tab as the shortcut column. The 'F' given to the menu item turns
	// up here as Ctrl+F.
	EXPECT_EQ(actions->actions()[0]->text(), QStringLiteral("&Find\tCtrl+F"));

	QAction* marked = shown.Action(window->fOptionItem);
	QAction* disabled = shown.Action(window->fDisabledItem);
	ASSERT_NE(marked, nullptr);
	ASSERT_NE(disabled, nullptr);
	EXPECT_TRUE(marked->isChecked());
	EXPECT_TRUE(marked->isEnabled());
	EXPECT_FALSE(disabled->isChecked());
	EXPECT_FALSE(disabled->isEnabled());

	// Changes made by the window thread reach the widgets in order.
	window->Change([&] {
		window->fButton->SetLabel("Cancel");
		window->fButton->SetEnabled(false);
		window->fCheck->SetValue(0);
		window->fOptionItem->SetMarked(false);
		window->fDisabledItem->SetEnabled(true);
		// Disables the menu as a whole; its title in the bar must grey out, which is checked on
		// the bar's first action.
		window->fActions->SetEnabled(false);
		window->fText->SetText("/some/path");
		window->SetTitle("Renamed");
		window->AddFile("/tmp/a.txt", {"3:alpha", "7:beta"});
		window->AddFile("/tmp/b.txt", {"1:gamma"});
	});
	// The label is the first change in the batch and the rows are the last. Once five rows have
	// arrived, two files with two lines and one line, the changes between them are read without
	// another wait.
	ASSERT_TRUE(pump_until([&] { return button->text() == QStringLiteral("Cancel"); }));
	ASSERT_TRUE(pump_until([&] { return shown.List()->Model()->CountRows() == 5; }));
	EXPECT_FALSE(button->isEnabled());
	EXPECT_FALSE(check->isChecked());
	EXPECT_FALSE(marked->isChecked());
	EXPECT_TRUE(disabled->isEnabled());
	EXPECT_FALSE(bar->actions()[0]->isEnabled());
	EXPECT_EQ(shown.Edit()->text(), QStringLiteral("/some/path"));
	EXPECT_EQ(presenter->windowTitle(), QStringLiteral("Renamed"));

	OutlineModel* model = shown.List()->Model();
	// The file rows are expanded: all five rows are shown, lines indented under their file.
	ASSERT_EQ(model->rowCount(), 5);
	const QModelIndex first = model->index(0);
	EXPECT_EQ(model->data(first).toString(), QStringLiteral("/tmp/a.txt"));
	EXPECT_TRUE(model->data(first, OutlineModel::HasChildrenRole).toBool());
	EXPECT_TRUE(model->data(first, OutlineModel::ExpandedRole).toBool());
	// The rows are numbered in the order they were added: 0 is a.txt, 1 and 2 are its lines, 3 is
	// b.txt and 4 its line. So row 2 is "7:beta" at level 1, and the parent of row 4 is row 3.
	EXPECT_EQ(model->data(model->index(2)).toString(), QStringLiteral("7:beta"));
	EXPECT_EQ(model->data(model->index(2), OutlineModel::LevelRole).toInt(), 1);
	EXPECT_EQ(model->ParentOf(4), 3);
	// File rows stand out from their lines.
	EXPECT_TRUE(model->data(first, Qt::FontRole).value<QFont>().bold());
	EXPECT_FALSE(model->data(model->index(1), Qt::FontRole).value<QFont>().bold());
}

// Types "gr", an accented letter and "p", then expects the window to hold the same text as UTF-8,
// where the accented letter takes two bytes. Afterwards it types past the byte limit.
TEST(ServerWindowTest, TypingPostsTheModificationMessage)
{
	ShownWindow shown;
	ASSERT_TRUE(pump_until([&] { return shown.Edit() != nullptr; }));
	QLineEdit* edit = shown.Edit();
	edit->setFocus();
	QTest::keyClicks(edit, QStringLiteral("gr"));
	// A key that types a non-ASCII letter, as a keyboard layout gives it.
	QKeyEvent press(QEvent::KeyPress, Qt::Key_Eacute, Qt::NoModifier, QStringLiteral("\u00e9"));
	QCoreApplication::sendEvent(edit, &press);
	QTest::keyClicks(edit, QStringLiteral("p"));
	// The first message may stand for the first key alone, so its arrival does not show that the
	// whole text is in. The text itself is polled next.
	ASSERT_TRUE(pump_until_received(shown.window, MSG_TYPED));
	std::string text;
	ASSERT_TRUE(pump_until([&] {
		// The timeout is in microseconds, a tenth of a second here. A short wait matters because
		// the main thread handles no events while it blocks; on failure the condition is simply
		// tried again after another round of events.
		if (shown.window->LockWithTimeout(100000) != B_OK)
			return false;
		text = shown.window->fText->Text();
		shown.window->Unlock();
		return text == "gr\xc3\xa9p";
	})) << text;

	// The limit counts bytes: "grép" is 5 of the 10, so six more ASCII letters cannot all fit.
	QTest::keyClicks(edit, QStringLiteral("abcdef"));
	// Gives an update coming back from the window time to reach the field, so that the size is
	// checked after the two sides have settled.
	pump_events(100);
	EXPECT_LE(edit->text().toUtf8().size(), 10);
}

namespace {

struct ShortcutCase {
	const char* name;
	char key;
	bool itemEnabled;
	const char* focus; // "text", "list" or "button"
	uint32 expected;   // the item's message, or 0 for none
};

} // namespace

// Sends Ctrl and a letter to the widget with the focus, then Ctrl+F as an end mark. Since messages
// arrive in order, a code that is absent when MSG_FIND is in was not posted.
TEST(ServerWindowTest, ShortcutsWorkWhereverTheFocusIsWhileTheirItemIsEnabled)
{
	const ShortcutCase cases[] = {
	    // The field takes its own editing keys: Ctrl+A selects its text.
	    {"select all in the text field", 'A', true, "text", 0},
	    {"select all from the list", 'A', true, "list", MSG_SELECT_ALL_ROWS},
	    {"open from the button", 'O', true, "button", MSG_OPEN},
	    {"disabled select all in the text field", 'A', false, "text", 0},
	    {"disabled open in the list", 'O', false, "list", 0},
	};
	for (const ShortcutCase& test : cases) {
		SCOPED_TRACE(test.name);
		// Each case gets a window of its own, so the list of received codes starts empty and a
		// message from an earlier case cannot satisfy or spoil a later one.
		ShownWindow shown;
		SearchLikeWindow* window = shown.window;
		ASSERT_TRUE(pump_until([&] { return shown.Edit() != nullptr; }));
		BMenuItem* item = test.key == 'A' ? window->fSelectAllItem : window->fOpenItem;
		window->Change([&] { item->SetEnabled(test.itemEnabled); });
		QAction* action = shown.Action(item);
		// The key is handled on the Qt side, so the action must already show the item's state.
		// Pressing the key sooner would test the old state.
		ASSERT_TRUE(pump_until([&] { return action->isEnabled() == test.itemEnabled; }));

		QWidget* focus = shown.Edit();
		if (std::string(test.focus) == "list")
			focus = shown.List();
		else if (std::string(test.focus) == "button")
			focus = shown.Widget<QPushButton>(window->fButton);
		// Qt's letter keys follow each other as the letters do: for 'O' the difference to 'A' is
		// 14, and Key_A plus 14 is Key_O.
		QTest::keyClick(focus, Qt::Key(Qt::Key_A + (test.key - 'A')), Qt::ControlModifier);
		// Ctrl+F is always enabled: once its message is in, an earlier one would be too.
		QTest::keyClick(focus, Qt::Key_F, Qt::ControlModifier);
		ASSERT_TRUE(pump_until_received(window, MSG_FIND));
		// One copy of the codes serves all the checks below, so the positions compared belong to
		// the same moment.
		const std::vector<uint32> codes = window->Received().Codes();
		const bool received = std::find(codes.begin(), codes.end(), test.expected) != codes.end();
		if (test.expected != 0) {
			EXPECT_TRUE(received);
			// Being received is not enough: the shortcut's message must also stand before
			// MSG_FIND, in the order the keys were pressed.
			EXPECT_LT(std::find(codes.begin(), codes.end(), test.expected) - codes.begin(),
			          std::find(codes.begin(), codes.end(), uint32(MSG_FIND)) - codes.begin());
		} else {
			// Neither command may have been posted, whichever key the case used. Ctrl+A in the
			// text field selects text there and sends the window nothing.
			EXPECT_EQ(std::count(codes.begin(), codes.end(), uint32(MSG_SELECT_ALL_ROWS)) +
			              std::count(codes.begin(), codes.end(), uint32(MSG_OPEN)),
			          0);
		}
	}
}

// Presses Enter in the text field twice, first with the button disabled and then enabled. Only the
// second press may post MSG_FIND.
TEST(ServerWindowTest, EnterPressesTheDefaultButtonOnlyWhileItIsEnabled)
{
	ShownWindow shown;
	SearchLikeWindow* window = shown.window;
	ASSERT_TRUE(pump_until([&] { return shown.Edit() != nullptr; }));
	auto* button = shown.Widget<QPushButton>(window->fButton);

	window->Change([&] { window->fButton->SetEnabled(false); });
	// Waits for the widget, not just the view, to be disabled; otherwise the Enter could still
	// press a button that looks enabled to Qt.
	ASSERT_TRUE(pump_until([&] { return !button->isEnabled(); }));
	QTest::keyClick(shown.Edit(), Qt::Key_Return);
	// The check box's message, posted after the Enter, marks the point where a press would
	// have arrived.
	QTest::mouseClick(shown.Widget<QCheckBox>(window->fCheck), Qt::LeftButton);
	ASSERT_TRUE(pump_until_received(window, MSG_CHECKED));
	EXPECT_FALSE((window->Received().Count(MSG_FIND) > 0));

	// No MSG_FIND has been received up to here, so the wait at the end can be satisfied only by
	// the second Enter.
	window->Change([&] { window->fButton->SetEnabled(true); });
	ASSERT_TRUE(pump_until([&] { return button->isEnabled(); }));
	QTest::keyClick(shown.Edit(), Qt::Key_Return);
	EXPECT_TRUE(pump_until_received(window, MSG_FIND));
}

// A handler of the message must be able to read the new value. The box starts at 1, so once its
// message is in, the view must already say 0.
TEST(ServerWindowTest, CheckBoxClickFlipsTheValueBeforeItsMessage)
{
	ShownWindow shown;
	SearchLikeWindow* window = shown.window;
	ASSERT_TRUE(pump_until([&] { return shown.Edit() != nullptr; }));
	QTest::mouseClick(shown.Widget<QCheckBox>(window->fCheck), Qt::LeftButton);
	ASSERT_TRUE(pump_until_received(window, MSG_CHECKED));
	// One second, in microseconds. The value belongs to the window's thread, so it is read under
	// the lock.
	ASSERT_EQ(window->LockWithTimeout(1000000), B_OK);
	EXPECT_EQ(window->fCheck->Value(), 0);
	window->Unlock();
}

TEST(ServerWindowTest, AViewsToolTipIsTheWidgetsAndFollowsItsChanges)
{
	ShownWindow shown;
	SearchLikeWindow* window = shown.window;
	ASSERT_TRUE(pump_until([&] { return shown.Edit() != nullptr; }));
	QCheckBox* check = shown.Widget<QCheckBox>(window->fCheck);
	ASSERT_NE(check, nullptr);
	EXPECT_TRUE(check->toolTip().isEmpty());
	// The empty text comes second, when the widget has a tooltip to lose. This shows that removing
	// one is passed on too; at the start the wait would have passed at once.
	for (const char* text : {"Shows the matching lines", ""}) {
		SCOPED_TRACE(text);
		ASSERT_EQ(window->LockWithTimeout(1000000), B_OK);
		window->fCheck->SetToolTip(text);
		window->UpdateIfNeeded();
		// The lock is released before the event loop turns, so the window's thread is not held up
		// while the test waits for the widget.
		window->Unlock();
		EXPECT_TRUE(pump_until([&] { return check->toolTip() == QString::fromUtf8(text); }))
		    << check->toolTip().toStdString();
	}
}

// Drops two local files and one web address together. The message must carry refs to the two files
// and leave the address out.
TEST(ServerWindowTest, DroppedFilesArriveAsSimpleDataWithRefs)
{
	// HOME is the private folder set up for the test run. The space in the folder name and the
	// non-ASCII letter in the second file name check that the paths survive the way through a URL
	// and back.
	const std::filesystem::path folder = std::filesystem::path(getenv("HOME")) / "drop folder";
	std::filesystem::create_directories(folder);
	const std::filesystem::path first = folder / "one file.txt";
	const std::filesystem::path second = folder / "zwei \u00fc.txt";
	std::ofstream(first) << "x\n";
	std::ofstream(second) << "y\n";

	ShownWindow shown;
	ASSERT_TRUE(pump_until([&] { return shown.Edit() != nullptr; }));
	QMimeData data;
	data.setUrls({QUrl::fromLocalFile(QString::fromStdString(first.string())),
	              QUrl::fromLocalFile(QString::fromStdString(second.string())),
	              QUrl(QStringLiteral("https://example.invalid/remote.txt"))});
	// Dropped on the text field, which would otherwise take the text itself.
	QWidget* target = shown.Edit();
	const QPoint where = target->rect().center();
	QDragEnterEvent enter(where, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
	// sendEvent() delivers the event before it returns, so the answer can be read from the event
	// object right away, here and for the drop.
	QCoreApplication::sendEvent(target, &enter);
	EXPECT_TRUE(enter.isAccepted());
	QDropEvent drop(QPointF(where), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
	QCoreApplication::sendEvent(target, &drop);

	ASSERT_TRUE(pump_until_received(shown.window, B_SIMPLE_DATA));
	BMessage dropped;
	ASSERT_TRUE(shown.window->Received().Find(B_SIMPLE_DATA, &dropped));
	// A set, because the order of the refs is not part of what is checked.
	std::set<std::string> paths;
	entry_ref ref;
	// The index runs until FindRef() fails, which it does after the last ref; the number of refs
	// need not be known beforehand.
	for (int32 i = 0; dropped.FindRef("refs", i, &ref) == B_OK; i++) {
		BPath path(&ref);
		// An unusable ref goes in as an empty string. It then makes the comparison below fail
		// visibly, where building a string from a null pointer would be undefined.
		paths.insert(path.Path() != nullptr ? path.Path() : "");
	}
	EXPECT_EQ(paths, (std::set<std::string>{first.string(), second.string()}));
	EXPECT_EQ(shown.Edit()->text(), QString());
}

// Sends the same file with different offers and modifier keys. A proposed move is turned into a
// copy if the source allows one, else into a link, and is refused when it is all the source
// offers.
TEST(ServerWindowTest, DropsAreTakenAsACopyOrALinkNeverAsAMove)
{
	const std::filesystem::path file = std::filesystem::path(getenv("HOME")) / "dragged.txt";
	std::ofstream(file) << "x\n";
	// The user's modifier keys propose the action, as a file manager's drag does: none a copy
	// where the source offers one, Shift a move, Ctrl+Shift a link.
	struct Row {
		const char* name;
		Qt::DropActions possible;
		Qt::KeyboardModifiers keys;
		Qt::DropAction proposed;
		Qt::DropAction taken; // Qt::IgnoreAction: refused
	};
	const Qt::DropActions copyOrMove = Qt::CopyAction | Qt::MoveAction;
	const Row rows[] = {
	    {"a copy stays a copy", copyOrMove, Qt::NoModifier, Qt::CopyAction, Qt::CopyAction},
	    {"a move becomes a copy", copyOrMove, Qt::ShiftModifier, Qt::MoveAction, Qt::CopyAction},
	    {"a move becomes a link without a copy", Qt::MoveAction | Qt::LinkAction, Qt::ShiftModifier,
	     Qt::MoveAction, Qt::LinkAction},
	    {"a link stays a link", Qt::CopyAction | Qt::LinkAction,
	     Qt::ControlModifier | Qt::ShiftModifier, Qt::LinkAction, Qt::LinkAction},
	    {"a move alone is refused", Qt::MoveAction, Qt::NoModifier, Qt::MoveAction,
	     Qt::IgnoreAction},
	};
	ShownWindow shown;
	ASSERT_TRUE(pump_until([&] { return shown.Edit() != nullptr; }));
	QMimeData data;
	data.setUrls({QUrl::fromLocalFile(QString::fromStdString(file.string()))});
	QWidget* target = shown.Edit();
	const QPoint where = target->rect().center();
	// One window serves all rows, so the count of drops is a running total: it stays the same at a
	// refused row and ends at 4 after the five rows.
	size_t expectedDrops = 0;
	for (const Row& row : rows) {
		SCOPED_TRACE(row.name);
		QDragEnterEvent enter(where, row.possible, &data, Qt::LeftButton, row.keys);
		// Checks the row itself first: Qt works out the proposed action from the offer and the
		// keys. If it differs from the table, the row does not test what its name says.
		ASSERT_EQ(enter.proposedAction(), row.proposed);
		QCoreApplication::sendEvent(target, &enter);
		QDropEvent drop(QPointF(where), row.possible, &data, Qt::LeftButton, row.keys);
		ASSERT_EQ(drop.proposedAction(), row.proposed);
		QCoreApplication::sendEvent(target, &drop);
		const bool taken = row.taken != Qt::IgnoreAction;
		EXPECT_EQ(enter.isAccepted(), taken);
		EXPECT_EQ(drop.isAccepted(), taken);
		// The resulting action is compared only for a drop that was taken; for a refused one the
		// two flags above say enough.
		if (taken) {
			EXPECT_EQ(enter.dropAction(), row.taken);
			EXPECT_EQ(drop.dropAction(), row.taken);
			expectedDrops++;
		}
		// The check box's message marks the point by which a drop would have arrived.
		QTest::mouseClick(shown.Widget<QCheckBox>(shown.window->fCheck), Qt::LeftButton);
		// Each row adds one click, so the row at index 2 waits for the third MSG_CHECKED. Taking
		// the index from the address works because the loop variable is a reference into the
		// array.
		ASSERT_TRUE(pump_until([&] {
			std::vector<uint32> codes = shown.window->Received().Codes();
			return size_t(std::count(codes.begin(), codes.end(), uint32(MSG_CHECKED))) ==
			       size_t(&row - rows) + 1;
		}));
		std::vector<uint32> codes = shown.window->Received().Codes();
		EXPECT_EQ(size_t(std::count(codes.begin(), codes.end(), uint32(B_SIMPLE_DATA))),
		          expectedDrops);
		EXPECT_EQ(shown.Edit()->text(), QString()) << "the field never takes the drop";
	}
}

// Pastes into a field with a given text and cursor, and expects as many whole characters as the
// remaining bytes allow. The result must show in the field at once and reach the window
// afterwards.
TEST(ServerWindowTest, APastePastTheByteLimitIsCutAtACharacterBoundary)
{
	// The field takes at most 10 bytes of UTF-8.
	struct Row {
		const char* name;
		const char* before;
		int cursor;
		const char* pasted;
		const char* after;
	};
	// The sums behind the results: five two-byte characters fill the 10 bytes; after "abc" two
	// three-byte characters make 9 and a third would make 12; two four-byte ones make 8. With
	// "abcdef" already there, 4 bytes are left, so four of the seven X go in at the cursor.
	const Row rows[] = {
	    {"ASCII", "", 0, "abcdefghijkl", "abcdefghij"},
	    {"two-byte characters", "", 0, "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9",
	     "\u00e9\u00e9\u00e9\u00e9\u00e9"},
	    {"three-byte characters after text", "abc", 3, "\u65e5\u672c\u8a9e\u3067\u3059",
	     "abc\u65e5\u672c"},
	    {"four-byte characters", "", 0, "\U0001F600\U0001F600\U0001F600", "\U0001F600\U0001F600"},
	    {"in the middle: the text after the cursor stays", "abcdef", 3, "XXXXXXX", "abcXXXXdef"},
	    {"a paste that fits", "ab", 2, "cd", "abcd"},
	};
	ShownWindow shown;
	SearchLikeWindow* window = shown.window;
	ASSERT_TRUE(pump_until([&] { return shown.Edit() != nullptr; }));
	QLineEdit* edit = shown.Edit();
	for (const Row& row : rows) {
		SCOPED_TRACE(row.name);
		window->Change([&] { window->fText->SetText(row.before); });
		// The field must show the row's text before the cursor is set and the paste made. An
		// update arriving later would overwrite both.
		ASSERT_TRUE(pump_until([&] { return edit->text() == QString::fromUtf8(row.before); }));
		edit->setFocus();
		edit->setCursorPosition(row.cursor);
		QGuiApplication::clipboard()->setText(QString::fromUtf8(row.pasted));
		edit->paste();
		// Checked without turning the event loop: the cut has to happen in the field itself, not
		// through a correction from the window.
		EXPECT_EQ(edit->text(), QString::fromUtf8(row.after));
		// The window's text follows what the field shows.
		EXPECT_TRUE(pump_until([&] {
			if (window->LockWithTimeout(100000) != B_OK)
				return false;
			std::string text = window->fText->Text();
			window->Unlock();
			return text == row.after;
		}));
	}
}

// Clicks a line, presses Enter and then Ctrl+O. By the time the last command arrives, the window
// must have the invocation and the new selection, because a command such as "Open Selection" acts
// on them.
TEST(ServerWindowTest, SelectionAndInvocationArriveBeforeTheNextCommand)
{
	ShownWindow shown;
	SearchLikeWindow* window = shown.window;
	ASSERT_TRUE(pump_until([&] { return shown.List() != nullptr; }));
	window->Change([&] {
		window->AddFile("/tmp/a.txt", {"1:one", "2:two"});
		window->AddFile("/tmp/b.txt", {"5:five"});
	});
	OutlineView* list = shown.List();
	ASSERT_TRUE(pump_until([&] { return list->Model()->CountRows() == 5; }));
	list->setFocus();

	// The user clicks the line "5:five" (full index 4), then presses Enter, then Ctrl+O.
	const QModelIndex row = list->Model()->IndexOf(4);
	// Brings the row into view first; the rectangle taken next is in the viewport's coordinates,
	// and a click outside the visible part would miss the row.
	list->scrollTo(row);
	const QRect rect = list->visualRect(row);
	// The click goes to the viewport, the inner widget that receives a Qt item view's mouse
	// events, while the keys go to the list itself.
	QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
	QTest::keyClick(list, Qt::Key_Return);
	QTest::keyClick(list, Qt::Key_O, Qt::ControlModifier);
	ASSERT_TRUE(pump_until_received(window, MSG_OPEN));

	const std::vector<uint32> codes = window->Received().Codes();
	const auto invoked = std::find(codes.begin(), codes.end(), uint32(MSG_INVOKED));
	ASSERT_NE(invoked, codes.end());
	EXPECT_LT(invoked - codes.begin(),
	          std::find(codes.begin(), codes.end(), uint32(MSG_OPEN)) - codes.begin());
	ASSERT_EQ(window->LockWithTimeout(1000000), B_OK);
	// The argument counts through the selected rows, not through the list. Index 0 gives the one
	// clicked, and a negative answer for index 1 below shows that nothing else is selected.
	const int32 selected = window->fList->CurrentSelection(0);
	BListItem* item = window->fList->ItemAt(selected);
	// The cast holds because AddFile() puts only BStringItem objects into the list. A missing item
	// is compared as an empty string, so it fails the check without being dereferenced.
	EXPECT_STREQ(item != nullptr ? static_cast<BStringItem*>(item)->Text() : "", "5:five");
	EXPECT_LT(window->fList->CurrentSelection(1), 0);
	window->Unlock();
}

// A click on the arrow hides the lines in the view at once, and the kit's list has to follow, so
// that both sides agree on which rows are visible.
TEST(ServerWindowTest, CollapsingAFileRowReachesTheList)
{
	ShownWindow shown;
	SearchLikeWindow* window = shown.window;
	ASSERT_TRUE(pump_until([&] { return shown.List() != nullptr; }));
	window->Change([&] { window->AddFile("/tmp/a.txt", {"1:one", "2:two"}); });
	OutlineView* list = shown.List();
	ASSERT_TRUE(pump_until([&] { return list->Model()->CountRows() == 3; }));
	const QModelIndex file = list->Model()->IndexOf(0);
	ASSERT_TRUE(list->Model()->IsExpanded(0));
	ASSERT_EQ(list->Model()->rowCount(), 3);

	// A click on the file row's arrow, in front of its text.
	const QRect rect = list->visualRect(file);
	// Ten pixels from the row's left edge is where the arrow is hit; the middle of the row, used
	// in the selection test, would not do for this.
	QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
	                  QPoint(rect.left() + 10, rect.center().y()));
	// Read without pumping: the view folds its own rows, from three to one, before the window has
	// answered.
	EXPECT_EQ(list->Model()->rowCount(), 1);
	ASSERT_TRUE(pump_until([&] {
		if (window->LockWithTimeout(100000) != B_OK)
			return false;
		// FullListItemAt() counts hidden rows too, while CountItems() counts only the visible
		// ones. The file row is still item 0, and with its two lines hidden the count is 1.
		const bool collapsed =
		    !window->fList->FullListItemAt(0)->IsExpanded() && window->fList->CountItems() == 1;
		window->Unlock();
		return collapsed;
	}));
}

TEST(ServerWindowTest, MenusBeginningFillsTheMenuBeforeItOpens)
{
	ShownWindow shown;
	SearchLikeWindow* window = shown.window;
	ASSERT_TRUE(pump_until([&] { return shown.Edit() != nullptr; }));
	QMenu* history = shown.presenter->MenuOf(window->fHistory->DisplayId());
	ASSERT_NE(history, nullptr);
	// The menu must start empty, or the item counted later could have been there before
	// MenusBeginning() ran.
	ASSERT_TRUE(history->actions().isEmpty());

	// What a user's click on "History" does: the menu is about to show, then shows.
	int itemsWhenShown = -1;
	// Qt calls the handlers of a signal in the order they were connected. The display connected
	// its own when it made the menu, so this one sees what that handler left behind.
	QObject::connect(history, &QMenu::aboutToShow, history, [&] {
		// Runs after the display's own handler, which waited for the window's update.
		itemsWhenShown = int(history->actions().size());
	});
	// popup() returns without waiting for the menu to close, so the test can go on to check it and
	// hide it again.
	history->popup(shown.presenter->mapToGlobal(QPoint(10, 10)));
	ASSERT_TRUE(pump_until([&] { return itemsWhenShown >= 0; }));
	EXPECT_EQ(itemsWhenShown, 1);
	// value() gives null for an index that is out of range, so an empty menu ends in a failed
	// comparison and not in an access past the end.
	EXPECT_EQ(history->actions().value(0) != nullptr ? history->actions()[0]->text() : QString(),
	          QStringLiteral("&recent text"));

	history->hide();
	// Closing the menu leads to MenusEnded(), which removes the entry; the emptied menu must be
	// mirrored as well.
	ASSERT_TRUE(pump_until([&] { return history->actions().isEmpty(); }));
}

// Moves, resizes and closes the window from the Qt side, and checks after each step what the kit's
// window was told.
TEST(ServerWindowTest, MovesResizesAndTheCloseBoxReachTheWindow)
{
	ShownWindow shown;
	SearchLikeWindow* window = shown.window;
	ASSERT_TRUE(pump_until([&] { return shown.List() != nullptr; }));

	ASSERT_EQ(window->LockWithTimeout(1000000), B_OK);
	const BRect before = window->fScroll->Frame();
	window->Unlock();

	// As the user would with the window manager.
	// As the user would with the window manager: moving the frame moves the contents, whose
	// position in screen coordinates is what the window is told.
	shown.presenter->move(200, 150);
	// move() places the outer frame, while geometry() is the area inside it. With a frame around
	// the window the two differ, so the expected place is read back and not taken as 200, 150.
	const QPoint contents = shown.presenter->geometry().topLeft();
	const BPoint where(float(contents.x()), float(contents.y()));
	ASSERT_TRUE(pump_until([&] { return window->LastMove() == where; }));
	shown.presenter->resize(500, 400);
	// 500 by 400 pixels are 499 by 399 in the kit's terms, where a size is one less than the
	// pixels covered.
	ASSERT_TRUE(pump_until([&] { return window->LastSize() == BPoint(499, 399); }));
	ASSERT_EQ(window->LockWithTimeout(1000000), B_OK);
	EXPECT_EQ(window->Frame(), BRect(where.x, where.y, where.x + 499, where.y + 399));
	// The list follows all sides: 100 pixels wider and higher than before.
	const BRect scroll = window->fScroll->Frame();
	window->Unlock();
	// The window grew from 400 by 300 to 500 by 400, and a view that follows all sides takes up
	// the whole difference.
	EXPECT_EQ(scroll.Width() - before.Width(), 100);
	EXPECT_EQ(scroll.Height() - before.Height(), 100);
	QWidget* list = shown.List();
	// The new layout is worked out by the window and then has to come back to the widgets, so this
	// is a second wait, after the one for the size.
	ASSERT_TRUE(
	    pump_until([&] { return list->parentWidget()->width() == int(scroll.Width()) + 1; }));

	shown.presenter->close();
	// The window is asked once and refuses, since fAllowQuit is false. A refusal must leave the
	// widget on the screen, although Qt would by default hide a window that is closed.
	ASSERT_TRUE(pump_until([&] { return window->QuitRequests() == 1; }));
	EXPECT_TRUE(shown.presenter->isVisible());
}

TEST(ServerWindowTest, MenuItemsSayWhatTheyDoAndAnEmptyListShowsItsHint)
{
	ShownWindow shown;
	SearchLikeWindow* window = shown.window;
	ASSERT_TRUE(pump_until([&] { return shown.List() != nullptr; }));
	QAction* option = shown.Action(window->fOptionItem);
	ASSERT_NE(option, nullptr);
	QMenu* options = shown.presenter->MenuOf(window->fOptions->DisplayId());
	ASSERT_NE(options, nullptr);
	// A QMenu does not show the tooltips of its actions unless told to, so without this setting
	// the texts below would never appear.
	EXPECT_TRUE(options->toolTipsVisible());
	EXPECT_EQ(shown.List()->EmptyText(), QString());

	window->Change([&] {
		window->fOptionItem->SetToolTip("Tells capitals from small letters.");
		window->fList->SetEmptyText("Drop files here.");
	});
	const QString says = QStringLiteral("Tells capitals from small letters.");
	ASSERT_TRUE(pump_until([&] { return option->toolTip() == says; }));
	EXPECT_EQ(option->whatsThis(), says);
	EXPECT_EQ(shown.List()->EmptyText(), QStringLiteral("Drop files here."));
	// What assistive technologies read of the item: its label, and what it does.
	QAccessibleInterface* menu = QAccessible::queryAccessibleInterface(options);
	ASSERT_NE(menu, nullptr);
	// The accessible children of a menu are numbered as its actions are, so the action's position
	// finds the matching item.
	QAccessibleInterface* item = menu->child(int(options->actions().indexOf(option)));
	ASSERT_NE(item, nullptr);
	EXPECT_EQ(item->text(QAccessible::Name), QStringLiteral("Case sensitive"));
	EXPECT_EQ(item->text(QAccessible::Description), says);
	EXPECT_EQ(item->role(), QAccessible::MenuItem);
	EXPECT_TRUE(item->state().checkable);
	EXPECT_TRUE(item->state().checked);
	// A row takes the hint's place; taking the tooltip away leaves the label's.
	window->Change([&] {
		window->AddFile("/tmp/a.txt", {"1:alpha"});
		window->fOptionItem->SetToolTip("");
	});
	// Waits on whatsThis() because a QAction with no tooltip of its own answers toolTip() with its
	// label, which would never become empty.
	ASSERT_TRUE(pump_until([&] { return option->whatsThis().isEmpty(); }));
	EXPECT_GT(shown.List()->Model()->rowCount(), 0);
}

// Compares two pictures of the button, without and with the focus. It is the default button in
// both, so the look of a default button alone cannot account for a difference.
TEST(ServerWindowTest, TheDefaultButtonShowsWhenItHasTheFocus)
{
	ShownWindow shown;
	SearchLikeWindow* window = shown.window;
	ASSERT_TRUE(pump_until([&] { return shown.Edit() != nullptr; }));
	auto* button = shown.Widget<QPushButton>(window->fButton);
	ASSERT_NE(button, nullptr);
	// Qt gives the keyboard focus only to a widget in the active window. Without this the wait for
	// the text field could run out.
	shown.presenter->activateWindow();
	ASSERT_TRUE(pump_until([&] { return shown.Edit()->hasFocus(); }));
	const QImage unfocused = button->grab().toImage();

	// Tab from the check box, as the user goes along the panel.
	shown.Widget<QCheckBox>(window->fCheck)->setFocus(Qt::TabFocusReason);
	// The key goes to whatever has the focus now, the check box, and Tab must lead from there to
	// the button.
	QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
	ASSERT_TRUE(pump_until([&] { return button->hasFocus(); }));
	button->repaint();
	EXPECT_NE(button->grab().toImage(), unfocused) << "the focus does not show";
}
