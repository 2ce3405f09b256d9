// Alerts are non-modal dialogs that show their text's styled runs; the file panel is a chooser
// of its own in which files and folders are chosen together.

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAbstractProxyModel>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "platform/app/AppDefs.h"
#include "platform/interface/Alert.h"
#include "platform/interface/Button.h"
#include "platform/interface/FilePanel.h"
#include "platform/interface/TextView.h"
#include "platform/server/DisplayServer.h"
#include "platform/server/FilePanelDialog.h"
#include "platform/server/QtDisplayConnection.h"
#include "platform/server/ServerWindow.h"
#include "platform/storage/Path.h"
#include "tests/platform/server/ServerTestSupport.h"

namespace {

// charFormat() reports the character before the cursor, so the cursor is moved one past the wanted
// position: for position 0 it stands at 1. The position must be that of an existing character.
QTextCharFormat format_at(QTextEdit* text, int position)
{
	QTextCursor cursor(text->document());
	cursor.setPosition(position);
	cursor.setPosition(position + 1, QTextCursor::KeepAnchor);
	return cursor.charFormat();
}

} // namespace

TEST(DialogsTest, AlertsAreNonModalAndShowTheirStyledRuns)
{
	// An About box: its first 16 bytes bold and one and a half times the size.
	const char* text = "Rummixfinder 5.1\nGet a grip on grep.\n";
	auto* alert =
	    new BAlert("Rummixfinder", text, "Okay", nullptr, nullptr, B_WIDTH_AS_USUAL, B_INFO_ALERT);
	BTextView* view = alert->TextView();
	// A text view that is not stylable has one font for its whole text, and the range given below
	// would not be kept apart.
	view->SetStylable(true);
	BFont font;
	// Starting from the view's own font matters because B_FONT_ALL applies every property, not
	// just the size and face changed here.
	view->GetFont(&font);
	const float plainSize = font.Size();
	font.SetSize(plainSize * 1.5f);
	font.SetFace(B_BOLD_FACE);
	view->SetFontAndColor(0, 16, &font, B_FONT_ALL);
	// Go has to return while the alert is still open, since its button is pressed further down in
	// this same test.
	ASSERT_EQ(alert->Go(), B_OK);

	ServerWindow* presenter = presenter_of(alert);
	ASSERT_NE(presenter, nullptr);
	QTextEdit* shown = nullptr;
	// Waits for the text as well as the widget, because the formats read below need characters to
	// be there.
	ASSERT_TRUE(pump_until([&] {
		shown = dynamic_cast<QTextEdit*>(presenter->WidgetOf(view->DisplayId()));
		return shown != nullptr && shown->toPlainText().startsWith(QStringLiteral("Rummixfinder"));
	}));
	EXPECT_TRUE(presenter->isWindow());
	EXPECT_EQ(presenter->windowModality(), Qt::NonModal);
	// Qt::Dialog includes the bit of Qt::Window, so the masked flags are compared with the whole
	// value; a nonzero result would also come from a plain window.
	EXPECT_EQ(presenter->windowFlags() & Qt::Dialog, Qt::Dialog);
	EXPECT_EQ(presenter->windowTitle(), QStringLiteral("Rummixfinder"));

	// "Rummixfinder 5.1" fills positions 0 to 15 and the line break is 16. So 0 and 15 are the two
	// ends of the styled run, and 20 lies in the second line, outside it.
	const QTextCharFormat head = format_at(shown, 0);
	const QTextCharFormat last = format_at(shown, 15);
	const QTextCharFormat rest = format_at(shown, 20);
	EXPECT_TRUE(head.font().bold());
	EXPECT_TRUE(last.font().bold());
	EXPECT_FALSE(rest.font().bold());
	// A ratio holds whatever size the plain font has on the machine running the test.
	EXPECT_NEAR(head.font().pointSizeF() / rest.font().pointSizeF(), 1.5, 0.01);

	// The alert closes itself when its button is pressed.
	QPushButton* okay = nullptr;
	ASSERT_TRUE(pump_until([&] {
		okay = dynamic_cast<QPushButton*>(presenter->WidgetOf(alert->ButtonAt(0)->DisplayId()));
		return okay != nullptr;
	}));
	EXPECT_EQ(okay->text(), QStringLiteral("Okay"));
	// Taken before the click, as the alert pointer must not be relied on once the alert has closed
	// itself.
	const display_id id = alert->DisplayId();
	QTest::mouseClick(okay, Qt::LeftButton);
	EXPECT_TRUE(pump_until([&] { return display_server_connection()->WindowOf(id) == nullptr; }));
}

#if defined(__SANITIZE_THREAD__)
constexpr bool kThreadSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
// Clang answers through __has_feature. The call stands in an #if of its own because a preprocessor
// without __has_feature could not parse it, even behind a defined() check on the same line.
constexpr bool kThreadSanitizer = true;
#else
constexpr bool kThreadSanitizer = false;
#endif
#else
constexpr bool kThreadSanitizer = false;
#endif

