// The search window's "Regular expression", "Whole words" and "Context Lines" options: their
// items, marks, settings and disabled states, an expression grep refuses, and the rows of a
// search with context lines.

#include "window/GrepWindow.h"

#include <string>
#include <vector>

#include "model/MessageCodes.h"
#include "platform/interface/Button.h"
#include "platform/interface/MenuBar.h"
#include "platform/interface/StringItem.h"
#include "platform/interface/TextControl.h"
#include "platform/interface/TextView.h"
#include "platform/storage/File.h"
#include "platform/storage/Path.h"
#include "search/Grepper.h"
#include "tests/window/WindowTestSupport.h"
#include "window/GrepListView.h"
#include "window/StatusLine.h"

using namespace window_test;

namespace {

// Looks the field up by name on each call and gives null when no view has that name or the view is
// of another type. Call it inside locked(), as the users below do, since the view tree belongs to
// the window's thread.
BTextControl* search_field(BWindow* window)
{
	return dynamic_cast<BTextControl*>(window->FindView("SearchText"));
}

GrepListView* results(BWindow* window)
{
	return dynamic_cast<GrepListView*>(window->FindView("SearchResults"));
}

// Searches from the menu bar down through its submenus, so a label is enough to reach an item in
// any menu and the caller need not know which menu holds it.
BMenuItem* item(BWindow* window, const char* label)
{
	return window->KeyMenuBar()->FindItem(label);
}

// Gives null when no item carries the label, which lets a test report a missing submenu with
// ASSERT_NE instead of crashing on it.
BMenu* context_menu(BWindow* window)
{
	BMenuItem* superitem = window->KeyMenuBar()->FindItem("Context Lines");
	return superitem != nullptr ? superitem->Submenu() : nullptr;
}

// The marked item of "Context Lines", or "" when none is.
std::string marked_context(BWindow* window)
{
	BMenuItem* marked = context_menu(window)->FindMarked();
	return marked != nullptr ? marked->Label() : "";
}

// Sets the text under the lock and syncs after releasing it, so that the window has dealt with the
// change before the caller's next step. A failed ASSERT_TRUE leaves this helper alone; the calling
// test goes on.
void type_text(BWindow* window, const char* text)
{
	locked(window, [&] { search_field(window)->SetText(text); });
	ASSERT_TRUE(sync(window));
}

// Builds the message an item of the submenu carries: the code and an int32 "lines". It can also
// hold a number no item offers, which the menu itself could not send.
BMessage context_choice(int32 lines)
{
	BMessage message(MSG_CONTEXT_LINES);
	message.AddInt32("lines", lines);
	return message;
}

// What a test compares of one line row. Highlights are start and end offsets into the row's text,
// number prefix included and end excluded: in "1:a.b " the match "a.b" is {2, 5}.
struct Row {
	std::string text;
	uint32 level;
	uint8 look;
	std::vector<std::pair<int32, int32>> highlights;
	bool operator==(const Row& other) const
	{
		return text == other.text && level == other.level && look == other.look &&
		       highlights == other.highlights;
	}
};

// Lets a failed comparison print rows in readable form. The look is a uint8, which a stream would
// write as a character, hence the conversion to int.
std::ostream& operator<<(std::ostream& out, const Row& row)
{
	out << row.level << "|" << row.text << "|look " << int(row.look) << "|";
	for (const auto& [start, end] : row.highlights)
		out << start << "-" << end << " ";
	return out;
}

// Copies the line rows out under the lock, in list order, so the comparison can run after the lock
// is released.
std::vector<Row> line_rows(BWindow* window)
{
	return locked(window, [&] {
		std::vector<Row> rows;
		GrepListView* list = results(window);
		// The full list also counts rows hidden under a collapsed file row, so the result does not
		// depend on whether lines are shown.
		for (int32 i = 0; i < list->FullListCountItems(); i++) {
			auto* row = dynamic_cast<BStringItem*>(list->FullListItemAt(i));
			// Level 0 holds the file rows; the matching and context lines sit below them.
			if (row->OutlineLevel() == 0)
				continue;
			rows.push_back(
			    {row->Text(), row->OutlineLevel(), row->Look(), row->Highlights().ToVector()});
		}
		return rows;
	});
}

} // namespace

