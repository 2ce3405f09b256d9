// The status line below the results list: its figures for real searches (finished, cancelled,
// empty), how often it changes while a search runs, what assistive technologies are told, and
// the highlighted matches of the line rows the same searches leave.

#include "window/StatusLine.h"

#include <fcntl.h>
#include <mutex>
#include <regex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "model/MessageCodes.h"
#include "platform/interface/DisplayConnection.h"
#include "platform/interface/StringItem.h"
#include "platform/interface/StringView.h"
#include "platform/interface/TextControl.h"
#include "search/ResultBudget.h"
#include "tests/support/HeldPipe.h"
#include "tests/support/WaitUntil.h"
#include "tests/window/WindowTestSupport.h"
#include "window/GrepListView.h"
#include "window/MatchHighlighter.h"

using namespace window_test;

namespace {

// Keeps what the window tells the display about its views' texts and announcements.
class RecordingDisplay : public DisplayConnection {
public:
	struct Change {
		bigtime_t when;
		display_id view;
		bool announced;
		std::string text;
	};

	void Apply(std::unique_ptr<DisplayUpdate> update) override
	{
		std::lock_guard<std::mutex> guard(fLock);
		for (const DisplayOp& op : update->ops) {
			if (const auto* label = std::get_if<display_op::ViewLabel>(&op))
				fChanges.push_back({system_time(), label->view, false, label->label.String()});
			else if (const auto* announce = std::get_if<display_op::ViewAnnounce>(&op))
				fChanges.push_back({system_time(), announce->view, true, announce->text.String()});
		}
	}
	status_t GetPreferredSize(const SizeQuery&, float*, float*) override { return B_ERROR; }
	status_t GetScreenFrame(display_id, BRect* frame) override
	{
		*frame = BRect(0, 0, 1279, 799);
		return B_OK;
	}

	std::vector<Change> ChangesOf(display_id view, bool announced) const
	{
		std::lock_guard<std::mutex> guard(fLock);
		std::vector<Change> changes;
		for (const Change& change : fChanges) {
			if (change.view == view && change.announced == announced)
				changes.push_back(change);
		}
		return changes;
	}

private:
	mutable std::mutex fLock;
	std::vector<Change> fChanges;
};

class StatusLineTest : public WindowTest {
protected:
	void SetUp() override
	{
		WindowTest::SetUp();
		// The worker's grep and the highlighter read the same locale.
		setenv("LC_ALL", "C.UTF-8", 1);
		fDisplay = std::make_shared<RecordingDisplay>();
		set_display_connection(fDisplay);
	}
	void TearDown() override
	{
		WindowTest::TearDown();
		set_display_connection(nullptr);
		unsetenv("LC_ALL");
	}

	BStringView* Status(BWindow* window)
	{
		return dynamic_cast<BStringView*>(window->FindView("StatusLine"));
	}
	std::string StatusText(BWindow* window)
	{
		return locked(window, [&] { return std::string(Status(window)->Text()); });
	}
	std::string Announced(BWindow* window)
	{
		return locked(window, [&] { return std::string(Status(window)->AnnouncedText()); });
	}
	void Search(BWindow* window, const char* text)
	{
		locked(window,
		       [&] { dynamic_cast<BTextControl*>(window->FindView("SearchText"))->SetText(text); });
		post(window, MSG_START_CANCEL);
	}
	bool WaitForStatus(BWindow* window, const std::string& text)
	{
		return wait_until([&] { return StatusText(window) == text; });
	}

	std::shared_ptr<RecordingDisplay> fDisplay;
};

// "3 files searched, 2 matching, 3 lines, 0.1 s", with any time.
::testing::AssertionResult is_final(const std::string& text, const std::string& figures)
{
	static const std::regex time(", [0-9]+\\.[0-9] s$");
	const size_t cut = text.rfind(", ");
	if (cut != std::string::npos && text.substr(0, cut) == figures && std::regex_search(text, time))
		return ::testing::AssertionSuccess();
	return ::testing::AssertionFailure() << "\"" << text << "\" is not \"" << figures << ", T s\"";
}

} // namespace

