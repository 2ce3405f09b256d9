// Saving the results: the rows a real search leaves (hostile file names, a line longer than the
// worker's read buffer, an error row, lines hidden under collapsed files) saved in each format
// through the window, checked byte for byte and read back by Python's csv and json modules; a
// full disk and a read-only folder, in a mount namespace of the test's own, leave the old file
// as it was and say why in an alert.

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "actions/ResultSaver.h"
#include "model/MessageCodes.h"
#include "platform/interface/Alert.h"
#include "platform/interface/DisplayConnection.h"
#include "platform/interface/FilePanel.h"
#include "platform/interface/MenuBar.h"
#include "platform/interface/MenuItem.h"
#include "platform/interface/StringItem.h"
#include "platform/interface/TextControl.h"
#include "platform/interface/TextView.h"
#include "tests/support/WaitUntil.h"
#include "tests/window/WindowTestSupport.h"
#include "window/GrepListView.h"

using namespace window_test;

namespace {

GrepListView* results(BWindow* window)
{
	return dynamic_cast<GrepListView*>(window->FindView("SearchResults"));
}

BMenuItem* save_item(BWindow* window)
{
	return window->KeyMenuBar()->FindItem("Save Results\u2026");
}

std::string read_file(const fs::path& path)
{
	std::string content;
	(void)read_whole_file(path.string(), &content);
	return content;
}

std::vector<std::string> alert_texts(BApplication* app)
{
	return locked(app, [&] {
		std::vector<std::string> texts;
		for (int32 i = 0; i < app->CountWindows(); i++) {
			if (auto* alert = dynamic_cast<BAlert*>(app->WindowAt(i)))
				texts.emplace_back(alert->TextView()->Text());
		}
		return texts;
	});
}

std::string hex(std::string_view bytes)
{
	static const char digits[] = "0123456789abcdef";
	std::string text;
	for (char c : bytes) {
		text += digits[static_cast<unsigned char>(c) >> 4];
		text += digits[static_cast<unsigned char>(c) & 15];
	}
	return text;
}

// Runs a Python script on the file and returns what it printed.
std::string run_python(const std::string& script, const fs::path& file, const fs::path& folder)
{
	const fs::path scriptPath = folder / "read.py";
	std::ofstream(scriptPath) << script;
	std::string command = "python3 '" + scriptPath.string() + "' '" + file.string() + "' 2>&1";
	std::string output;
	if (FILE* pipe = popen(command.c_str(), "r")) {
		char buffer[4096];
		size_t count;
		while ((count = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
			output.append(buffer, count);
		pclose(pipe);
	}
	return output;
}

// Both readers print one record a line: "kind path-hex line text-hex", the bytes recovered as
// the README says (CSV: \\ and \xHH; JSON: the "_bytes" member in base64 where there is one).
const char kCsvReader[] = R"(import csv, re, sys
def unescape(field):
    out = bytearray()
    for token in re.findall(r'\\\\|\\x[0-9A-F]{2}|[^\\]+', field):
        if token == '\\\\':
            out += b'\\'
        elif token.startswith('\\x'):
            out.append(int(token[2:], 16))
        else:
            out += token.encode('utf-8')
    return bytes(out)
with open(sys.argv[1], newline='', encoding='utf-8', errors='strict') as f:
    rows = list(csv.reader(f))
assert rows[0] == ['path', 'line', 'text'], rows[0]
for path, line, text in rows[1:]:
    kind = 'line' if path else 'error'
    print(kind, unescape(path).hex(), line or '-', unescape(text).hex())
)";

const char kJsonReader[] = R"(import base64, json, sys
def exact(obj, name):
    if name + '_bytes' in obj:
        return base64.b64decode(obj[name + '_bytes'])
    return obj[name].encode('utf-8')
with open(sys.argv[1], encoding='utf-8', errors='strict') as f:
    data = json.load(f)
for obj in data:
    if 'error' in obj:
        print('error', '', '-', exact(obj, 'error').hex())
        continue
    for line in obj['lines']:
        number = '-' if line['number'] is None else str(line['number'])
        print('line', exact(obj, 'path').hex(), number, exact(line, 'text').hex())
)";

class SaveResultsTest : public WindowTest {
protected:
	void SetUp() override
	{
		WindowTest::SetUp();
		fOut = fRoot / "out";
		fs::create_directories(fOut);
	}