TEST(DialogsTest, FilePanelChoosesFilesAndFoldersTogether)
{
	// Qt's chooser lists folders in threads of its own, synchronized with Qt's own locks that
	// the thread sanitizer cannot see; it would report Qt against itself. Plain and address
	// sanitizer builds run this test.
	if (kThreadSanitizer)
		GTEST_SKIP() << "Qt's file chooser cannot be followed by the thread sanitizer";

	enum : uint32 { MSG_CHOSEN = 'chsn' };
	// HOME must be set, since a path cannot be built from a null pointer. Existing folders are
	// accepted and the files are rewritten, so a repeated run finds the same three entries.
	const std::filesystem::path folder = std::filesystem::path(getenv("HOME")) / "panel start";
	std::filesystem::create_directories(folder / "a folder");
	std::ofstream(folder / "a file.txt") << "x\n";
	std::ofstream(folder / "other.txt") << "y\n";
	const std::string file = (folder / "a file.txt").string();
	const std::string other = (folder / "other.txt").string();
	const std::string sub = (folder / "a folder").string();

	const struct {
		const char* name;
		std::vector<std::string> selected; // in the chooser's list when Open is pressed
		// A set, so the order in which the panel reports its choices does not matter.
		std::set<std::string> chosen;
	} cases[] = {
	    {"one file alone", {file}, {file}},
	    {"two files", {file, other}, {file, other}},
	    {"a file and a folder", {file, sub}, {file, sub}},
	    {"nothing selected: the folder shown", {}, {folder.string()}},
	};
	for (const auto& test : cases) {
		SCOPED_TRACE(test.name);
		auto* window = new RecordingWindow(BRect(100, 100, 499, 399));
		window->fAllowQuit = false; // the window outlives the test body
		window->Show();
		entry_ref start;
		ASSERT_EQ(get_ref_for_path(folder.c_str(), &start), B_OK);
		BMessenger target(window);
		// The panel keeps a copy of its message.
		BMessage message(MSG_CHOSEN);
		// The directory flavour admits folders, and the true after the flavours allows several
		// entries at once. The panel is given pointers to target and start, which are declared
		// before it and so outlive it.
		BFilePanel panel(B_OPEN_PANEL, &target, &start,
		                 B_FILE_NODE | B_SYMLINK_NODE | B_DIRECTORY_NODE, true, &message, nullptr,
		                 true, true);
		panel.Show();
		ASSERT_NE(panel.Window(), nullptr);
		ServerWindow* presenter = presenter_of(panel.Window());
		ASSERT_NE(presenter, nullptr);
		auto* dialog = dynamic_cast<FilePanelDialog*>(presenter->PanelWidget());
		ASSERT_NE(dialog, nullptr);
		ASSERT_TRUE(pump_until([&] { return dialog->isVisible(); }));
		// Our own chooser, starting where asked.
		EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
		EXPECT_EQ(dialog->directory().absolutePath(), QString::fromStdString(folder.string()));

		// The user selects in the list, as with Ctrl+click, and presses Open.
		auto* model = dialog->findChild<QFileSystemModel*>();
		// The object name is the one Qt gives the list inside its own chooser; a native dialog
		// would have no such child.
		auto* list = dialog->findChild<QAbstractItemView*>(QStringLiteral("listView"));
		ASSERT_NE(model, nullptr);
		ASSERT_NE(list, nullptr);
		// The file system model fills in the background. Until the folder's three entries are
		// listed, an index looked up below could be invalid and select nothing.
		ASSERT_TRUE(pump_until([&] {
			return model->index(QString::fromStdString(other)).isValid() &&
			       model->rowCount(model->index(QString::fromStdString(folder.string()))) == 3;
		}));
		QItemSelection selection;
		for (const std::string& path : test.selected) {
			QModelIndex index = model->index(QString::fromStdString(path));
			// The view works on the proxy's indexes when there is a proxy, and a selection made of
			// source indexes would not belong to its model.
			if (dialog->proxyModel() != nullptr)
				index = dialog->proxyModel()->mapFromSource(index);
			selection.select(index, index);
		}
		// ClearAndSelect drops whatever the chooser had selected by itself, so the case with an
		// empty list really presses Open with nothing selected.
		list->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect |
		                                              QItemSelectionModel::Rows);
		// Lets the chooser react to the new selection before Open is pressed.
		pump_events(50);
		ASSERT_NE(dialog->OpenButton(), nullptr);
		QTest::mouseClick(dialog->OpenButton(), Qt::LeftButton);

		ASSERT_TRUE(pump_until_received(window, MSG_CHOSEN));
		// B_CANCEL follows a successful choice too, so a receiver cannot take it to mean that
		// nothing was chosen.
		ASSERT_TRUE(pump_until_received(window, B_CANCEL));
		BMessage chosen;
		ASSERT_TRUE(window->Received().Find(MSG_CHOSEN, &chosen));
		std::set<std::string> paths;
		entry_ref ref;
		for (int32 i = 0; chosen.FindRef("refs", i, &ref) == B_OK; i++)
			paths.insert(BPath(&ref).Path());
		EXPECT_EQ(paths, test.chosen);
		// The panel remembers the folder it showed last.
		entry_ref shownLast;
		panel.GetPanelDirectory(&shownLast);
		EXPECT_STREQ(BPath(&shownLast).Path(), folder.c_str());
		close_window(window);
	}
}