// Checks the place and defaults of the two options, then toggles them, then turns escaping off.
// The parts build on each other: the toggling must leave both options on for the disabled part to
// have marks to look at.
TEST_F(WindowTest, SyntaxItemsFollowThePreferencesAndAreDisabledWithTheTextUnescaped)
{
	GrepWindow* window = Open();
	locked(window, [&] {
		// After the items there were before: a separator, the two options and the submenu.
		BMenu* preferences = item(window, "Show Lines")->Menu();
		// Positions are counted from "Show Lines", so items added above it do not disturb the
		// checks.
		const int32 showLines = preferences->IndexOf(item(window, "Show Lines"));
		EXPECT_TRUE(preferences->ItemAt(showLines + 1)->IsSeparator());
		EXPECT_EQ(preferences->ItemAt(showLines + 2), item(window, "Regular expression"));
		EXPECT_EQ(preferences->ItemAt(showLines + 3), item(window, "Whole words"));
		EXPECT_EQ(preferences->ItemAt(showLines + 4)->Submenu(), context_menu(window));
		EXPECT_EQ(item(window, "Regular expression")->Message()->what,
		          uint32(MSG_REGULAR_EXPRESSION));
		EXPECT_EQ(item(window, "Whole words")->Message()->what, uint32(MSG_WHOLE_WORDS));
		// Off by default and usable, since the text is escaped by default.
		for (const char* label : {"Regular expression", "Whole words"}) {
			EXPECT_FALSE(item(window, label)->IsMarked()) << label;
			EXPECT_TRUE(item(window, label)->IsEnabled()) << label;
		}
	});

	struct Option {
		uint32 what;
		const char* label;
		bool Model::*flag;
	} options[] = {
	    {MSG_REGULAR_EXPRESSION, "Regular expression", &Model::fRegularExpression},
	    {MSG_WHOLE_WORDS, "Whole words", &Model::fWholeWords},
	};
	for (const Option& option : options) {
		SCOPED_TRACE(option.label);
		// Three requests from the off state give on, off, on. The last leaves the option on, so
		// the part below can tell a kept mark from a default one.
		for (bool expected : {true, false, true}) {
			post(window, option.what);
			locked(window, [&] {
				EXPECT_EQ(window->WindowModel()->*option.flag, expected);
				EXPECT_EQ(item(window, option.label)->IsMarked(), expected);
			});
			// Read back after each request: the change must be stored at once, not when the window
			// closes.
			EXPECT_EQ(StoredSettings().*option.flag, expected);
		}
	}

	// Unescaped, the text is the user's own command line: both are shown disabled, with their
	// marks, and a request that reaches them all the same changes nothing.
	post(window, MSG_ESCAPE_TEXT);
	for (const Option& option : options) {
		SCOPED_TRACE(option.label);
		locked(window, [&] {
			EXPECT_FALSE(item(window, option.label)->IsEnabled());
			EXPECT_TRUE(item(window, option.label)->IsMarked());
		});
		post(window, option.what);
		EXPECT_TRUE(locked(window, [&] { return window->WindowModel()->*option.flag; }));
		EXPECT_TRUE(StoredSettings().*option.flag);
	}
	// A window opened on these settings shows the same.
	GrepWindow* next = Open();
	locked(next, [&] {
		EXPECT_FALSE(item(next, "Regular expression")->IsEnabled());
		EXPECT_TRUE(item(next, "Regular expression")->IsMarked());
	});
	// Escaping the text again must enable both items without any other step.
	post(window, MSG_ESCAPE_TEXT);
	locked(window, [&] {
		EXPECT_TRUE(item(window, "Regular expression")->IsEnabled());
		EXPECT_TRUE(item(window, "Whole words")->IsEnabled());
	});
}