	// Asks the window to save into the folder, as the save panel's choice does, and waits
	// until the save has ended.
	void Save(GrepWindow* window, const fs::path& folder, const char* name, int32 type = 0)
	{
		BMessage request(MSG_SAVE_REQUESTED);
		entry_ref ref = ref_for(folder.string());
		request.AddRef("directory", &ref);
		request.AddString("name", name);
		request.AddInt32("file_type", type);
		post(window, request);
		ASSERT_TRUE(WaitSaved(window));
	}

	bool WaitSaved(GrepWindow* window)
	{
		bool synced = true;
		const bool saved = wait_until([&] {
			synced = sync(window);
			return !synced || locked(window, [&] { return !window->IsSaving(); });
		});
		return synced && saved;
	}

	fs::path fOut;
};

struct Record {
	std::string kind;
	std::string path;
	std::string line;
	std::string text;
};

std::string records_text(const std::vector<Record>& records)
{
	std::string text;
	for (const Record& record : records)
		text += record.kind + " " + hex(record.path) + " " + record.line + " " + hex(record.text) +
		        "\n";
	return text;
}

} // namespace

TEST_F(SaveResultsTest, EveryRowIsSavedInEachFormatAndReadsBackExactly)
{
	const std::string quoted = Write("a \"quoted\", name.txt", "x needle one\nno\n\tneedle two\n");
	const std::string feed = Write("line\nfeed.txt", "needle\n");
	const std::string latin = Write("caf\xe9.txt", "needle caf\xc3\xa9\n");
	const std::string longText = "needle" + std::string(2000, 'a') + "\xc3\xa9" + "z";
	const std::string longLine = Write("long.txt", longText + "\n");
	// The files in the order chosen, so the rows come in that order.
	GrepWindow* window = Open(std::vector<std::string>{quoted, feed, latin, longLine});
	EXPECT_FALSE(locked(window, [&] { return save_item(window)->IsEnabled(); }));

	locked(window,
	       [&] { dynamic_cast<BTextControl*>(window->FindView("SearchText"))->SetText("needle"); });
	ASSERT_TRUE(sync(window));
	post(window, MSG_START_CANCEL);
	ASSERT_TRUE(WaitIdle(window));
	// An error row, as the worker reports one for a file it cannot search.
	const std::string errorText = "/t/b\\\"\xff: There was a problem running grep.";
	BMessage error(MSG_REPORT_ERROR);
	error.AddString("error", errorText.c_str());
	post(window, error);

	// Show Lines is off: the line rows are hidden, and the long line is in pieces.
	locked(window, [&] {
		EXPECT_FALSE(window->WindowModel()->fShowContents);
		EXPECT_EQ(results(window)->CountItems(), 5);
		// Four files, six line rows (two of them the long line's pieces), the error row.
		EXPECT_EQ(results(window)->FullListCountItems(), 11);
		EXPECT_TRUE(save_item(window)->IsEnabled());
	});

	const std::vector<Record> expected = {
	    {"line", quoted, "1", "x needle one"},
	    // A tab shows as a blank in the row, and is saved as the row shows it.
	    {"line", quoted, "3", " needle two"},
	    {"line", feed, "1", "needle"},
	    {"line", latin, "1", "needle caf\xc3\xa9"},
	    {"line", longLine, "1", longText},
	    {"error", "", "-", errorText},
	};

	Save(window, fOut, "results.txt");
	std::string text;
	for (const Record& record : expected)
		text += record.kind == "error" ? record.text + "\n"
		                               : record.path + ":" + record.line + ":" + record.text + "\n";
	EXPECT_EQ(read_file(fOut / "results.txt"), text);

	Save(window, fOut, "results.csv");
	const std::string csv = read_file(fOut / "results.csv");
	// Quoted where needed, the line feed inside the quotes, the stray byte spelled out.
	EXPECT_NE(csv.find("\"" + Tree() + "/a \"\"quoted\"\", name.txt\",1,x needle one\r\n"),
	          std::string::npos)
	    << csv.substr(0, 400);
	EXPECT_NE(csv.find("\"" + Tree() + "/line\nfeed.txt\",1,needle\r\n"), std::string::npos);
	EXPECT_NE(csv.find(Tree() + "/caf\\xE9.txt,1,needle caf\xc3\xa9\r\n"), std::string::npos);
	EXPECT_NE(csv.find(",,\"/t/b\\\\\"\"\\xFF: There was a problem running grep.\"\r\n"),
	          std::string::npos);
	EXPECT_EQ(run_python(kCsvReader, fOut / "results.csv", fRoot), records_text(expected));

	Save(window, fOut, "results.json");
	const std::string json = read_file(fOut / "results.json");
	EXPECT_NE(json.find("\"path_bytes\": "), std::string::npos);
	std::vector<Record> jsonExpected = expected;
	jsonExpected.back().path = "";
	EXPECT_EQ(run_python(kJsonReader, fOut / "results.json", fRoot), records_text(jsonExpected));

	// A name without a known extension takes the type chosen in the panel.
	Save(window, fOut, "results.out", 1);
	EXPECT_EQ(read_file(fOut / "results.out"), csv);
	// Nothing of the saves is left beside the files.
	int entries = 0;
	for (const auto& entry : fs::directory_iterator(fOut))
		entries += entry.is_regular_file() ? 1 : 0;
	EXPECT_EQ(entries, 4);
}

