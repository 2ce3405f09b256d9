// The result actions on a real window, with real searches on fixture folders.

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

#include "model/MessageCodes.h"
#include "platform/app/Clipboard.h"
#include "platform/app/Messenger.h"
#include "platform/app/Roster.h"
#include "platform/app/RosterLauncher.h"
#include "platform/interface/Alert.h"
#include "platform/interface/Button.h"
#include "platform/interface/StringItem.h"
#include "platform/interface/TextControl.h"
#include "platform/interface/TextView.h"
#include "platform/storage/Path.h"
#include "tests/support/WaitUntil.h"
#include "tests/window/WindowTestSupport.h"
#include "window/GrepListView.h"
#include "window/ResultItem.h"

using namespace window_test;

namespace {

GrepListView* results(BWindow* window)
{
	return dynamic_cast<GrepListView*>(window->FindView("SearchResults"));
}

BMessage report_result(const std::string& path, std::initializer_list<const char*> texts)
{
	BMessage message(MSG_REPORT_RESULT);
	message.AddString("filename", path.c_str());
	entry_ref ref = ref_for(path);
	message.AddRef("ref", &ref);
	for (const char* text : texts)
		message.AddString("text", text);
	return message;
}

std::string clipboard_text()
{
	std::string text;
	if (!be_clipboard->Lock())
		return "(not locked)";
	const void* data = nullptr;
	ssize_t size = 0;
	if (be_clipboard->Data()->FindData("text/plain", B_MIME_TYPE, &data, &size) == B_OK)
		text.assign(static_cast<const char*>(data), size_t(size));
	be_clipboard->Unlock();
	return text;
}

class ActionsTest : public WindowTest {
protected:
	// A window with two files' results: a (lines 1 and 3) and b (line 2), lines shown.
	GrepWindow* WindowWithRows()
	{
		fA = Write("a.txt", "x");
		fB = Write("b.txt", "x");
		GrepWindow* window = Open();
		locked(window, [&] { window->WindowModel()->fShowContents = true; });
		post(window, report_result(fA, {"1:one\n", "3:three\n"}));
		post(window, report_result(fB, {"2:two\n"}));
		return window;
	}

	void Select(GrepWindow* window, std::initializer_list<int32> rows)
	{
		locked(window, [&] {
			results(window)->DeselectAll();
			for (int32 row : rows)
				results(window)->Select(row, true);
		});
	}

	std::string fA, fB;
};

} // namespace

TEST_F(ActionsTest, CopyPutsAllRowsOrTheSelectedOnesOnTheClipboard)
{
	GrepWindow* window = WindowWithRows();
	struct Case {
		const char* name;
		std::vector<int32> selected;
		std::string text;
	} cases[] = {
	    {"nothing selected: every row", {}, fA + "\n1:one \n3:three \n" + fB + "\n2:two \n"},
	    {"a line alone, without its file", {2}, "3:three \n"},
	    {"a file and a line of another", {0, 4}, fA + "\n2:two \n"},
	};
	for (const Case& row : cases) {
		SCOPED_TRACE(row.name);
		locked(window, [&] {
			results(window)->DeselectAll();
			for (int32 index : row.selected)
				results(window)->Select(index, true);
		});
		post(window, MSG_COPY_TEXT);
		EXPECT_EQ(clipboard_text(), row.text);
	}
}

TEST_F(ActionsTest, CopySkipsRowsUnderCollapsedFiles)
{
	GrepWindow* window = WindowWithRows();
	post(window, MSG_MENU_SHOW_LINES); // hides the lines
	post(window, MSG_COPY_TEXT);
	EXPECT_EQ(clipboard_text(), fA + "\n" + fB + "\n");
}

TEST_F(ActionsTest, SelectAllSelectsEveryDisplayedRow)
{
	GrepWindow* window = WindowWithRows();
	post(window, MSG_SELECT_ALL);
	ASSERT_TRUE(sync(window));
	locked(window, [&] {
		for (int32 i = 0; i < 5; i++)
			EXPECT_TRUE(results(window)->IsItemSelected(i)) << i;
		EXPECT_EQ(results(window)->CurrentSelection(5), -1);
	});
}