// Each case offers a name, switches the type and accepts, checking the name once after the switch
// and once in the posted message. An extension already there changes at the switch, while a
// missing one is added only on accepting: "plain" with type 1 still shows "plain" but is posted as
// "plain.csv".
TEST(DialogsTest, SavePanelPutsTheChosenTypesExtensionOnTheNameAndPostsItsChoice)
{
	if (kThreadSanitizer)
		GTEST_SKIP() << "Qt's file chooser cannot be followed by the thread sanitizer";

	enum : uint32 { MSG_SAVE = 'save' };
	const std::filesystem::path folder = std::filesystem::path(getenv("HOME")) / "save here";
	std::filesystem::create_directories(folder);
	const struct {
		const char* name;
		const char* offered; // the name the panel offers
		int type;            // the type then chosen in it
		const char* shown;   // the name it shows afterwards
		const char* saved;   // the name posted when Save is pressed
	} cases[] = {
	    {"another offered type's extension is replaced", "results.txt", 1, "results.csv",
	     "results.csv"},
	    {"any extension is replaced", "notes.log", 2, "notes.json", "notes.json"},
	    {"a name without one gets the type's when saved", "plain", 1, "plain", "plain.csv"},
	    {"the first type's too", "plain", 0, "plain", "plain.txt"},
	};
	for (const auto& test : cases) {
		SCOPED_TRACE(test.name);
		auto* window = new RecordingWindow(BRect(100, 100, 499, 399));
		window->fAllowQuit = false; // the window outlives the test body
		window->Show();
		entry_ref start;
		ASSERT_EQ(get_ref_for_path(folder.c_str(), &start), B_OK);
		BMessenger target(window);
		BMessage message(MSG_SAVE);
		BFilePanel panel(B_SAVE_PANEL, &target, &start, 0, false, &message, nullptr, true, true);
		panel.SetSaveText(test.offered);
		// The cases' type numbers count along this list: 0 is txt, 1 csv and 2 json.
		panel.SetFileTypes({{"Text", "txt"}, {"CSV", "csv"}, {"JSON", "json"}}, 0);
		panel.Show();
		ASSERT_NE(panel.Window(), nullptr);
		ServerWindow* presenter = presenter_of(panel.Window());
		ASSERT_NE(presenter, nullptr);
		auto* dialog = dynamic_cast<FilePanelDialog*>(presenter->PanelWidget());
		ASSERT_NE(dialog, nullptr);
		ASSERT_TRUE(pump_until([&] { return dialog->isVisible(); }));
		EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
		EXPECT_EQ(dialog->nameFilters().size(), 3);
		auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
		ASSERT_NE(edit, nullptr);
		EXPECT_EQ(edit->text(), QString::fromUtf8(test.offered));

		// The user picks the type in the list under the name.
		auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
		ASSERT_NE(types, nullptr);
		types->setCurrentIndex(test.type);
		// setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user,
		// so the signal is sent by hand. It is also needed for type 0, where the index may not
		// change at all.
		emit types->activated(test.type);
		pump_events(50);
		EXPECT_EQ(edit->text(), QString::fromUtf8(test.shown));
		// The test never writes a file under the posted names, so accepting should meet no
		// question about overwriting one.
		dialog->accept();

		ASSERT_TRUE(pump_until_received(window, MSG_SAVE));
		ASSERT_TRUE(pump_until_received(window, B_CANCEL));
		BMessage chosen;
		ASSERT_TRUE(window->Received().Find(MSG_SAVE, &chosen));
		// The folder and the name are posted separately, as the file to be saved need not exist
		// yet.
		entry_ref directory;
		ASSERT_EQ(chosen.FindRef("directory", &directory), B_OK);
		EXPECT_STREQ(BPath(&directory).Path(), folder.c_str());
		const char* name = nullptr;
		ASSERT_EQ(chosen.FindString("name", &name), B_OK);
		EXPECT_STREQ(name, test.saved);
		// Starts at -1, which is no type's index, so a missing field cannot pass for type 0.
		int32 type = -1;
		EXPECT_EQ(chosen.FindInt32("file_type", &type), B_OK);
		EXPECT_EQ(type, test.type);
		close_window(window);
	}
}