TEST_F(SaveResultsTest, FormatFollowsTheExtension)
{
	using Format = ResultWriter::Format;
	const struct {
		const char* name;
		Format fallback;
		Format expected;
	} cases[] = {
	    {"r.txt", Format::Json, Format::Text}, {"r.CSV", Format::Text, Format::Csv},
	    {"r.json", Format::Csv, Format::Json}, {"r.json.txt", Format::Csv, Format::Text},
	    {"r", Format::Csv, Format::Csv},       {"csv", Format::Json, Format::Json},
	    {"r.log", Format::Json, Format::Json},
	};
	for (const auto& row : cases) {
		SCOPED_TRACE(row.name);
		EXPECT_EQ(ResultWriter::FormatForName(row.name, row.fallback), row.expected);
	}
}

TEST_F(SaveResultsTest, TheItemHasAShortcutOfItsOwnAndWaitsForRows)
{
	// After the folder, grep waits on a pipe until the test lets it go, so that the search
	// still runs when the menu is looked at.
	const std::string file = Write("a.txt", "needle\n");
	HeldPipe pipe;
	GrepWindow* window = OpenHeldOnAPipe(&pipe);
	locked(window, [&] {
		BMenuItem* item = save_item(window);
		ASSERT_NE(item, nullptr);
		uint32 modifiers = 0;
		EXPECT_EQ(item->Shortcut(&modifiers), 'S');
		EXPECT_EQ(modifiers, uint32(B_COMMAND_KEY | B_SHIFT_KEY));
		// No other item of the bar has the same keys.
		BMenuBar* bar = window->KeyMenuBar();
		for (int32 m = 0; m < bar->CountItems(); m++) {
			BMenu* menu = bar->SubmenuAt(m);
			for (int32 i = 0; menu != nullptr && i < menu->CountItems(); i++) {
				BMenuItem* other = menu->ItemAt(i);
				uint32 otherModifiers = 0;
				if (other == item || other->Shortcut(&otherModifiers) == 0)
					continue;
				EXPECT_FALSE(other->Shortcut() == 'S' && otherModifiers == modifiers)
				    << other->Label();
			}
		}
		EXPECT_FALSE(item->IsEnabled());
	});

	// The shortcut on an empty list opens nothing.
	BMessage keys(B_DISPLAY_SHORTCUT);
	keys.AddInt32("key", 'S');
	keys.AddInt32("modifiers", int32(B_COMMAND_KEY | B_SHIFT_KEY));
	post(window, keys);
	EXPECT_EQ(locked(window, [&] { return window->SavePanel(); }), nullptr);

	locked(window,
	       [&] { dynamic_cast<BTextControl*>(window->FindView("SearchText"))->SetText("needle"); });
	ASSERT_TRUE(sync(window));
	post(window, MSG_START_CANCEL);
	// While the search runs, the File menu and so the item are disabled.
	ASSERT_TRUE(pipe.WaitReached()) << "the search never reached the pipe";
	locked(window, [&] {
		EXPECT_EQ(window->WindowModel()->fState, STATE_SEARCH);
		EXPECT_FALSE(save_item(window)->IsEnabled());
	});
	ASSERT_TRUE(pipe.Release());
	ASSERT_TRUE(WaitIdle(window));
	EXPECT_TRUE(locked(window, [&] { return save_item(window)->IsEnabled(); }));

	// With rows the shortcut opens the save panel, once.
	post(window, keys);
	post(window, keys);
	locked(window, [&] {
		BFilePanel* panel = window->SavePanel();
		ASSERT_NE(panel, nullptr);
		EXPECT_EQ(panel->PanelMode(), B_SAVE_PANEL);
	});
	// An empty search empties the list: nothing to save.
	locked(window,
	       [&] { dynamic_cast<BTextControl*>(window->FindView("SearchText"))->SetText(""); });
	ASSERT_TRUE(sync(window));
	post(window, MSG_START_CANCEL);
	EXPECT_FALSE(locked(window, [&] { return save_item(window)->IsEnabled(); }));
}