TEST_F(ActionsTest, TrimWithNothingSelectedWarnsAndKeepsTheTarget)
{
	GrepWindow* window = Open(std::vector<std::string>{Tree()});
	int32 alerts = count_alerts(fApp);
	post(window, MSG_TRIM_SELECTION);
	EXPECT_EQ(count_alerts(fApp), alerts + 1);
	locked(window, [&] {
		EXPECT_EQ(BPath(&window->WindowModel()->fDirectory).Path(), Tree());
		EXPECT_EQ(window->WindowModel()->fState, STATE_IDLE);
	});
}

TEST_F(ActionsTest, TrimKeepsEachSelectedFileOnceAndSearchesThemAgain)
{
	std::string a = Write("a.txt", "needle 1\nneedle 2\n");
	std::string b = Write("b.txt", "needle\n");
	std::string c = Write("c.txt", "needle\n");
	GrepWindow* window = Open(std::vector<std::string>{Tree()});
	locked(window, [&] {
		window->WindowModel()->fShowContents = true;
		static_cast<BTextControl*>(window->FindView("SearchText"))->SetText("needle");
	});
	post(window, MSG_START_CANCEL);
	ASSERT_TRUE(WaitIdle(window));

	// Select a's file row and both its lines, and c's line.
	std::vector<int32> selected;
	locked(window, [&] {
		GrepListView* list = results(window);
		std::string file;
		for (int32 i = 0; i < list->CountItems(); i++) {
			auto* row = dynamic_cast<BStringItem*>(list->ItemAt(i));
			if (row->OutlineLevel() == 0)
				file = row->Text();
			if (file == a || (file == c && row->OutlineLevel() == 1))
				list->Select(i, true);
		}
	});
	post(window, MSG_TRIM_SELECTION);
	ASSERT_TRUE(WaitIdle(window));

	locked(window, [&] {
		Model* model = window->WindowModel();
		EXPECT_EQ(BPath(&model->fDirectory).Path(), nullptr);
		std::vector<std::string> kept;
		entry_ref ref;
		for (int32 i = 0; model->fSelectedFiles.FindRef("refs", i, &ref) == B_OK; i++)
			kept.push_back(BPath(&ref).Path());
		std::set<std::string> keptSet(kept.begin(), kept.end());
		EXPECT_EQ(kept.size(), 2u);
		EXPECT_EQ(keptSet, (std::set<std::string>{a, c}));
		EXPECT_STREQ(window->Title(), "Rummixfinder");
		// The new search covered the kept files only.
		std::set<std::string> files;
		for (int32 i = 0; i < results(window)->FullListCountItems(); i++) {
			BListItem* row = results(window)->FullListItemAt(i);
			if (row->OutlineLevel() == 0)
				files.insert(static_cast<BStringItem*>(row)->Text());
		}
		EXPECT_EQ(files, (std::set<std::string>{a, c}));
	});
}

TEST_F(ActionsTest, ShowInTrackerWithNothingSelectedWarns)
{
	GrepWindow* window = WindowWithRows();
	int32 alerts = count_alerts(fApp);
	post(window, MSG_SELECT_IN_TRACKER);
	EXPECT_EQ(count_alerts(fApp), alerts + 1);
}

TEST_F(ActionsTest, ShowInTrackerWithoutAFileManagerEndsWithTheApology)
{
	GrepWindow* window = WindowWithRows();
	Select(window, {1});
	int32 alerts = count_alerts(fApp);
	// No file manager is installed in this private home: every look fails, then the alert.
	post(window, MSG_SELECT_IN_TRACKER);
	EXPECT_EQ(count_alerts(fApp), alerts + 1);
	locked(fApp, [&] {
		for (int32 i = 0; i < fApp->CountWindows(); i++) {
			if (auto* alert = dynamic_cast<BAlert*>(fApp->WindowAt(i))) {
				EXPECT_EQ(alert->AlertType(), B_STOP_ALERT);
				EXPECT_STREQ(alert->ButtonAt(0)->Label(), "Forgive and forget!");
			}
		}
	});
}