TEST(StatusLineFormatTest, FiguresGroupThousandsAndTimesGrowUnits)
{
	EXPECT_STREQ(StatusLine::Figures(2148, 37, 112).String(),
	             "2,148 files searched, 37 matching, 112 lines");
	EXPECT_STREQ(StatusLine::Figures(1, 1, 1).String(), "1 file searched, 1 matching, 1 line");
	EXPECT_STREQ(StatusLine::Figures(0, 0, 0).String(), "0 files searched, 0 matching, 0 lines");
	EXPECT_STREQ(StatusLine::Grouped(1234567).String(), "1,234,567");
	EXPECT_STREQ(StatusLine::Grouped(999).String(), "999");
	EXPECT_STREQ(StatusLine::Duration(1400000).String(), "1.4 s");
	EXPECT_STREQ(StatusLine::Duration(0).String(), "0.0 s");
	EXPECT_STREQ(StatusLine::Duration(59940000).String(), "59.9 s");
	EXPECT_STREQ(StatusLine::Duration(59960000).String(), "1 min 0 s");
	EXPECT_STREQ(StatusLine::Duration(125000000).String(), "2 min 5 s");
	EXPECT_STREQ(StatusLine::Duration(3720000000LL).String(), "1 h 2 min");
	EXPECT_STREQ(StatusLine::Failures(9622, "sh: 1: Syntax error: \"(\" unexpected").String(),
	             "9,622 files could not be searched: sh: 1: Syntax error: \"(\" unexpected");
	EXPECT_STREQ(StatusLine::Failures(1, "").String(), "1 file could not be searched");
	EXPECT_STREQ(StatusLine::Failures(2, nullptr).String(), "2 files could not be searched");
}

TEST_F(StatusLineTest, FinishedSearchShowsAndAnnouncesItsFiguresAndTime)
{
	Write("a.txt", "hello\nworld\nHello again\n");
	Write("sub/b.txt", "say hello\n");
	Write("c.txt", "nothing to see\n");
	GrepWindow* window = Open(std::vector<std::string>{Tree()});
	const display_id status = locked(window, [&] { return Status(window)->DisplayId(); });
	Search(window, "hello");
	ASSERT_TRUE(WaitIdle(window));

	const std::string text = StatusText(window);
	EXPECT_TRUE(is_final(text, "3 files searched, 2 matching, 3 lines"));
	EXPECT_EQ(Announced(window), text);
	// Screen readers hear the end of the search once, not its counts on the way.
	std::vector<RecordingDisplay::Change> announced = fDisplay->ChangesOf(status, true);
	ASSERT_EQ(announced.size(), 1u);
	EXPECT_EQ(announced[0].text, text);
	for (const auto& change : fDisplay->ChangesOf(status, false)) {
		if (change.text != text) {
			EXPECT_NE(change.text.find(" so far"), std::string::npos) << change.text;
		}
	}

	// The line rows carry their matches, after the line number.
	locked(window, [&] {
		auto* list = dynamic_cast<GrepListView*>(window->FindView("SearchResults"));
		int32 lineRows = 0;
		for (int32 i = 0; i < list->FullListCountItems(); i++) {
			auto* row = dynamic_cast<BStringItem*>(list->FullListItemAt(i));
			if (row->OutlineLevel() == 0)
				continue;
			lineRows++;
			const std::string rowText = row->Text();
			const auto ranges = row->Highlights().ToVector();
			ASSERT_EQ(ranges.size(), 1u) << rowText;
			const size_t start = rowText.find_first_of("hH", rowText.find(':'));
			EXPECT_EQ(ranges[0], std::make_pair(int32(start), int32(start + 5))) << rowText;
		}
		EXPECT_EQ(lineRows, 3);
	});
}