TEST_F(SaveResultsTest, ThePanelsChoiceSavesAndItsCloseForgetsThePanel)
{
	const std::string file = Write("a.txt", "x");
	GrepWindow* window = Open();
	BMessage report(MSG_REPORT_RESULT);
	entry_ref fileRef = ref_for(file);
	report.AddRef("ref", &fileRef);
	report.AddString("text", "4:needle\n");
	post(window, report);
	post(window, MSG_SAVE_RESULTS);
	BMessenger panel = locked(window, [&] {
		BFilePanel* savePanel = window->SavePanel();
		return savePanel != nullptr && savePanel->Window() != nullptr
		           ? BMessenger(savePanel->Window())
		           : BMessenger();
	});
	ASSERT_TRUE(panel.IsValid());

	// What the display reports when the user chooses a folder, a name and the JSON type.
	BMessage done(B_DISPLAY_PANEL_DONE);
	entry_ref folder = ref_for(fOut.string());
	done.AddRef("refs", &folder);
	done.AddRef("directory", &folder);
	done.AddString("name", "found");
	done.AddInt32("file_type", int32(ResultWriter::Format::Json));
	ASSERT_EQ(panel.SendMessage(&done), B_OK);
	wait_until([&] { return fs::exists(fOut / "found"); });
	ASSERT_TRUE(WaitSaved(window));
	EXPECT_EQ(read_file(fOut / "found"), "[\n  {\"path\": \"" + file +
	                                         "\", \"lines\": [\n    {\"number\": 4, \"text\": "
	                                         "\"needle\"}\n  ]}\n]\n");
	EXPECT_EQ(locked(window, [&] { return window->SavePanel(); }), nullptr);
}

// A small file system of the test's own: a tmpfs in a private mount namespace (the test runs
// as root in CI, where no folder refuses a write otherwise).
class SaveFailureTest : public SaveResultsTest {
protected:
	void SetUp() override
	{
		// Before any thread of the test starts: a user namespace needs a single thread.
		if (unshare(CLONE_NEWNS) != 0) {
			const uid_t uid = getuid();
			const gid_t gid = getgid();
			if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
				GTEST_SKIP() << "no private mount namespace: " << strerror(errno);
			std::ofstream("/proc/self/setgroups") << "deny";
			std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
			std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
		}
		if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
			GTEST_SKIP() << "mounts cannot be made private: " << strerror(errno);
		SaveResultsTest::SetUp();
		fSmall = fRoot / "small";
		fs::create_directories(fSmall);
		if (mount("tmpfs", fSmall.c_str(), "tmpfs", 0, "size=64k") != 0)
			GTEST_SKIP() << "no tmpfs could be mounted: " << strerror(errno);
		fMounted = true;
		std::ofstream(fSmall / "results.txt") << "old results\n";
	}