// Opening results in the editor, through a stand-in that records what it is asked to open.
class OpenInEditorTest : public ActionsTest {
protected:
	void SetUp() override
	{
		ActionsTest::SetUp();
		fRecord = (fRoot / "pe-record").string();
		setenv("PE_RECORD", fRecord.c_str(), 1);
		fs::create_directories(fRoot / "data" / "applications");
		std::ofstream(fRoot / "data" / "applications" / "pe-recorder.desktop")
		    << "[Desktop Entry]\nType=Application\nName=Pe recorder\nExec=" << PE_RECORDER
		    << "\nX-Rummixfinder-Signature=application/x-vnd.beunited.pe\n";
	}

	void TearDown() override
	{
		BMessenger editor("application/x-vnd.beunited.pe");
		if (editor.IsValid())
			(void)editor.SendMessage(B_QUIT_REQUESTED);
		ActionsTest::TearDown();
	}

	// The records, once `count` have arrived (or after a bounded wait).
	std::vector<std::string> Records(size_t count)
	{
		std::vector<std::string> lines;
		wait_until([&] {
			lines.clear();
			std::ifstream file(fRecord);
			std::string line;
			while (std::getline(file, line))
				lines.push_back(line);
			return lines.size() >= count;
		});
		return lines;
	}

	// The file and line of each record once `count` have arrived, "-" for no line, sorted.
	std::vector<std::string> OpenedPlaces(size_t count)
	{
		std::vector<std::string> opened;
		for (const std::string& record : Records(count)) {
			std::istringstream fields(record);
			std::string path, line;
			fields >> path >> line;
			opened.push_back(path + " " + line);
		}
		std::sort(opened.begin(), opened.end());
		return opened;
	}

	std::string fRecord;
};

TEST_F(OpenInEditorTest, SelectedRowsOpenTheirFileAtTheLineInOneRunningEditor)
{
	entry_ref editor;
	ASSERT_EQ(be_roster->FindApp("application/x-vnd.beunited.pe", &editor), B_OK);
	GrepWindow* window = WindowWithRows();
	post(window, MSG_INVOKE_PE); // "Open files in Pe" on
	// File a's row, its line 3, and b's line 2: three requests in list order.
	Select(window, {0, 2, 4});
	post(window, MSG_OPEN_SELECTION);
	std::vector<std::string> records = Records(3);
	ASSERT_EQ(records.size(), 3u);
	std::vector<std::string> opened, pids;
	for (const std::string& record : records) {
		std::istringstream fields(record);
		std::string path, line, pid;
		fields >> path >> line >> pid;
		opened.push_back(path + " " + line);
		pids.push_back(pid);
	}
	// The requests leave in list order; the first starts the editor, and the others may
	// overtake it on their way to the running one, so their arrival order is not fixed.
	std::sort(opened.begin(), opened.end());
	EXPECT_EQ(opened, (std::vector<std::string>{fA + " -", fA + " 3", fB + " 2"}));
	// One editor got them all: a further start hands its request to the running one.
	EXPECT_EQ(pids[0], pids[1]);
	EXPECT_EQ(pids[1], pids[2]);

	// The list's own invocation opens the same way.
	Select(window, {3});
	post(window, MSG_INVOKE_ITEM);
	records = Records(4);
	ASSERT_EQ(records.size(), 4u);
	EXPECT_EQ(records[3].substr(0, fB.size() + 2), fB + " -");
}