TEST_F(StatusLineTest, RunningSearchShowsItsCountsAtMostFourTimesASecondAndAnnouncesNothing)
{
	// grep waits on a pipe the user chose until someone writes to it, which holds the search
	// after the other two files as long as the test likes.
	// A pipe is no text file: the option would leave it out.
	SaveSettings([](Model& model) { model.fTextOnly = false; });
	std::string a = Write("a.txt", "needle\nneedle\n");
	std::string b = Write("b.txt", "a needle\n");
	HeldPipe pipe;
	ASSERT_TRUE(pipe.Make((fRoot / "tree" / "pipe").string())) << pipe.Error();
	GrepWindow* window = Open(std::vector<std::string>{a, b, pipe.Path()});
	const display_id status = locked(window, [&] { return Status(window)->DisplayId(); });
	const bigtime_t started = system_time();
	Search(window, "needle");

	// The pipe is in hand, not searched yet.
	ASSERT_TRUE(WaitForStatus(window, "2 files searched, 2 matching, 3 lines so far"));
	EXPECT_EQ(Announced(window), "");
	EXPECT_TRUE(fDisplay->ChangesOf(status, true).empty());
	// Nothing changes while grep waits: the pulses show nothing new.
	const size_t shown = fDisplay->ChangesOf(status, false).size();
	snooze(4 * StatusLine::kPulseInterval);
	EXPECT_EQ(fDisplay->ChangesOf(status, false).size(), shown);

	ASSERT_TRUE(pipe.Release("needle\n")) << pipe.Error();
	ASSERT_TRUE(WaitIdle(window));
	const bigtime_t elapsed = system_time() - started;
	EXPECT_TRUE(is_final(StatusText(window), "3 files searched, 3 matching, 4 lines"));
	EXPECT_EQ(fDisplay->ChangesOf(status, true).size(), 1u);
	// The first figures, one change per pulse at most, and the final figures.
	const size_t changes = fDisplay->ChangesOf(status, false).size();
	EXPECT_LE(changes, size_t(2 + 1 + elapsed / StatusLine::kPulseInterval));
}

TEST_F(StatusLineTest, CancelledSearchSaysSoWithWhatItHadFound)
{
	// After the folder, grep waits on a pipe that nobody writes to: the search cannot end
	// before the cancel, however fast the folder goes.
	for (int i = 0; i < 3000; i++)
		Write("f" + std::to_string(i) + ".txt", "needle\n");
	HeldPipe pipe;
	GrepWindow* window = OpenHeldOnAPipe(&pipe);
	Search(window, "needle");
	wait_until([&] { return StatusText(window).rfind("0 files", 0) != 0; });
	post(window, MSG_START_CANCEL);
	ASSERT_TRUE(WaitIdle(window)) << "the cancel did not stop the search";

	// The figures are those of the rows the cancel left.
	int64 files = 0, lines = 0;
	locked(window, [&] {
		auto* list = dynamic_cast<GrepListView*>(window->FindView("SearchResults"));
		for (int32 i = 0; i < list->FullListCountItems(); i++)
			(list->FullListItemAt(i)->OutlineLevel() == 0 ? files : lines)++;
	});
	EXPECT_GT(files, 0);
	const std::string text = StatusText(window);
	ASSERT_EQ(text.rfind("Cancelled after ", 0), 0u) << text;
	EXPECT_TRUE(is_final(text.substr(16), std::string(StatusLine::Figures(files, files, lines))));
	EXPECT_EQ(Announced(window), text);
}

TEST_F(StatusLineTest, EmptySearchesSayTheyFoundNothingAndAnEmptyFieldClearsTheLine)
{
	fs::create_directories(fRoot / "empty");
	Write("a.txt", "nothing here\n");
	Write("b.txt", "nor here\n");
	const struct {
		const char* name;
		std::string folder;
		const char* figures;
	} cases[] = {
	    {"no match", Tree(), "2 files searched, 0 matching, 0 lines"},
	    {"empty folder", (fRoot / "empty").string(), "0 files searched, 0 matching, 0 lines"},
	};
	for (const auto& row : cases) {
		SCOPED_TRACE(row.name);
		GrepWindow* window = Open(std::vector<std::string>{row.folder});
		Search(window, "zzzz");
		ASSERT_TRUE(WaitIdle(window));
		EXPECT_TRUE(is_final(StatusText(window), row.figures));
		EXPECT_EQ(Announced(window), StatusText(window));

		// Starting with an empty field only empties the list: the figures go with it.
		Search(window, "");
		EXPECT_EQ(StatusText(window), "");
		Close(window);
	}
}