// Checks the four items first, then choices by message, then that an unknown number and a new
// window leave the last choice standing.
TEST_F(WindowTest, ContextLinesIsARadioMenuSavedAtOnce)
{
	GrepWindow* window = Open();
	locked(window, [&] {
		BMenu* choices = context_menu(window);
		ASSERT_NE(choices, nullptr);
		EXPECT_TRUE(choices->IsRadioMode());
		ASSERT_EQ(choices->CountItems(), 4);
		const char* labels[] = {"None", "1", "2", "3"};
		for (int32 i = 0; i < 4; i++) {
			EXPECT_STREQ(choices->ItemAt(i)->Label(), labels[i]);
			// Starts at a number no item has, so a missing field cannot pass for the 0 of "None".
			int32 lines = -1;
			EXPECT_EQ(choices->ItemAt(i)->Message()->FindInt32("lines", &lines), B_OK);
			EXPECT_EQ(lines, i);
		}
		EXPECT_EQ(marked_context(window), "None");
	});
	// The order starts away from the default 0, so each message is a real change. It ends on 1,
	// the value the refused 7 and the second window are checked against.
	for (int32 lines : {2, 3, 0, 1}) {
		SCOPED_TRACE(lines);
		post(window, context_choice(lines));
		locked(window, [&] {
			EXPECT_EQ(window->WindowModel()->fContextLines, lines);
			EXPECT_EQ(marked_context(window), lines == 0 ? "None" : std::to_string(lines));
		});
		EXPECT_EQ(StoredSettings().fContextLines, lines);
	}
	// A number the menu does not offer changes nothing.
	post(window, context_choice(7));
	EXPECT_EQ(locked(window, [&] { return window->WindowModel()->fContextLines; }), 1);
	EXPECT_EQ(StoredSettings().fContextLines, 1);
	GrepWindow* next = Open();
	EXPECT_EQ(locked(next, [&] { return marked_context(next); }), "1");
}

// Removes the three attributes from a settings file and expects the options to load as off, with a
// search that still treats the text as plain characters.
TEST_F(WindowTest, SettingsOfTodayLoadTheNewOptionsOffAndSearchAsBefore)
{
	std::string path = Write("a.txt", "a.b\naxb\nA.B c\n");
	SaveSettings([](Model& model) {
		model.fCaseSensitive = true;
		model.fShowContents = true;
	});
	// The file as the versions before these options wrote it.
	{
		BPath settings;
		ASSERT_EQ(find_directory(B_USER_SETTINGS_DIRECTORY, &settings), B_OK);
		ASSERT_EQ(settings.Append("RummixfinderSettings"), B_OK);
		BFile file(settings.Path(), B_READ_WRITE);
		for (const char* name : {"RegularExpression", "WholeWords", "ContextLines"})
			ASSERT_EQ(file.RemoveAttr(name), B_OK) << name;
		char unused[4];
		// A read of at least one byte would mean the attribute is still there and the test proves
		// nothing. The block then closes the file before a window reads it.
		ASSERT_LT(file.ReadAttr("ContextLines", B_INT32_TYPE, 0, unused, sizeof(unused)), 1);
	}
	GrepWindow* window = Open(std::vector<std::string>{path});
	locked(window, [&] {
		const Model* model = window->WindowModel();
		EXPECT_FALSE(model->fRegularExpression);
		EXPECT_FALSE(model->fWholeWords);
		EXPECT_EQ(model->fContextLines, 0);
		EXPECT_TRUE(model->fCaseSensitive);
		EXPECT_FALSE(item(window, "Regular expression")->IsMarked());
		EXPECT_FALSE(item(window, "Whole words")->IsMarked());
		EXPECT_EQ(marked_context(window), "None");
	});
	type_text(window, "a.b");
	post(window, MSG_START_CANCEL);
	// The pattern of today: the escaped text in double quotes, nothing else.
	EXPECT_EQ(locked(window,
	                 [&] {
		                 // The worker exists while the search runs. Should it have ended already,
		                 // the fallback text makes the comparison fail readably instead of
		                 // following a null pointer.
		                 return std::string(window->Worker() != nullptr
		                                        ? window->Worker()->Pattern()
		                                        : "a finished search");
	                 }),
	          "\"a\\.b\"");
	ASSERT_TRUE(WaitIdle(window));
	// The line feed of the found line shows as a blank at the end. The two characters of "1:" put
	// the three matched ones at 2 to 5.
	EXPECT_EQ(line_rows(window), (std::vector<Row>{{"1:a.b ", 1, B_ROW_NUMBERED, {{2, 5}}}}));
}