// Opening in the preferred application with the real xdg-open, on a desktop whose default for
// text is an editor that runs in a terminal, and no terminal installed.
class PreferredApplicationTest : public ActionsTest {
protected:
	void SetUp() override
	{
		ActionsTest::SetUp();
		fs::create_directories(fRoot / "data" / "applications");
		std::ofstream(fRoot / "data" / "applications" / "fixture-terminal-editor.desktop")
		    << "[Desktop Entry]\nType=Application\nName=Terminal editor\nExec=true %f\n"
		       "Terminal=true\nMimeType=text/plain;\n";
		std::ofstream(fRoot / "config" / "mimeapps.list")
		    << "[Default Applications]\ntext/plain=fixture-terminal-editor.desktop\n";
		// xdg-open's own way for a desktop it does not know, as on a bare window manager; it
		// needs only to be told that there is a display.
		unsetenv("XDG_CURRENT_DESKTOP");
		unsetenv("TERMINAL");
		if (getenv("DISPLAY") == nullptr)
			setenv("DISPLAY", ":99", 1);
	}

	// The alerts' texts once `count` are open (or after a bounded wait).
	std::vector<std::string> AlertTexts(int32 count)
	{
		std::vector<BAlert*> alerts;
		(void)wait_until([&] {
			alerts = RunningAlerts();
			return int32(alerts.size()) >= count;
		});
		// An alert's views belong to its own thread: read them with the alert locked.
		std::vector<std::string> texts;
		for (BAlert* alert : alerts)
			texts.push_back(locked(alert, [&] { return std::string(alert->TextView()->Text()); }));
		return texts;
	}

	// The alerts whose own threads run. A watcher thread raises the alert here, and a window is
	// listed in the application while its constructor still runs: only an answer from the
	// window's thread says that the alert is whole and may be looked at.
	std::vector<BAlert*> RunningAlerts()
	{
		std::vector<BMessenger> windows = locked(fApp, [&] {
			std::vector<BMessenger> found;
			for (int32 i = 0; i < fApp->CountWindows(); i++)
				found.emplace_back(nullptr, fApp->WindowAt(i));
			return found;
		});
		std::vector<BAlert*> alerts;
		for (const BMessenger& window : windows) {
			BMessage ping(four_char_code("ping"));
			BMessage reply;
			if (window.SendMessage(&ping, &reply, 0, 200000) != B_OK ||
			    reply.what != B_MESSAGE_NOT_UNDERSTOOD)
				continue;
			BLooper* looper = nullptr;
			(void)window.Target(&looper);
			if (auto* alert = dynamic_cast<BAlert*>(looper))
				alerts.push_back(alert);
		}
		return alerts;
	}
};

TEST_F(PreferredApplicationTest, AnOpenerThatFailsSaysWhatFailedAndHowToChooseAnApplication)
{
	if (!RosterLauncher::FindInPath("x-terminal-emulator").empty())
		GTEST_SKIP() << "a terminal emulator is installed here";
	ASSERT_FALSE(RosterLauncher::FindInPath("xdg-open").empty()) << "xdg-utils is missing";
	GrepWindow* window = WindowWithRows();
	// Text, which the desktop opens with its editor.
	Write("a.txt", "one\ntwo\nthree\n");
	Write("b.txt", "one\ntwo\n");
	// Both of a's rows and b's file row fail alike: one alert says so (the others find it open).
	// The openers run side by side, so the one that fails first is the one named.
	Select(window, {0, 1, 3});
	post(window, MSG_OPEN_SELECTION);
	std::vector<std::string> texts = AlertTexts(1);
	ASSERT_EQ(texts.size(), 1u) << "no alert said that the file could not be opened";
	const std::string& text = texts[0];
	EXPECT_TRUE(text.rfind("Rummixfinder could not open \"" + fA + "\"", 0) == 0 ||
	            text.rfind("Rummixfinder could not open \"" + fB + "\"", 0) == 0)
	    << text;
	for (const char* part :
	     {"xdg-open ended with an error", "x-terminal-emulator: not found", "runs in a terminal",
	      "\"Open With\"", "xdg-mime default", "text/plain"})
		EXPECT_NE(text.find(part), std::string::npos) << part << " in " << text;
}