	void TearDown() override
	{
		if (fMounted)
			(void)umount2(fSmall.c_str(), MNT_DETACH);
		// Skipped before the fixture was set up: there is nothing to take down.
		if (fApp != nullptr)
			SaveResultsTest::TearDown();
	}

	// A window with far more rows than the small file system holds.
	GrepWindow* WindowWithManyRows()
	{
		const std::string file = Write("big.txt", "x");
		GrepWindow* window = Open();
		BMessage report(MSG_REPORT_RESULT);
		entry_ref ref = ref_for(file);
		report.AddRef("ref", &ref);
		const std::string filler(100, 'n');
		for (int i = 1; i <= 2000; i++)
			report.AddString("text", (std::to_string(i) + ":" + filler + "\n").c_str());
		post(window, report);
		return window;
	}

	void ExpectOldFileAndAlert(const char* reason)
	{
		EXPECT_EQ(read_file(fSmall / "results.txt"), "old results\n");
		std::vector<std::string> names;
		for (const auto& entry : fs::directory_iterator(fSmall))
			names.push_back(entry.path().filename().string());
		EXPECT_EQ(names, std::vector<std::string>{"results.txt"});
		const std::vector<std::string> alerts = alert_texts(fApp);
		ASSERT_EQ(alerts.size(), 1u);
		EXPECT_NE(alerts[0].find("\u201Cresults.txt\u201D"), std::string::npos) << alerts[0];
		EXPECT_NE(alerts[0].find(reason), std::string::npos) << alerts[0];
	}

	fs::path fSmall;
	bool fMounted = false;
};

TEST_F(SaveFailureTest, AFullDiskLeavesTheOldFileAndSaysSo)
{
	GrepWindow* window = WindowWithManyRows();
	Save(window, fSmall, "results.txt");
	ExpectOldFileAndAlert("No space left on device");
}

TEST_F(SaveFailureTest, AReadOnlyFolderLeavesTheOldFileAndSaysSo)
{
	ASSERT_EQ(mount(nullptr, fSmall.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0)
	    << strerror(errno);
	GrepWindow* window = WindowWithManyRows();
	Save(window, fSmall, "results.txt");
	ExpectOldFileAndAlert("Read-only file system");
}

TEST_F(SaveResultsTest, RowsEmptiedWhileTheyAreCopiedAreSavedAllTheSame)
{
	const std::string file = Write("big.txt", "x");
	GrepWindow* window = Open();
	// More rows than the window copies in one turn.
	BMessage report(MSG_REPORT_RESULT);
	entry_ref ref = ref_for(file);
	report.AddRef("ref", &ref);
	std::string expected;
	for (int i = 1; i <= 60000; i++) {
		report.AddString("text", (std::to_string(i) + ":row\n").c_str());
		expected += file + ":" + std::to_string(i) + ":row\n";
	}
	post(window, report);

	// The save's request and an empty search, which empties the list, queued together: the
	// copy is not through when the search comes.
	BMessage request(MSG_SAVE_REQUESTED);
	entry_ref folder = ref_for(fOut.string());
	request.AddRef("directory", &folder);
	request.AddString("name", "all.txt");
	ASSERT_EQ(BMessenger(window).SendMessage(&request), B_OK);
	ASSERT_EQ(BMessenger(window).SendMessage(MSG_START_CANCEL), B_OK);
	ASSERT_TRUE(WaitSaved(window));
	EXPECT_EQ(locked(window, [&] { return results(window)->FullListCountItems(); }), 0);
	EXPECT_EQ(read_file(fOut / "all.txt"), expected);
}