TEST_F(StatusLineTest, FilesThatCouldNotBeSearchedAreCountedWithTheFirstReason)
{
	// A raw text that the shell cannot parse fails every file, in the shell before grep.
	SaveSettings([](Model& model) { model.fEscapeText = false; });
	Write("a.c", "mutex_lock(&m);\n");
	Write("b.c", "mutex_trylock(&m);\n");
	Write("sub/c.c", "nothing\n");
	GrepWindow* window = Open(std::vector<std::string>{Tree()});
	Search(window, "-E mutex_(try)?lock");
	ASSERT_TRUE(WaitIdle(window));

	const std::string text = StatusText(window);
	// The raw text is said last.
	const std::string failures =
	    std::string("; 3 files could not be searched: sh: 1: Syntax error: \"(\" unexpected; ") +
	    StatusLine::kRanRaw;
	ASSERT_GT(text.size(), failures.size());
	EXPECT_EQ(text.substr(text.size() - failures.size()), failures) << text;
	EXPECT_TRUE(is_final(text.substr(0, text.size() - failures.size()),
	                     "3 files searched, 0 matching, 0 lines"));
	EXPECT_EQ(Announced(window), text);
	// The rows are the error rows, one per file.
	locked(window, [&] {
		auto* list = dynamic_cast<GrepListView*>(window->FindView("SearchResults"));
		ASSERT_EQ(list->FullListCountItems(), 3);
		for (int32 i = 0; i < 3; i++) {
			std::string row = dynamic_cast<BStringItem*>(list->FullListItemAt(i))->Text();
			EXPECT_NE(row.find(": There was a problem running grep."), std::string::npos) << row;
		}
	});

	// A search that fails nowhere says nothing of failures. (The window saves its settings as
	// it closes, so escaping goes back on after that.)
	Close(window);
	SaveSettings([](Model& model) { model.fEscapeText = true; });
	window = Open(std::vector<std::string>{Tree()});
	Search(window, "mutex_");
	ASSERT_TRUE(WaitIdle(window));
	EXPECT_TRUE(is_final(StatusText(window), "3 files searched, 2 matching, 2 lines"));
}

TEST_F(StatusLineTest, HighlightedLinesAreExactlyTheLinesGrepPrinted)
{
	// One letter or word a line; grep -i decides which lines match each text.
	const struct {
		const char* name;
		uint32 encoding;
		std::string bytes;                // the file
		std::vector<std::string> letters; // its lines as the window receives them
		std::vector<const char*> texts;
	} cases[] = {
	    {"UTF-8",
	     0,
	     "",
	     {"é",  "É", "e",      "ß", "ẞ", "S",      "s",       "ſ",    "µ",   "μ", "Μ",
	      "k",  "K", "\u212a", "ı", "i", "I",      "İ",       "ǅ",    "Ǆ",   "ǆ", "ａ",
	      "Ａ", "a", "σ",      "ς", "Σ", "straße", "STRASSE", "café", "CAFÉ"},
	     {"é", "ß", "ẞ", "s", "µ", "k", "\u212a", "i", "ı", "ǆ", "ａ", "ς", "straße", "Café"}},
	    {"Shift-JIS",
	     11,
	     "\x83\x41\n\x83\x61\n\xb1\n\x82\x81\n\x82\x60\na\n",
	     {"ア", "ヂ", "ｱ", "ａ", "Ａ", "a"},
	     {"ア", "ヂ", "ａ", "Ａ", "a"}},
	};
	for (const auto& row : cases) {
		SCOPED_TRACE(row.name);
		std::string file = row.bytes;
		if (file.empty()) {
			for (const std::string& letter : row.letters)
				file += letter + "\n";
		}
		Write(std::string(row.name) + "/letters.txt", file);
		GrepWindow* window = Open(std::vector<std::string>{Tree() + "/" + row.name});
		locked(window, [&] {
			window->WindowModel()->fCaseSensitive = false;
			window->WindowModel()->fTextOnly = false;
			window->WindowModel()->fEncoding = row.encoding;
		});
		for (const char* text : row.texts) {
			SCOPED_TRACE(text);
			Search(window, text);
			ASSERT_TRUE(WaitIdle(window));
			std::set<int32> printed;
			locked(window, [&] {
				auto* list = dynamic_cast<GrepListView*>(window->FindView("SearchResults"));
				for (int32 i = 0; i < list->FullListCountItems(); i++) {
					auto* line = dynamic_cast<BStringItem*>(list->FullListItemAt(i));
					if (line->OutlineLevel() == 0)
						continue;
					printed.insert(atoi(line->Text()));
					EXPECT_FALSE(line->Highlights().IsEmpty()) << line->Text();
				}
			});
			EXPECT_FALSE(printed.empty()) << "every text stands in the file";
			MatchHighlighter highlighter(text, false, true, row.encoding);
			std::set<int32> found;
			for (size_t i = 0; i < row.letters.size(); i++) {
				const std::string& letter = row.letters[i];
				if (!highlighter.Find(letter.data(), int32(letter.size())).empty())
					found.insert(int32(i + 1));
			}
			EXPECT_EQ(found, printed);
		}
		Close(window);
	}
}