TEST_F(PreferredApplicationTest, NoOpenerAtAllIsSaidAtOnce)
{
	GrepWindow* window = WindowWithRows();
	const char* path = getenv("PATH");
	std::string saved = path != nullptr ? path : "";
	setenv("PATH", (fRoot / "empty").c_str(), 1);
	Select(window, {0});
	post(window, MSG_OPEN_SELECTION);
	setenv("PATH", saved.c_str(), 1);
	std::vector<std::string> texts = AlertTexts(1);
	ASSERT_EQ(texts.size(), 1u);
	EXPECT_NE(texts[0].find("xdg-open, which opens files in their preferred applications, is not "
	                        "installed"),
	          std::string::npos)
	    << texts[0];
}

TEST_F(OpenInEditorTest, TheRowOfLinesLeftOutIsCopiedLikeAnyRowAndOpensItsFileAtNoLine)
{
	GrepWindow* window = WindowWithRows();
	BMessage cut = report_result(fB, {"5:five\n"});
	cut.AddInt64("omitted", 1200);
	post(window, cut);
	const std::string cutText =
	    "\xE2\x80\xA6 1,200 more lines not listed: the results list is full";
	// Rows 5 to 7: b again with its line 5, then the row that tells of the rest.
	post(window, MSG_COPY_TEXT);
	EXPECT_EQ(clipboard_text(), fA + "\n1:one \n3:three \n" + fB + "\n2:two \n" + fB +
	                                "\n5:five \n" + cutText + "\n");

	post(window, MSG_INVOKE_PE);
	Select(window, {6, 7});
	post(window, MSG_OPEN_SELECTION);
	std::vector<std::string> opened = OpenedPlaces(2);
	ASSERT_EQ(opened.size(), 2u);
	EXPECT_EQ(opened, (std::vector<std::string>{fB + " -", fB + " 5"}));
}

TEST_F(OpenInEditorTest, ContextRowsOpenAtTheirLineAndCopyAsShownWithoutTheGroupGaps)
{
	entry_ref editor;
	ASSERT_EQ(be_roster->FindApp("application/x-vnd.beunited.pe", &editor), B_OK);
	fA = Write("a.txt", "x");
	GrepWindow* window = Open();
	locked(window, [&] { window->WindowModel()->fShowContents = true; });
	// What grep prints with a line of context: the "--" between the groups is no row.
	post(window, report_result(
	                 fA, {"2-two\n", "3:needle\n", "4-four\n", "--\n", "7-seven\n", "8:needle\n"}));
	locked(window, [&] {
		GrepListView* list = results(window);
		ASSERT_EQ(list->FullListCountItems(), 6);
		for (int32 i = 1; i < 6; i++)
			EXPECT_STRNE(dynamic_cast<BStringItem*>(list->FullListItemAt(i))->Text(), "--");
		EXPECT_NE(list->FullListItemAt(4)->Look() & B_ROW_GAP_ABOVE, 0) << "the gap shows";
		EXPECT_NE(list->FullListItemAt(4)->Look() & B_ROW_DIMMED, 0);
		EXPECT_EQ(list->FullListItemAt(5)->Look() & B_ROW_DIMMED, 0);
	});

	post(window, MSG_COPY_TEXT);
	EXPECT_EQ(clipboard_text(), fA + "\n2-two \n3:needle \n4-four \n7-seven \n8:needle \n");
	Select(window, {3, 4});
	post(window, MSG_COPY_TEXT);
	EXPECT_EQ(clipboard_text(), "4-four \n7-seven \n");

	post(window, MSG_INVOKE_PE); // "Open files in Pe" on
	Select(window, {1, 4});
	post(window, MSG_OPEN_SELECTION);
	std::vector<std::string> opened = OpenedPlaces(2);
	ASSERT_EQ(opened.size(), 2u);
	EXPECT_EQ(opened, (std::vector<std::string>{fA + " 2", fA + " 7"}));
}