// Goes through refused texts, then a mended one that runs, then a text with escaping off that is
// not checked beforehand. The same window is used throughout, so a message left over from one step
// would show in the next.
TEST_F(WindowTest, AnExpressionGrepRefusesIsNamedBesideTheFieldAndStartsNothing)
{
	std::string path = Write("a.c", "mutex_lock(&m);\nmutex_trylock(&m);\nunlock\n");
	GrepWindow* window = Open(std::vector<std::string>{path});
	locked(window, [&] { window->WindowModel()->fShowContents = true; });
	post(window, MSG_REGULAR_EXPRESSION);

	struct Refused {
		const char* text;
		const char* complaint; // grep's own words
	} refused[] = {
	    {"mutex_(try", "Unmatched ( or \\("},    {"[[:alpha:]", "Unmatched [, [^, [:, [., or [="},
	    {"a{2,1}", "Invalid content of \\{\\}"}, {"(a)\\2", "Invalid back reference"},
	    {"x\\", "Trailing backslash"},
	};
	// The state is looked at straight after the request, with no wait for a search: a refusal has
	// to leave the window idle with no worker, the typed text untouched and the list empty.
	for (const Refused& row : refused) {
		SCOPED_TRACE(row.text);
		type_text(window, row.text);
		post(window, MSG_START_CANCEL);
		locked(window, [&] {
			EXPECT_EQ(window->WindowModel()->fState, int32(STATE_IDLE));
			EXPECT_EQ(window->Worker(), nullptr);
			BView* message = window->FindView("SearchTextMessage");
			ASSERT_NE(message, nullptr);
			EXPECT_STREQ(dynamic_cast<BTextView*>(message)->Text(), row.complaint);
			// The message sits to the right of the field with the same top, so it shares the
			// field's row instead of taking one below it.
			EXPECT_LT(search_field(window)->Frame().right, message->Frame().left)
			    << "beside the field";
			EXPECT_EQ(message->Frame().top, search_field(window)->Frame().top);
			EXPECT_STREQ(search_field(window)->Text(), row.text);
			EXPECT_STREQ(dynamic_cast<BButton*>(window->FindView("Button"))->Label(), "Search");
			EXPECT_EQ(results(window)->FullListCountItems(), 0);
		});
	}

	// Mending the text takes the message away; the search then runs and highlights.
	type_text(window, "mutex_(try)?lock");
	// Checked before the search starts: the change of text alone must remove the message.
	locked(window, [&] { EXPECT_EQ(window->FindView("SearchTextMessage"), nullptr); });
	post(window, MSG_START_CANCEL);
	ASSERT_TRUE(WaitIdle(window));
	// "mutex_lock" is 10 characters and "mutex_trylock" 13, so behind the two of "1:" the
	// highlights run 2 to 12 and 2 to 15. "unlock" has no "mutex_" and gives no row.
	EXPECT_EQ(line_rows(window),
	          (std::vector<Row>{{"1:mutex_lock(&m); ", 1, B_ROW_NUMBERED, {{2, 12}}},
	                            {"2:mutex_trylock(&m); ", 1, B_ROW_NUMBERED, {{2, 15}}}}));
	locked(window, [&] {
		// With the message gone the field has its full row back: the panel's width less a margin
		// of 8 on either side.
		EXPECT_EQ(search_field(window)->Frame().Width(),
		          search_field(window)->Parent()->Bounds().Width() - 16);
	});

	// Unescaped, the text is no expression of ours: nothing is checked, the shell and grep
	// have it as they always did.
	post(window, MSG_ESCAPE_TEXT);
	// The same unclosed group that was refused above. Now the search must start and come back to
	// idle without a message.
	type_text(window, "-E mutex_(try");
	post(window, MSG_START_CANCEL);
	ASSERT_TRUE(WaitIdle(window));
	EXPECT_EQ(locked(window, [&] { return window->FindView("SearchTextMessage"); }), nullptr);
}