TEST_F(StatusLineTest, PastTheBudgetLinesAreCountedEachCutFileSaysHowManyAndSoDoesTheLine)
{
	const std::string a = Write("a.txt", "needle 1\nneedle 2\nneedle 3\nneedle 4\n");
	const std::string b = Write("b.txt", "needle 5\nneedle 6\n");
	const std::string c = Write("c.txt", "needle 7\n");
	// Room for a's row and two of its lines.
	ResultBudget::SetRunLimitsForTests({3, int64(1) << 40});
	GrepWindow* window = Open(std::vector<std::string>{a, b, c});
	locked(window, [&] { window->WindowModel()->fShowContents = true; });
	Search(window, "needle");
	ASSERT_TRUE(WaitIdle(window));
	ResultBudget::SetRunLimitsForTests({0, 0});

	std::vector<std::string> rows = locked(window, [&] {
		std::vector<std::string> all;
		auto* list = dynamic_cast<GrepListView*>(window->FindView("SearchResults"));
		for (int32 i = 0; i < list->FullListCountItems(); i++) {
			auto* row = dynamic_cast<BStringItem*>(list->FullListItemAt(i));
			all.push_back(std::to_string(row->OutlineLevel()) + "|" + row->Text());
		}
		return all;
	});
	const std::string full = " not listed: the results list is full";
	EXPECT_EQ(rows, (std::vector<std::string>{
	                    "0|" + a,
	                    "1|1:needle 1 ",
	                    "1|2:needle 2 ",
	                    "1|\xE2\x80\xA6 2 more lines" + full,
	                    "0|" + b,
	                    "1|\xE2\x80\xA6 2 lines" + full,
	                    "0|" + c,
	                    "1|\xE2\x80\xA6 1 line" + full,
	                }));
	// Every line counts; the line says how many are not listed.
	const std::string text = StatusText(window);
	const std::string tail = "; 5 lines" + full;
	ASSERT_GT(text.size(), tail.size());
	EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
	EXPECT_TRUE(is_final(text.substr(0, text.size() - tail.size()),
	                     "3 files searched, 3 matching, 7 lines"));

	// Below the budget the same search lists every line and says nothing of it.
	Search(window, "needle");
	ASSERT_TRUE(WaitIdle(window));
	EXPECT_TRUE(is_final(StatusText(window), "3 files searched, 3 matching, 7 lines"));
	EXPECT_EQ(locked(window,
	                 [&] {
		                 return dynamic_cast<GrepListView*>(window->FindView("SearchResults"))
		                     ->FullListCountItems();
	                 }),
	          10);
}