// Checks text, look and highlights of matching and context lines. In grep's output a colon follows
// the number of a matching line and a hyphen that of a context line.
TEST_F(WindowTest, ContextRowsAreDimmedUnderTheirFileWithAGapBetweenGroups)
{
	std::string path = Write("a.txt", "one\ntwo\nneedle 3\nfour\nfive\nsix\nseven\nneedle 8\n"
	                                  "needle 9\nten\n");
	GrepWindow* window = Open(std::vector<std::string>{path});
	locked(window, [&] { window->WindowModel()->fShowContents = true; });
	post(window, context_choice(1));
	type_text(window, "needle");
	post(window, MSG_START_CANCEL);
	ASSERT_TRUE(WaitIdle(window));
	const uint8 context = B_ROW_NUMBERED | B_ROW_DIMMED;
	EXPECT_EQ(line_rows(window), (std::vector<Row>{
	                                 {"2-two ", 1, context, {}},
	                                 {"3:needle 3 ", 1, B_ROW_NUMBERED, {{2, 8}}},
	                                 {"4-four ", 1, context, {}},
	                                 {"7-seven ", 1, context | B_ROW_GAP_ABOVE, {}},
	                                 {"8:needle 8 ", 1, B_ROW_NUMBERED, {{2, 8}}},
	                                 {"9:needle 9 ", 1, B_ROW_NUMBERED, {{2, 8}}},
	                                 {"10-ten ", 1, context, {}},
	                             }));
	locked(window, [&] {
		// One file row, and the status line counts the matching lines only.
		EXPECT_EQ(results(window)->FullListCountItems(), 8);
		EXPECT_EQ(window->Status()->MatchingLines(), 3);
		EXPECT_EQ(window->Status()->MatchingFiles(), 1);
	});

	// Two lines of context join the groups: no gap is left.
	post(window, context_choice(2));
	post(window, MSG_START_CANCEL);
	ASSERT_TRUE(WaitIdle(window));
	std::vector<Row> rows = line_rows(window);
	// Two lines around 3 give 1 to 5, and two around 8 and 9 give 6 to 10. The groups touch, so
	// the ten lines of the file show with nothing left out between them.
	ASSERT_EQ(rows.size(), 10u);
	for (const Row& row : rows)
		EXPECT_EQ(row.look & B_ROW_GAP_ABOVE, 0) << row;
}

// Compares rows and highlights together, so a highlighter that disagreed with grep about what a
// word is would be noticed.
TEST_F(WindowTest, WholeWordsAndExpressionsReachGrepAndTheHighlights)
{
	std::string path = Write("a.txt", "foo foobar _foo (foo)\nfoobar\nFOO-1\n");
	GrepWindow* window = Open(std::vector<std::string>{path});
	locked(window, [&] { window->WindowModel()->fShowContents = true; });
	post(window, MSG_WHOLE_WORDS);
	type_text(window, "foo");
	post(window, MSG_START_CANCEL);
	ASSERT_TRUE(WaitIdle(window));
	EXPECT_EQ(line_rows(window),
	          (std::vector<Row>{{"1:foo foobar _foo (foo) ", 1, B_ROW_NUMBERED, {{2, 5}, {19, 22}}},
	                            {"3:FOO-1 ", 1, B_ROW_NUMBERED, {{2, 5}}}}));

	// "Whole words" stays on from above, so both options act together: "foobar" now matches as a
	// whole word through the optional group, while "_foo" is still left out.
	post(window, MSG_REGULAR_EXPRESSION);
	type_text(window, "fo+(bar)?");
	post(window, MSG_START_CANCEL);
	ASSERT_TRUE(WaitIdle(window));
	EXPECT_EQ(line_rows(window),
	          (std::vector<Row>{
	              {"1:foo foobar _foo (foo) ", 1, B_ROW_NUMBERED, {{2, 5}, {6, 12}, {19, 22}}},
	              {"2:foobar ", 1, B_ROW_NUMBERED, {{2, 8}}},
	              {"3:FOO-1 ", 1, B_ROW_NUMBERED, {{2, 5}}}}));
}
