/*
 * Drives a GrepWindow by posting the messages its menus, controls and display would send, then
 * reads back its views, its model and the stored settings. A test first prepares files or settings
 * on disk where it needs them, opens the window, posts, and looks at the result inside locked().
 * Typed text needs a sync before the next step, and a search runs in a worker, so WaitIdle comes
 * before its final rows are read. Rows come from searches over Tree() or from hand-made report
 * messages. Tests that depend on a search still running hold it on a pipe.
 */
#include "window/GrepWindow.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <sys/stat.h>

#include "model/MessageCodes.h"
#include "platform/interface/Alert.h"
#include "platform/interface/Box.h"
#include "platform/interface/Button.h"
#include "platform/interface/CheckBox.h"
#include "platform/interface/DisplayConnection.h"
#include "platform/interface/FilePanel.h"
#include "platform/interface/MenuBar.h"
#include "platform/interface/ScrollView.h"
#include "platform/interface/StringItem.h"
#include "platform/interface/StringView.h"
#include "platform/interface/TextControl.h"
#include "platform/interface/TextView.h"
#include "platform/storage/File.h"
#include "platform/storage/Path.h"
#include "platform/support/ByteOrder.h"
#include "platform/support/TypeConstants.h"
#include "search/Grepper.h"
#include "tests/support/WaitUntil.h"
#include "tests/window/WindowTestSupport.h"
#include "window/FileFilterView.h"
#include "window/GrepListView.h"
#include "window/ResultItem.h"
#include "window/StatusLine.h"

using namespace window_test;

namespace {

// The lookups by name give null when the view is absent or of another type. They read the window's
// view tree, so they are called with the window locked.
BTextControl* search_field(BWindow* window)
{
	return dynamic_cast<BTextControl*>(window->FindView("SearchText"));
}

BButton* search_button(BWindow* window)
{
	return dynamic_cast<BButton*>(window->FindView("Button"));
}

BCheckBox* show_lines_box(BWindow* window)
{
	return dynamic_cast<BCheckBox*>(window->FindView("ShowLines"));
}

// The text field inside the file filter view. The filter view around it has a frame of its own, so
// tests of layout must pick the one they mean.
BTextControl* filter_field(BWindow* window)
{
	return dynamic_cast<BTextControl*>(window->FindView("FileFilterText"));
}

GrepListView* results(BWindow* window)
{
	return dynamic_cast<GrepListView*>(window->FindView("SearchResults"));
}

// Typing goes into the text control (or the text view it is made of).
bool has_focus(BWindow* window, BTextControl* field)
{
	return window->CurrentFocus() == field || window->CurrentFocus() == field->TextView();
}

// Finds an item anywhere below the menu bar by its label. The label has to be exact, so a renamed
// item makes this lookup fail.
BMenuItem* item(BWindow* window, const char* label)
{
	return window->KeyMenuBar()->FindItem(label);
}

// Finds a menu through the item that opens it in the bar. To ask whether that menu is enabled or
// what it holds, a test needs the submenu and not the item.
BMenu* menu(BWindow* window, const char* name)
{
	BMenuItem* superitem = window->KeyMenuBar()->FindItem(name);
	return superitem != nullptr ? superitem->Submenu() : nullptr;
}

// The rows of the full list as "level|text", for comparisons.
std::vector<std::string> rows_of(BWindow* window)
{
	// Includes rows hidden under collapsed file rows. Callers tell file rows by a leading '0' and
	// take the path from the third character on: "0|/x/a.txt" gives "/x/a.txt". That relies on
	// levels of one digit.
	return locked(window, [&] {
		std::vector<std::string> rows;
		GrepListView* list = results(window);
		for (int32 i = 0; i < list->FullListCountItems(); i++) {
			auto* row = dynamic_cast<BStringItem*>(list->FullListItemAt(i));
			rows.push_back(std::to_string(row->OutlineLevel()) + "|" + row->Text());
		}
		return rows;
	});
}

// Builds the report of one file's matches: its name, its ref and one "text" per line. Tests post
// it to fill the list without running a search, with the line numbers and bytes they need.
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

// The sync comes after the lock is released, since the window cannot handle the change while the
// caller holds it. When it returns, what depends on the text, such as the Search button, is up to
// date.
void type_text(BWindow* window, const char* text)
{
	locked(window, [&] { search_field(window)->SetText(text); });
	ASSERT_TRUE(sync(window));
}

// Returns once the request is handled, not when the search ends. The same code cancels a running
// search, so calling this twice without WaitIdle between would stop the first one.
void start_search(BWindow* window, const char* text)
{
	type_text(window, text);
	post(window, MSG_START_CANCEL);
}

// Sends the click as the display reports it, naming the view by its display id. The window then
// has to find the control and act on it, so that path is tested too.
void click(BWindow* window, BView* view)
{
	BMessage message(B_DISPLAY_CLICK);
	message.AddInt32("view", int32(view->DisplayId()));
	post(window, message);
}

// Answers the preferred-size queries with fixed sizes, as a toolkit would, and drops updates.
class FixedSizeDisplay : public DisplayConnection {
public:
	// The update is owned by the parameter and freed on return, so nothing piles up while the test
	// runs.
	void Apply(std::unique_ptr<DisplayUpdate>) override {}
	status_t GetPreferredSize(const SizeQuery& query, float* width, float* height) override
	{
		// The layout test computes its expected frames from these numbers, so the two must be
		// changed together.
		switch (query.state.kind) {
		case ViewKind::MenuBar:
			*width = 300;
			*height = 19;
			return B_OK;
		// The width asked about is given back unchanged and the height alone is fixed, so a text
		// field's width stays the layout's own decision.
		case ViewKind::TextControl:
			*width = query.state.frame.Width();
			*height = 23;
			return B_OK;
		case ViewKind::Button:
			*width = 75;
			*height = 25;
			return B_OK;
		case ViewKind::CheckBox:
			*width = 90;
			*height = 18;
			return B_OK;
		case ViewKind::OutlineListView:
		case ViewKind::ListView:
			*width = 40;
			*height = 80;
			return B_OK;
		// Adds 15 each way for the scroll bars: around a 40 x 80 list this gives 55 x 95.
		case ViewKind::ScrollView:
			*width = query.targetWidth + 15;
			*height = query.targetHeight + 15;
			return B_OK;
		case ViewKind::StringView:
			*width = query.state.frame.Width();
			*height = 17;
			return B_OK;
		// Kinds without a fixed size report failure, which leaves the answer to whatever the
		// caller does without a toolkit.
		default:
			return B_ERROR;
		}
	}
	// Rectangles include their last pixel, so 0 to 1023 and 0 to 767 describe a screen of 1024 x
	// 768.
	status_t GetScreenFrame(display_id, BRect* frame) override
	{
		*frame = BRect(0, 0, 1023, 767);
		return B_OK;
	}
};

} // namespace

// Menus, controls and layout.

TEST_F(WindowTest, MenuBarHoldsEveryItemInOrderWithItsCodeAndShortcut)
{
	struct Row {
		const char* menu;
		const char* label; // nullptr: a separator
		// Is 0 for separators and for an item that opens a submenu. The label tells the two apart.
		uint32 what;
		char shortcut;
		uint32 modifiers = 0; // besides the Command key
	};
	const Row expected[] = {
	    {"File", "New Window", MSG_NEW_WINDOW, 'N'},
	    {"File", nullptr, 0, 0},
	    {"File", "Set Which Files to Search", MSG_OPEN_PANEL, 'F'},
	    {"File", "Save Results\u2026", MSG_SAVE_RESULTS, 'S', B_SHIFT_KEY},
	    {"File", "Close", B_QUIT_REQUESTED, 'W'},
	    {"File", nullptr, 0, 0},
	    {"File", "About", B_ABOUT_REQUESTED, 0},
	    {"File", nullptr, 0, 0},
	    {"File", "Quit", MSG_QUIT_NOW, 'Q'},
	    {"Actions", "Search", MSG_START_CANCEL, 'S'},
	    {"Actions", nullptr, 0, 0},
	    {"Actions", "Select All", MSG_SELECT_ALL, 'A'},
	    {"Actions", "Trim to Selection", MSG_TRIM_SELECTION, 'T'},
	    {"Actions", nullptr, 0, 0},
	    {"Actions", "Open Selection", MSG_OPEN_SELECTION, 'O'},
	    {"Actions", "Show Files in Tracker", MSG_SELECT_IN_TRACKER, 'K'},
	    {"Actions", "Copy Text to Clipboard", MSG_COPY_TEXT, 'B'},
	    {"Preferences", "Follow symbolic links", MSG_RECURSE_LINKS, 0},
	    {"Preferences", "Look in sub-directories", MSG_RECURSE_DIRS, 0},
	    {"Preferences", "Skip sub-directories starting with a dot", MSG_SKIP_DOT_DIRS, 0},
	    {"Preferences", "Case sensitive", MSG_CASE_SENSITIVE, 0},
	    {"Preferences", "Escape search text", MSG_ESCAPE_TEXT, 0},
	    {"Preferences", "Text files only", MSG_TEXT_ONLY, 0},
	    {"Preferences", "Open files in Pe", MSG_INVOKE_PE, 0},
	    {"Preferences", "Sort by Name", MSG_SORT_BY_NAME, 0},
	    {"Preferences", "Skip Ignored Files", MSG_SKIP_IGNORED, 0},
	    {"Preferences", nullptr, 0, 0},
	    {"Preferences", "Show Lines", MSG_MENU_SHOW_LINES, 'L'},
	    {"Preferences", nullptr, 0, 0},
	    {"Preferences", "Regular expression", MSG_REGULAR_EXPRESSION, 0},
	    {"Preferences", "Whole words", MSG_WHOLE_WORDS, 0},
	    // A submenu: its items are the test's of the syntax options.
	    {"Preferences", "Context Lines", 0, 0},
	    {"Encoding", "UTF8", MSG_ENCODING_UTF8, 0},
	    {"Encoding", "ShiftJIS", 11, 0},
	    {"Encoding", "EUC", 12, 0},
	    {"Encoding", "JIS", 13, 0},
	};
	GrepWindow* window = Open();
	locked(window, [&] {
		BMenuBar* bar = window->KeyMenuBar();
		ASSERT_NE(bar, nullptr);
		EXPECT_STREQ(bar->Name(), "menubar");
		EXPECT_EQ(bar->Layout(), B_ITEMS_IN_ROW);
		EXPECT_TRUE(bar->IsResizeToFit());
		const char* menus[] = {"File", "Actions", "Preferences", "History", "Encoding"};
		ASSERT_EQ(bar->CountItems(), 5);
		// Runs on across the menus instead of starting again in each. History is empty at this
		// point and so has no rows in the table.
		size_t row = 0;
		for (int32 m = 0; m < 5; m++) {
			BMenu* sub = bar->SubmenuAt(m);
			ASSERT_NE(sub, nullptr);
			EXPECT_STREQ(sub->Name(), menus[m]);
			EXPECT_EQ(sub->Layout(), B_ITEMS_IN_COLUMN);
			// Encoding, at index 4, is the one menu in the bar whose items exclude each other.
			EXPECT_EQ(sub->IsRadioMode(), m == 4) << menus[m];
			for (int32 i = 0; i < sub->CountItems(); i++, row++) {
				// Stops before reading past the table when the menus hold more items than
				// expected.
				ASSERT_LT(row, std::size(expected));
				const Row& want = expected[row];
				SCOPED_TRACE(std::string(menus[m]) + " #" + std::to_string(i));
				EXPECT_STREQ(want.menu, menus[m]);
				BMenuItem* got = sub->ItemAt(i);
				if (want.label == nullptr) {
					EXPECT_TRUE(got->IsSeparator());
					continue;
				}
				EXPECT_FALSE(got->IsSeparator());
				EXPECT_STREQ(got->Label(), want.label);
				// A labelled entry without a code opens a submenu; its own items are not walked
				// here.
				if (want.what == 0) {
					EXPECT_NE(got->Submenu(), nullptr);
					continue;
				}
				ASSERT_NE(got->Message(), nullptr);
				EXPECT_EQ(got->Message()->what, want.what);
				// The items carry a bare code: what the window does must not depend on fields in
				// the message.
				EXPECT_TRUE(got->Message()->IsEmpty());
				uint32 modifiers = 0;
				EXPECT_EQ(got->Shortcut(&modifiers), want.shortcut);
				// Command goes with a shortcut anyway, so it is masked out and the table names
				// just what comes on top, such as Shift for "Save Results".
				EXPECT_EQ(modifiers & ~uint32(B_COMMAND_KEY), want.modifiers);
			}
		}
		// The check inside the loop catches items too many; this one catches items missing at the
		// end of the table.
		EXPECT_EQ(row, std::size(expected));
	});
}

// The state of a fresh window on default settings. Other tests build on it, for example on lines
// being hidden and on the text being empty.
TEST_F(WindowTest, NewWindowStartsWithSearchDisabledUtf8MarkedAndFocusInTheField)
{
	GrepWindow* window = Open();
	locked(window, [&] {
		EXPECT_STREQ(window->Title(), "Rummixfinder");
		EXPECT_FALSE(item(window, "Search")->IsEnabled());
		EXPECT_FALSE(search_button(window)->IsEnabled());
		EXPECT_STREQ(search_button(window)->Label(), "Search");
		// The default button is what Enter presses, so Enter in the field starts a search once
		// there is text.
		EXPECT_EQ(window->DefaultButton(), search_button(window));
		EXPECT_TRUE(item(window, "UTF8")->IsMarked());
		EXPECT_EQ(menu(window, "Encoding")->FindMarked(), item(window, "UTF8"));
		EXPECT_TRUE(has_focus(window, search_field(window)));
		EXPECT_STREQ(search_field(window)->Text(), "");
		EXPECT_EQ(search_field(window)->TextView()->MaxBytes(), 1000);
		EXPECT_EQ(menu(window, "History")->CountItems(), 0);
		// Defaults of the settings: lines hidden, four options on.
		EXPECT_FALSE(item(window, "Show Lines")->IsMarked());
		EXPECT_EQ(show_lines_box(window)->Value(), B_CONTROL_OFF);
		EXPECT_TRUE(item(window, "Look in sub-directories")->IsMarked());
		EXPECT_FALSE(item(window, "Follow symbolic links")->IsMarked());
		EXPECT_TRUE(item(window, "Text files only")->IsMarked());
		ASSERT_NE(search_field(window)->ModificationMessage(), nullptr);
		EXPECT_EQ(search_field(window)->ModificationMessage()->what, uint32(MSG_SEARCH_TEXT));
		ASSERT_NE(results(window)->InvocationMessage(), nullptr);
		EXPECT_EQ(results(window)->InvocationMessage()->what, uint32(MSG_INVOKE_ITEM));
		EXPECT_EQ(results(window)->ListType(), B_MULTIPLE_SELECTION_LIST);
	});
	// Enter and Command+S do nothing while the field is empty.
	post(window, BMessage(B_DISPLAY_ENTER));
	// Sent as the display reports a key press, so the window looks up the item for Command+S
	// itself and has to respect that it is disabled.
	BMessage shortcut(B_DISPLAY_SHORTCUT);
	shortcut.AddInt32("key", 'S');
	shortcut.AddInt32("modifiers", B_COMMAND_KEY);
	post(window, shortcut);
	// Still idle after both, so neither key started a search from a disabled control.
	EXPECT_EQ(locked(window, [&] { return window->WindowModel()->fState; }), STATE_IDLE);
}

TEST_F(WindowTest, LayoutAddsTheMarginsToThePreferredSizes)
{
	// Preferred sizes: menu bar 19 high, field 23, button 75 x 25, check box 90 x 18, list
	// 40 x 80 with 15 for the scroll bars, the "Files:" field F wide (its label and room to
	// type), and the status line 17. So W = 90 + F + 75 + 32, P = 23 + 25 + 24, L = P + 95
	// (menu bar, panel and list), and the status line's strip adds S = 1 + 3 + 17 + 3 below
	// the list's last row (L + 1).
	const float P = 72, L = 167, M = 19, S = 24, H = L + 1 + S;
	// Smaller than the window can be: it opens at its smallest size.
	SaveSettings([&](Model& model) { model.fFrame = BRect(10, 10, 20, 20); });
	// Has to be in place before the window opens, because the layout asks for the sizes then. It
	// is taken away again at the end so that other tests do not get these sizes.
	set_display_connection(std::make_shared<FixedSizeDisplay>());
	GrepWindow* window = Open();
	locked(window, [&] {
		BView* filter = window->FindView("FileFilter");
		ASSERT_NE(filter, nullptr);
		// Measured from the view, since its label decides how wide it is. The other numbers follow
		// from the fixed sizes, and W from F.
		const float F = filter->Frame().Width();
		EXPECT_GE(F, 140) << "room to type a few patterns";
		const float W = 8 + 90 + 8 + F + 8 + 75 + 8;
		float minWidth, maxWidth, minHeight, maxHeight;
		window->GetSizeLimits(&minWidth, &maxWidth, &minHeight, &maxHeight);
		EXPECT_EQ(minWidth, W);
		EXPECT_EQ(maxWidth, 10000);
		EXPECT_EQ(minHeight, H);
		EXPECT_EQ(maxHeight, 10000);
		EXPECT_EQ(window->Frame(), BRect(10, 10, 10 + W, 10 + H));

		BView* panel = search_field(window)->Parent();
		ASSERT_NE(dynamic_cast<BBox*>(panel), nullptr);
		EXPECT_EQ(dynamic_cast<BBox*>(panel)->Border(), B_PLAIN_BORDER);
		// The menu bar ends at 19, so the panel runs from 20 to 92, which is its height P of 72.
		EXPECT_EQ(panel->Frame(), BRect(0, M + 1, W, M + 1 + P));
		EXPECT_EQ(search_field(window)->Frame(), BRect(8, 8, W - 8, 8 + 23));
		// The row of the button starts at 39: the field's 23 and two margins of 8. The box is 18
		// high beside a button of 25, so half the difference, 3.5, centres it.
		EXPECT_EQ(show_lines_box(window)->Frame().LeftTop(), BPoint(8, 23 + 16 + 3.5f));
		EXPECT_EQ(search_button(window)->Frame(), BRect(W - 75 - 8, 39, W - 8, 39 + 25));
		// Between the check box and the button, centred on the button's height.
		EXPECT_EQ(filter->Parent(), panel);
		// The same centring for a field of 23: (25 - 23) / 2 = 1. Margins of 8 separate it from
		// the check box and the button.
		EXPECT_EQ(filter->Frame(), BRect(8 + 90 + 8, 39 + 1, W - 75 - 16, 39 + 1 + 23));
		EXPECT_EQ(filter->ResizingMode(), uint32(B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP));

		auto* scroller = dynamic_cast<BScrollView*>(window->FindView("ScrollSearchResults"));
		ASSERT_NE(scroller, nullptr);
		EXPECT_EQ(scroller->Border(), B_NO_BORDER);
		EXPECT_TRUE(scroller->HasHorizontalScrollBar());
		EXPECT_TRUE(scroller->HasVerticalScrollBar());
		// Starts at 93, one below the panel, and reaches one past the window's right edge at W.
		EXPECT_EQ(scroller->Frame(), BRect(0, M + P + 2, W + 1, L + 1));
		EXPECT_EQ(scroller->ResizingMode(), uint32(B_FOLLOW_ALL_SIDES));
		EXPECT_EQ(search_field(window)->ResizingMode(), uint32(B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP));
		EXPECT_EQ(search_button(window)->ResizingMode(), uint32(B_FOLLOW_RIGHT));

		BView* status = window->FindView("StatusLine");
		ASSERT_NE(status, nullptr);
		// With L = 167 the line runs from 172 to 189, and the 3 below it end at H = 192.
		EXPECT_EQ(status->Frame(), BRect(8, L + 5, W - 8, L + 5 + 17));
		EXPECT_EQ(status->Frame().bottom + 3, H);
		EXPECT_EQ(status->ResizingMode(), uint32(B_FOLLOW_LEFT_RIGHT | B_FOLLOW_BOTTOM));
		// A wider window widens the field alone.
		window->ResizeBy(100, 0);
		EXPECT_EQ(filter->Frame().Width(), F + 100);
		// The button keeps its distance to the right edge, so it moves by the whole 100 while the
		// filter field takes up the same 100 in width.
		EXPECT_EQ(search_button(window)->Frame().left, W + 100 - 75 - 8);
	});
	set_display_connection(nullptr);
}

// Window frame and settings.

TEST_F(WindowTest, LoadPrefsMarksItemsFromTheSettingsFile)
{
	SaveSettings([](Model& model) {
		model.fRecurseDirs = false;
		model.fRecurseLinks = true;
		model.fSkipDotDirs = false;
		model.fCaseSensitive = true;
		model.fEscapeText = false;
		model.fTextOnly = false;
		model.fInvokePe = true;
		model.fShowContents = true;
		model.fSortByName = true;
		model.fEncoding = 13;
		model.fFrame = BRect(30, 40, 630, 540);
	});
	GrepWindow* window = Open();
	locked(window, [&] {
		struct Mark {
			const char* label;
			bool marked;
		} marks[] = {
		    {"Look in sub-directories", false},
		    {"Follow symbolic links", true},
		    {"Skip sub-directories starting with a dot", false},
		    {"Case sensitive", true},
		    {"Escape search text", false},
		    {"Text files only", false},
		    {"Open files in Pe", true},
		    {"Sort by Name", true},
		    {"Skip Ignored Files", false},
		    {"Show Lines", true},
		    {"UTF8", false},
		    {"JIS", true},
		};
		for (const Mark& mark : marks)
			EXPECT_EQ(item(window, mark.label)->IsMarked(), mark.marked) << mark.label;
		EXPECT_EQ(show_lines_box(window)->Value(), B_CONTROL_ON);
		EXPECT_EQ(window->Frame(), BRect(30, 40, 630, 540));
	});
}

// The size survives and the corner alone moves: 400 x 300 at 5000 becomes 50 to 450 across and 50
// to 350 down.
TEST_F(WindowTest, FrameWhollyOffTheScreenLandsAt50With50)
{
	SaveSettings([](Model& model) { model.fFrame = BRect(5000, 5000, 5400, 5300); });
	GrepWindow* window = Open();
	EXPECT_EQ(locked(window, [&] { return window->Frame(); }), BRect(50, 50, 450, 350));
}

// The tests that touch the file directly use this path. XDG_CONFIG_HOME must be set, since a
// string cannot be made from the null pointer getenv would otherwise return.
std::string settings_path()
{
	return std::string(getenv("XDG_CONFIG_HOME")) + "/RummixfinderSettings";
}

// The frame's stored bytes, written as a damaged or hand-edited settings file holds them.
void store_raw_frame(const BRect& frame)
{
	BFile file(settings_path().c_str(), B_WRITE_ONLY | B_CREATE_FILE);
	ASSERT_EQ(file.InitCheck(), B_OK);
	float values[4] = {frame.left, frame.top, frame.right, frame.bottom};
	// Four floats of four bytes, little-endian, in the order left, top, right, bottom. The reading
	// side of the test below decodes the same layout.
	uint8 bytes[16];
	for (int i = 0; i < 4; i++)
		write_lefloat(bytes + 4 * i, values[i]);
	// WriteAttr returns the number of bytes written, so anything but 16 means the frame was not
	// stored whole.
	ASSERT_EQ(file.WriteAttr("WindowFrame", B_RECT_TYPE, 0, bytes, sizeof(bytes)), 16);
}

// A frame counts as finite when its four numbers do. One NaN or infinity is enough to fail it.
bool is_finite(const BRect& frame)
{
	return std::isfinite(frame.left) && std::isfinite(frame.top) && std::isfinite(frame.right) &&
	       std::isfinite(frame.bottom);
}

// Feeds frames with NaN or infinity in through the settings file and through scripting, then reads
// the saved bytes. The window has to fall back to a usable frame on the first way and refuse the
// second.
TEST_F(WindowTest, AFrameThatIsNotFiniteOpensAWholeWindowAndIsNeverSavedBack)
{
	const float inf = std::numeric_limits<float>::infinity();
	// One bad left edge, one bad bottom edge, and a frame that is infinite on its four sides. The
	// first two show that good numbers beside a bad one do not rescue the frame.
	const BRect spoiled[] = {BRect(std::nanf(""), 100, 500, 400), BRect(100, 100, 500, inf),
	                         BRect(-inf, -inf, inf, inf)};
	for (const BRect& frame : spoiled) {
		SCOPED_TRACE(testing::Message() << frame.left << "," << frame.top << "," << frame.right
		                                << "," << frame.bottom);
		store_raw_frame(frame);
		GrepWindow* window = Open();
		locked(window, [&] {
			EXPECT_EQ(window->Frame(), BRect(100, 100, 500, 400));
			// The parts are checked as well as the window, since a bad number could spread from
			// the frame into the layout of the views.
			EXPECT_TRUE(is_finite(window->KeyMenuBar()->Frame()));
			EXPECT_GT(window->FindView("SearchText")->Frame().Width(), 0);
			EXPECT_GT(window->FindView("ScrollSearchResults")->Frame().Height(), 0);
		});

		// Scripting cannot make it so either.
		BMessage set(B_SET_PROPERTY);
		set.AddRect("data", frame);
		set.AddSpecifier("Frame");
		BMessage reply;
		// The two limits are in microseconds, 30 seconds each for delivering the message and for
		// the reply, so a stuck window fails the test and does not hang it.
		ASSERT_EQ(BMessenger(window).SendMessage(&set, &reply, 30000000, 30000000), B_OK);
		int32 error = B_OK;
		EXPECT_EQ(reply.FindInt32("error", &error), B_OK);
		// The refusal arrives in the reply's "error" field. SendMessage itself succeeds, because
		// the message was delivered and answered.
		EXPECT_EQ(error, B_BAD_VALUE);
		ASSERT_TRUE(sync(window));
		EXPECT_EQ(locked(window, [&] { return window->Frame(); }), BRect(100, 100, 500, 400));

		Close(window);
		// Read as raw bytes after the close, without going through the settings loader, which
		// could replace a bad frame and hide that one had been saved.
		BFile file(settings_path().c_str(), B_READ_ONLY);
		uint8 bytes[16];
		ASSERT_EQ(file.ReadAttr("WindowFrame", B_RECT_TYPE, 0, bytes, sizeof(bytes)), 16);
		BRect saved(read_lefloat(bytes), read_lefloat(bytes + 4), read_lefloat(bytes + 8),
		            read_lefloat(bytes + 12));
		EXPECT_EQ(saved, BRect(100, 100, 500, 400));
	}
}

// The second window starts from the same saved frame and moves by 20 each way, so it does not
// cover the first exactly. The size stays 400 x 300.
TEST_F(WindowTest, SecondWindowOpensTwentyPixelsRightAndDown)
{
	SaveSettings([](Model& model) { model.fFrame = BRect(100, 100, 500, 400); });
	GrepWindow* first = Open();
	EXPECT_EQ(locked(first, [&] { return first->Frame(); }), BRect(100, 100, 500, 400));
	GrepWindow* second = Open();
	EXPECT_EQ(locked(second, [&] { return second->Frame(); }), BRect(120, 120, 520, 420));
	// The frame a window ends up with is saved.
	EXPECT_EQ(StoredSettings().fFrame, BRect(120, 120, 520, 420));
}

TEST_F(WindowTest, MovingAndResizingSaveTheFrame)
{
	GrepWindow* window = Open();
	locked(window, [&] { window->MoveTo(200, 210); });
	// The move is reported back to the window as a message, so the settings are read after the
	// window has had time to handle it.
	ASSERT_TRUE(sync(window));
	EXPECT_EQ(StoredSettings().fFrame.LeftTop(), BPoint(200, 210));
	locked(window, [&] { window->ResizeTo(700, 500); });
	ASSERT_TRUE(sync(window));
	// Sizes are distances between edges here: 200 + 700 = 900 and 210 + 500 = 710. The corner from
	// the move has to survive the resize.
	EXPECT_EQ(StoredSettings().fFrame, BRect(200, 210, 900, 710));
}

// The menu is filled when menus open and emptied when they close, so it shows what other windows
// have added in the meantime.
TEST_F(WindowTest, HistoryMenuListsTheHistoryNewestFirstOnlyWhileMenusAreOpen)
{
	GrepWindow* window = Open();
	{
		// Added through a model of its own after the window has opened. The window can know these
		// entries only by reading the stored history again.
		Model model;
		model.AddToHistory("alpha");
		model.AddToHistory("beta");
		model.AddToHistory("gamma");
	}
	BMessage beginning(B_DISPLAY_MENUS_BEGINNING);
	BMessage reply;
	// Waits for the reply, so the menu is filled before it is looked at. The display needs the
	// same order, as it must not show the menu too early.
	ASSERT_EQ(BMessenger(window).SendMessage(&beginning, &reply, 30000000, 30000000), B_OK);
	locked(window, [&] {
		BMenu* history = menu(window, "History");
		ASSERT_EQ(history->CountItems(), 3);
		const char* labels[] = {"gamma", "beta", "alpha"};
		for (int32 i = 0; i < 3; i++) {
			EXPECT_STREQ(history->ItemAt(i)->Label(), labels[i]);
			const char* text = nullptr;
			EXPECT_EQ(history->ItemAt(i)->Message()->what, uint32(MSG_SELECT_HISTORY));
			// The item carries the text to search in "text"; the window takes it from there and
			// not from the label.
			EXPECT_EQ(history->ItemAt(i)->Message()->FindString("text", &text), B_OK);
			EXPECT_STREQ(text, labels[i]);
		}
	});
	post(window, B_DISPLAY_MENUS_ENDED);
	EXPECT_EQ(locked(window, [&] { return menu(window, "History")->CountItems(); }), 0);
}

TEST_F(WindowTest, EncodingMenuIsRadioAndSetsTheModel)
{
	GrepWindow* window = Open();
	struct Choice {
		const char* label;
		uint32 encoding;
	} choices[] = {{"EUC", 12}, {"ShiftJIS", 11}, {"JIS", 13}, {"UTF8", 0}};
	for (const Choice& choice : choices) {
		SCOPED_TRACE(choice.label);
		// Picks the item as the display does, by its id. This goes through the item's own marking,
		// which posting the encoding's code directly would pass by.
		BMessage message(B_DISPLAY_MENU_ITEM);
		message.AddInt32(
		    "item", int32(locked(window, [&] { return item(window, choice.label)->DisplayId(); })));
		post(window, message);
		locked(window, [&] {
			BMenu* encodings = menu(window, "Encoding");
			int32 marked = 0;
			// Counts marks over the whole menu, since checking the chosen item alone would not
			// notice an old mark left behind.
			for (int32 i = 0; i < encodings->CountItems(); i++)
				marked += encodings->ItemAt(i)->IsMarked() ? 1 : 0;
			EXPECT_EQ(marked, 1);
			EXPECT_TRUE(item(window, choice.label)->IsMarked());
			EXPECT_EQ(window->WindowModel()->fEncoding, choice.encoding);
		});
	}
}

// A number that belongs to no item is reported on standard output. The model keeps it, while the
// menu shows UTF8 as marked.
TEST_F(WindowTest, UnknownEncodingPrintsTheWoopsLineAndKeepsUtf8Marked)
{
	SaveSettings([](Model& model) { model.fEncoding = 7; });
	// Captures just the opening of the window, because the message is printed while the settings
	// are applied.
	testing::internal::CaptureStdout();
	GrepWindow* window = Open();
	std::string output = testing::internal::GetCapturedStdout();
	EXPECT_EQ(output, "Woops. Bad fModel->fEncoding value.\n");
	locked(window, [&] {
		EXPECT_TRUE(item(window, "UTF8")->IsMarked());
		EXPECT_EQ(window->WindowModel()->fEncoding, 7u);
	});
}

TEST_F(WindowTest, ChosenEncodingIsStoredWhenTheWindowCloses)
{
	GrepWindow* window = Open();
	BMessage message(B_DISPLAY_MENU_ITEM);
	// The id is read under the lock first, then the choice is posted after it is released, so the
	// window is free to handle it.
	message.AddInt32("item",
	                 int32(locked(window, [&] { return item(window, "EUC")->DisplayId(); })));
	post(window, message);
	// Choosing alone saves nothing.
	EXPECT_EQ(StoredSettings().fEncoding, 0u);
	// Closing is what writes the encoding, unlike the toggled options, which are stored with each
	// change.
	ASSERT_TRUE(close_and_wait(window));
	EXPECT_EQ(StoredSettings().fEncoding, 12u);
}

// A launch message may name a folder, files or nothing. A single folder becomes the directory to
// search and shows in the title; files stay a selection and leave the title plain.
TEST_F(WindowTest, TargetComesFromTheLaunchMessage)
{
	std::string a = Write("a.txt", "a\n");
	std::string b = Write("b.txt", "b\n");
	fs::create_directories(Tree() + "/folder");
	std::string folder = Tree() + "/folder";

	struct Case {
		const char* name;
		BMessage message;
		std::string directory; // "" for none
		int32 selected;
		std::string title;
	};
	BMessage dirOnly(B_REFS_RECEIVED);
	entry_ref folderRef = ref_for(folder);
	dirOnly.AddRef("dir_ref", &folderRef);
	BMessage oneFolder(B_REFS_RECEIVED);
	oneFolder.AddRef("refs", &folderRef);
	BMessage oneFile(B_REFS_RECEIVED);
	entry_ref aRef = ref_for(a), bRef = ref_for(b);
	oneFile.AddRef("refs", &aRef);
	// The message also names the folder the file was chosen from. The file has to win, so the
	// directory stays empty and one ref is selected.
	oneFile.AddRef("dir_ref", &folderRef);
	BMessage twoFiles(B_REFS_RECEIVED);
	twoFiles.AddRef("refs", &aRef);
	twoFiles.AddRef("refs", &bRef);
	Case cases[] = {
	    {"dir_ref alone", dirOnly, folder, 0, "Rummixfinder: " + folder},
	    {"one folder", oneFolder, folder, 0, "Rummixfinder: " + folder},
	    {"one file", oneFile, "", 1, "Rummixfinder"},
	    {"two files", twoFiles, "", 2, "Rummixfinder"},
	    {"nothing", BMessage(), "", 0, "Rummixfinder"},
	};
	for (Case& row : cases) {
		SCOPED_TRACE(row.name);
		GrepWindow* window = Open(row.message);
		locked(window, [&] {
			Model* model = window->WindowModel();
			BPath path(&model->fDirectory);
			// A directory that was not set gives a path of null, which stands for "" in the table.
			EXPECT_EQ(std::string(path.Path() != nullptr ? path.Path() : ""), row.directory);
			type_code type;
			// Starts at 0 because a message without "refs" leaves nothing to count.
			int32 count = 0;
			(void)model->fSelectedFiles.GetInfo("refs", &type, &count);
			EXPECT_EQ(count, row.selected);
			EXPECT_EQ(std::string(window->Title()), row.title);
			// The model refers to its own window, so each new window must set this and not take it
			// over from another one.
			EXPECT_EQ(model->fTarget, window);
		});
		Close(window);
	}
}

TEST_F(WindowTest, NewWindowSearchesTheSameThreeFiles)
{
	std::vector<std::string> files = {Write("one", "1"), Write("two", "2"), Write("three", "3")};
	GrepWindow* window = Open(files);
	post(window, MSG_NEW_WINDOW);
	fApp->Lock();
	ASSERT_EQ(fApp->CountWindows(), 2);
	// The order of the application's list is not relied on: whichever of the two is not the first
	// window is the new one.
	auto* second = dynamic_cast<GrepWindow*>(fApp->WindowAt(1));
	if (second == window)
		second = dynamic_cast<GrepWindow*>(fApp->WindowAt(0));
	fApp->Unlock();
	ASSERT_NE(second, nullptr);
	// Lets the new window work through its opening messages before its target is read.
	ASSERT_TRUE(sync(second));
	locked(second, [&] {
		const BMessage& selected = second->WindowModel()->fSelectedFiles;
		for (size_t i = 0; i < files.size(); i++) {
			entry_ref ref;
			// The refs must arrive in the order they were given, not just as the same set.
			ASSERT_EQ(selected.FindRef("refs", int32(i), &ref), B_OK);
			EXPECT_EQ(ref, ref_for(files[i]));
		}
		// Index 3 would be a fourth file, so exactly the three were copied.
		EXPECT_FALSE(selected.HasRef("refs", 3));
		EXPECT_STREQ(second->Title(), "Rummixfinder");
	});
}

// The other kind of target: a folder is kept as a directory and not as a list of refs, so it has
// to be handed on separately. The title shows that it arrived.
TEST_F(WindowTest, NewWindowOfAFolderWindowSearchesThatFolder)
{
	GrepWindow* window = Open(std::vector<std::string>{Tree()});
	post(window, MSG_NEW_WINDOW);
	fApp->Lock();
	auto* second = dynamic_cast<GrepWindow*>(fApp->WindowAt(1));
	if (second == window)
		second = dynamic_cast<GrepWindow*>(fApp->WindowAt(0));
	fApp->Unlock();
	ASSERT_NE(second, nullptr);
	ASSERT_TRUE(sync(second));
	EXPECT_EQ(locked(second, [&] { return std::string(second->Title()); }),
	          "Rummixfinder: " + Tree());
}

// Counts what waits in the application's queue. This works because nothing takes messages out of
// it during the test, so each request leaves the count one higher.
TEST_F(WindowTest, QuitNowAsksTheApplicationToQuit)
{
	GrepWindow* window = Open();
	int32 before = fApp->CountQueuedMessages();
	post(window, MSG_QUIT_NOW);
	EXPECT_EQ(fApp->CountQueuedMessages(), before + 1);
	// Closing a window tells the application too.
	ASSERT_TRUE(close_and_wait(window));
	EXPECT_EQ(fApp->CountQueuedMessages(), before + 2);
}

// Running a search and showing its results.

TEST_F(WindowTest, SearchShowsEachMatchingFileWithItsLinesInGrepOrder)
{
	std::string a = Write("a.txt", "hello\nworld\nhello\tagain\r\nno\n");
	std::string b = Write("sub/b.txt", "say hello\n");
	Write("c.txt", "nothing to see\n");
	GrepWindow* window = Open(std::vector<std::string>{Tree()});
	locked(window, [&] { window->WindowModel()->fShowContents = true; });
	start_search(window, "hello");
	ASSERT_TRUE(WaitIdle(window));

	std::vector<std::string> rows = rows_of(window);
	// The files may come in any order, so the rows are grouped by file before comparing. Within a
	// file the order of the lines still counts.
	std::map<std::string, std::vector<std::string>> byFile;
	std::string current;
	for (const std::string& row : rows) {
		if (row[0] == '0') {
			current = row.substr(2);
			EXPECT_EQ(byFile.count(current), 0u) << "file listed twice: " << current;
			// Makes an entry even when no line follows, so a file row without lines would show up
			// as a difference.
			byFile[current];
		} else {
			ASSERT_FALSE(current.empty()) << "line row before any file row";
			byFile[current].push_back(row);
		}
	}
	std::map<std::string, std::vector<std::string>> expected = {
	    {a, {"1|1:hello ", "1|3:hello again  "}},
	    {b, {"1|1:say hello "}},
	};
	EXPECT_EQ(byFile, expected);
	locked(window, [&] {
		GrepListView* list = results(window);
		for (int32 i = 0; i < list->FullListCountItems(); i++) {
			BListItem* row = list->FullListItemAt(i);
			if (row->OutlineLevel() != 0)
				continue;
			auto* file = dynamic_cast<ResultItem*>(row);
			ASSERT_NE(file, nullptr);
			// The ref is what opening a row uses and the text is what the user sees; both must
			// mean the same file.
			EXPECT_EQ(BPath(&file->ref).Path(), std::string(file->Text()));
			EXPECT_TRUE(file->IsExpanded());
		}
		// Controls are back, with the search text selected.
		EXPECT_STREQ(search_field(window)->Text(), "hello");
		int32 start, finish;
		// The whole of "hello" is selected, 0 to 5, so typing replaces it with the next search.
		search_field(window)->TextView()->GetSelection(&start, &finish);
		EXPECT_EQ(start, 0);
		EXPECT_EQ(finish, 5);
		EXPECT_STREQ(search_button(window)->Label(), "Search");
		EXPECT_TRUE(search_button(window)->IsEnabled());
		EXPECT_TRUE(item(window, "Search")->IsEnabled());
		EXPECT_TRUE(menu(window, "Preferences")->IsEnabled());
		EXPECT_TRUE(has_focus(window, search_field(window)));
		// The message is taken off the field during a search. If it were not put back, the Search
		// button would no longer follow the text.
		ASSERT_NE(search_field(window)->ModificationMessage(), nullptr);
	});
	// The text was recorded in the history.
	Model model;
	// The caller owns the list and its strings, and gives them back through FreeHistory.
	BList* history = model.LoadHistory();
	ASSERT_EQ(history->CountItems(), 1);
	EXPECT_STREQ(static_cast<BString*>(history->ItemAt(0))->String(), "hello");
	model.FreeHistory(history);
}

// Reports are posted by hand here, to control their order and bytes. Lines keep the order of the
// report, and two reports on one file make two file rows.
TEST_F(WindowTest, ReportsBecomeRowsWithControlBytesAsBlanks)
{
	std::string path = Write("x.txt", "x");
	GrepWindow* window = Open();
	post(window, report_result(path, {"3:c\n", "7:b\n", "9:a\n"}));
	// The two bytes of the accented letter stay, being part of a UTF-8 character, while 0x01, 0x7f
	// and the line feed each turn into a blank.
	post(window, report_result(path, {"12:\tx\r\n", "1:caf\xc3\xa9\x01\x7f\n"}));
	BMessage error(MSG_REPORT_ERROR);
	error.AddString("error", "/tmp/q: There was a problem running grep.");
	post(window, error);
	post(window, BMessage(MSG_REPORT_RESULT)); // no "ref": ignored
	post(window, BMessage(MSG_REPORT_ERROR));  // no "error": ignored
	std::vector<std::string> expected = {
	    "0|" + path,
	    "1|3:c ",
	    "1|7:b ",
	    "1|9:a ",
	    "0|" + path,
	    "1|12: x  ",
	    "1|1:caf\xc3\xa9   ",
	    "0|/tmp/q: There was a problem running grep.",
	};
	EXPECT_EQ(rows_of(window), expected);
	locked(window, [&] {
		// Lines hidden by default: only the file rows and the error row are shown.
		EXPECT_EQ(results(window)->CountItems(), 3);
		// The error row, last of the eight, is no ResultItem: it has no file to open. Code that
		// casts rows has to allow for the null.
		EXPECT_EQ(dynamic_cast<ResultItem*>(results(window)->FullListItemAt(7)), nullptr);
	});
}

// Looks at the controls while a search runs, then checks that the typed text comes back in place
// of the file names.
TEST_F(WindowTest, DuringASearchTheFieldShowsFileNamesAndControlsAreDisabled)
{
	GrepWindow* window = Open(std::vector<std::string>{Tree()});
	locked(window, [&] { search_field(window)->SetText("needle"); });
	// Enough files to make it likely that the search still runs when the window is looked at. The
	// test does not depend on it.
	for (int i = 0; i < 300; i++)
		Write("many/f" + std::to_string(i) + ".txt", "needle\n");
	post(window, MSG_START_CANCEL);
	locked(window, [&] {
		if (window->WindowModel()->fState != STATE_SEARCH)
			return; // finished already: nothing to look at
		EXPECT_STREQ(search_button(window)->Label(), "Cancel");
		EXPECT_FALSE(search_field(window)->IsEnabled());
		EXPECT_FALSE(filter_field(window)->IsEnabled());
		EXPECT_FALSE(item(window, "Search")->IsEnabled());
		for (const char* name : {"File", "Actions", "Preferences", "History", "Encoding"})
			EXPECT_FALSE(menu(window, name)->IsEnabled()) << name;
		// Without a message on the field, the file names written into it during the search do not
		// count as typed text.
		EXPECT_EQ(search_field(window)->ModificationMessage(), nullptr);
		// The disabled field cannot keep the focus, so it moves to the button, where a key press
		// can cancel.
		EXPECT_EQ(window->CurrentFocus(), search_button(window));
	});
	BMessage fileName(MSG_REPORT_FILE_NAME);
	fileName.AddString("filename", "/some/file");
	post(window, fileName);
	ASSERT_TRUE(WaitIdle(window));
	// The last file name must not stay in the field, or the next search would look for it.
	EXPECT_EQ(locked(window, [&] { return std::string(search_field(window)->Text()); }), "needle");
	EXPECT_TRUE(locked(window, [&] { return filter_field(window)->IsEnabled(); }));
}

// Runs from a working filter through a malformed one to a mended one in one window, so that it
// also shows what each step leaves behind.
TEST_F(WindowTest, TheFilesFieldPicksTheFilesAndAMalformedPatternStartsNothing)
{
	std::string a = Write("a.txt", "needle\n");
	Write("b.cpp", "needle\n");
	Write("skip-me.txt", "needle\n");
	std::string c = Write("sub/c.txt", "needle\n");
	GrepWindow* window = Open(std::vector<std::string>{Tree()});
	auto set_filter = [&](const char* text) {
		locked(window, [&] { filter_field(window)->SetText(text); });
		ASSERT_TRUE(sync(window));
	};
	// File rows alone, sorted, because the order in which the folder is walked is not part of what
	// is tested.
	auto file_rows = [&] {
		std::vector<std::string> rows;
		for (const std::string& row : rows_of(window)) {
			if (row[0] == '0')
				rows.push_back(row);
		}
		std::sort(rows.begin(), rows.end());
		return rows;
	};
	EXPECT_STREQ(locked(window, [&] { return filter_field(window)->PlaceholderText(); }),
	             "all files");

	// The first pattern lets in the names ending in .txt and the second takes out those starting
	// with "skip". That drops b.cpp and skip-me.txt and leaves a.txt and sub/c.txt.
	set_filter("*.txt !skip*");
	start_search(window, "needle");
	ASSERT_TRUE(WaitIdle(window));
	EXPECT_EQ(file_rows(), (std::vector<std::string>{"0|" + a, "0|" + c}));

	// An unclosed bracket: the message shows as it is typed, under the field, across the
	// panel; a search does not start and the results shown stay.
	set_filter("*.txt *.[ch");
	// Names the pattern at fault alone, not the whole text, so the good "*.txt" before it is not
	// blamed.
	const char* expected = "\"*.[ch\" has a \"[\" without its \"]\"";
	locked(window, [&] {
		EXPECT_STREQ(window->FileFilter()->Message(), expected);
		BView* message = window->FindView("FileFilterMessage");
		ASSERT_NE(message, nullptr);
		EXPECT_EQ(message->Parent(), window->FileFilter()->Parent());
		EXPECT_STREQ(dynamic_cast<BTextView*>(message)->Text(),
		             (std::string("Files: ") + expected).c_str());
		EXPECT_GT(message->Frame().top, window->FileFilter()->Frame().bottom) << "under the field";
		// The panel's width less 8 on either side. The message may use the whole panel, not just
		// the narrow filter field.
		EXPECT_EQ(message->Frame().Width(), message->Parent()->Bounds().Width() - 16);
		// The list moved down to make room.
		EXPECT_GT(results(window)->Parent()->Frame().top, message->Parent()->Frame().bottom);
	});
	post(window, MSG_START_CANCEL);
	locked(window, [&] {
		EXPECT_EQ(window->WindowModel()->fState, int32(STATE_IDLE));
		// No worker means the patterns were checked before a search was set up, which is why the
		// earlier rows could stay.
		EXPECT_EQ(window->Worker(), nullptr);
		EXPECT_STREQ(window->FileFilter()->Message(), expected);
		EXPECT_STREQ(filter_field(window)->Text(), "*.txt *.[ch");
		EXPECT_STREQ(search_button(window)->Label(), "Search");
	});
	EXPECT_EQ(file_rows(), (std::vector<std::string>{"0|" + a, "0|" + c}))
	    << "the malformed pattern emptied the results";

	// Mending the text takes the message away and gives the list its room back; the search
	// then runs.
	const float listTop = locked(window, [&] { return results(window)->Parent()->Frame().top; });
	set_filter("*.txt *.[ch]");
	locked(window, [&] {
		EXPECT_STREQ(window->FileFilter()->Message(), "");
		EXPECT_EQ(window->FindView("FileFilterMessage"), nullptr);
		EXPECT_NEAR(filter_field(window)->Frame().Width(), window->FileFilter()->Bounds().Width(),
		            0.01);
		EXPECT_LT(results(window)->Parent()->Frame().top, listTop);
	});
	start_search(window, "needle");
	ASSERT_TRUE(WaitIdle(window));
	// The three .txt files, skip-me.txt among them now that nothing excludes it. "*.[ch]" asks for
	// one letter after the dot, so b.cpp stays out.
	EXPECT_EQ(file_rows().size(), 3u);

	// Kept with the settings, and back in the next window.
	ASSERT_TRUE(close_and_wait(window));
	EXPECT_STREQ(StoredSettings().fFileFilter.String(), "*.txt *.[ch]");
	GrepWindow* next = Open();
	EXPECT_EQ(locked(next, [&] { return std::string(filter_field(next)->Text()); }),
	          "*.txt *.[ch]");
}

// A cancel must keep what was found, and a second request during the cancel must neither start a
// new search nor disturb the first.
TEST_F(WindowTest, CancelKeepsTheRowsAndASecondPressDuringCancelChangesNothing)
{
	// After the folder, grep waits on a pipe that nobody writes to: the search cannot end
	// before the cancel, however fast the folder goes.
	for (int i = 0; i < 3000; i++)
		Write("f" + std::to_string(i) + ".txt", "needle\n");
	HeldPipe pipe;
	GrepWindow* window = OpenHeldOnAPipe(&pipe);
	start_search(window, "needle");
	// Wait for some rows to arrive.
	int32 rowsAtCancel = 0;
	// Polls with a short lock each time, so the window can go on adding rows between two looks.
	wait_until([&] {
		rowsAtCancel = locked(window, [&] { return results(window)->FullListCountItems(); });
		return rowsAtCancel > 0;
	});
	ASSERT_GT(rowsAtCancel, 0);
	// Both presses are queued together: the second is handled while the state is "cancel".
	window->Lock();
	// Read again under the same lock as the posts. Rows may have come in since the poll, and the
	// final count is compared with this number.
	rowsAtCancel = results(window)->FullListCountItems();
	EXPECT_EQ(window->WindowModel()->fState, STATE_SEARCH);
	(void)window->PostMessage(MSG_START_CANCEL);
	(void)window->PostMessage(MSG_START_CANCEL);
	// Until here the window could not handle either request, so both are in its queue before the
	// first is looked at.
	window->Unlock();
	ASSERT_TRUE(WaitIdle(window));
	locked(window, [&] {
		int32 rows = results(window)->FullListCountItems();
		EXPECT_GE(rows, rowsAtCancel);
		// A full search gives a file row and a line row for each of the 3000 files, 6000 in all.
		// Fewer show that it stopped early.
		EXPECT_LT(rows, 3000 * 2) << "the cancel did not stop the search";
		EXPECT_STREQ(search_button(window)->Label(), "Search");
		EXPECT_STREQ(search_field(window)->Text(), "needle");
	});
}

// Asking for a search with no text clears the old rows and stops there: no worker, no disabled
// controls.
TEST_F(WindowTest, EmptyFieldOnlyEmptiesTheList)
{
	std::string path = Write("x.txt", "x");
	GrepWindow* window = Open(std::vector<std::string>{Tree()});
	post(window, report_result(path, {"1:x\n"}));
	// Makes sure there is something to clear, since an empty list afterwards would otherwise prove
	// nothing.
	ASSERT_EQ(rows_of(window).size(), 2u);
	post(window, MSG_START_CANCEL);
	EXPECT_TRUE(rows_of(window).empty());
	locked(window, [&] {
		EXPECT_EQ(window->WindowModel()->fState, STATE_IDLE);
		EXPECT_EQ(window->Worker(), nullptr);
		EXPECT_TRUE(search_field(window)->IsEnabled());
		EXPECT_TRUE(menu(window, "File")->IsEnabled());
		EXPECT_STREQ(search_button(window)->Label(), "Search");
	});
}

// Finding nothing must bring the controls back in the same way as a search with results, with the
// four characters selected for the next try.
TEST_F(WindowTest, SearchWithoutMatchLeavesTheListEmptyAndRestoresTheField)
{
	Write("a.txt", "nothing here\n");
	GrepWindow* window = Open(std::vector<std::string>{Tree()});
	start_search(window, "zzzz");
	ASSERT_TRUE(WaitIdle(window));
	EXPECT_TRUE(rows_of(window).empty());
	locked(window, [&] {
		EXPECT_STREQ(search_field(window)->Text(), "zzzz");
		int32 start, finish;
		search_field(window)->TextView()->GetSelection(&start, &finish);
		EXPECT_EQ(start, 0);
		EXPECT_EQ(finish, 4);
		EXPECT_STREQ(search_button(window)->Label(), "Search");
	});
}

// The model, the menu item and the check box show one setting. It is changed once from the box and
// once from the menu, and the other two have to follow.
TEST_F(WindowTest, ShowLinesFromCheckBoxAndMenuKeepsAllThreeInStep)
{
	std::string path = Write("x.txt", "x");
	GrepWindow* window = Open();
	post(window, report_result(path, {"1:a\n", "2:b\n"}));
	post(window, report_result(path, {"3:c\n"}));

	auto expect_state = [&](bool shown) {
		locked(window, [&] {
			EXPECT_EQ(window->WindowModel()->fShowContents, shown);
			EXPECT_EQ(item(window, "Show Lines")->IsMarked(), shown);
			EXPECT_EQ(show_lines_box(window)->Value(), shown ? B_CONTROL_ON : B_CONTROL_OFF);
			// Two file rows and three line rows make five when lines are shown and two when they
			// are hidden.
			EXPECT_EQ(results(window)->CountItems(), shown ? 5 : 2);
		});
		EXPECT_EQ(StoredSettings().fShowContents, shown);
	};
	expect_state(false);
	click(window, locked(window, [&] { return static_cast<BView*>(show_lines_box(window)); }));
	expect_state(true);
	// New file rows follow the setting at once.
	post(window, report_result(path, {"4:d\n"}));
	// The new report adds a file row and a line, 5 + 2 = 7, so its file row came in already
	// expanded.
	EXPECT_EQ(locked(window, [&] { return results(window)->CountItems(); }), 7);
	post(window, MSG_MENU_SHOW_LINES);
	locked(window, [&] {
		EXPECT_FALSE(window->WindowModel()->fShowContents);
		EXPECT_EQ(show_lines_box(window)->Value(), B_CONTROL_OFF);
		EXPECT_FALSE(item(window, "Show Lines")->IsMarked());
		// The three file rows, one from each report.
		EXPECT_EQ(results(window)->CountItems(), 3);
	});
}

// Options, history, targets and the About box.

TEST_F(WindowTest, TogglingAnOptionTwiceRestoresMarkAndStoredValue)
{
	struct Option {
		uint32 what;
		const char* label;
		bool Model::*flag;
	} options[] = {
	    {MSG_RECURSE_LINKS, "Follow symbolic links", &Model::fRecurseLinks},
	    {MSG_RECURSE_DIRS, "Look in sub-directories", &Model::fRecurseDirs},
	    {MSG_SKIP_DOT_DIRS, "Skip sub-directories starting with a dot", &Model::fSkipDotDirs},
	    {MSG_CASE_SENSITIVE, "Case sensitive", &Model::fCaseSensitive},
	    {MSG_ESCAPE_TEXT, "Escape search text", &Model::fEscapeText},
	    {MSG_TEXT_ONLY, "Text files only", &Model::fTextOnly},
	    {MSG_INVOKE_PE, "Open files in Pe", &Model::fInvokePe},
	    {MSG_SORT_BY_NAME, "Sort by Name", &Model::fSortByName},
	    {MSG_SKIP_IGNORED, "Skip Ignored Files", &Model::fSkipIgnored},
	};
	GrepWindow* window = Open();
	for (const Option& option : options) {
		SCOPED_TRACE(option.label);
		// Starts from whatever the default is, so the test does not need to know it, and the
		// second request puts the option back before the next row.
		bool initial = locked(window, [&] { return window->WindowModel()->*option.flag; });
		for (bool expected : {!initial, initial}) {
			post(window, option.what);
			locked(window, [&] {
				EXPECT_EQ(window->WindowModel()->*option.flag, expected);
				EXPECT_EQ(item(window, option.label)->IsMarked(), expected);
			});
			EXPECT_EQ(StoredSettings().*option.flag, expected);
		}
	}
}

TEST_F(WindowTest, SearchItemAndButtonFollowTheText)
{
	GrepWindow* window = Open();
	// Goes from empty to filled and back twice, so both changes are seen, and a control that is
	// enabled once and left so is noticed.
	for (const char* text : {"a", "", "abc", ""}) {
		SCOPED_TRACE(text);
		type_text(window, text);
		bool enabled = text[0] != '\0';
		locked(window, [&] {
			EXPECT_EQ(search_button(window)->IsEnabled(), enabled);
			EXPECT_EQ(item(window, "Search")->IsEnabled(), enabled);
		});
	}
}

// The text of a history choice replaces what was typed, and the Search button follows as if the
// user had typed it.
TEST_F(WindowTest, HistoryItemFillsTheField)
{
	GrepWindow* window = Open();
	type_text(window, "old");
	BMessage choice(MSG_SELECT_HISTORY);
	choice.AddString("text", "from history");
	post(window, choice);
	ASSERT_TRUE(sync(window));
	post(window, BMessage(MSG_SELECT_HISTORY)); // no text: nothing changes
	locked(window, [&] {
		EXPECT_STREQ(search_field(window)->Text(), "from history");
		EXPECT_TRUE(search_button(window)->IsEnabled());
	});
}

// The cases share one window, so each drop also has to remove the target of the one before. The
// empty drop comes last, after three refs, and must leave none.
TEST_F(WindowTest, DropsSetTheTargetClearTheListAndRenameTheWindow)
{
	std::string a = Write("a.txt", "a");
	std::string b = Write("b.txt", "b");
	fs::create_directories(Tree() + "/folder");
	std::string folder = Tree() + "/folder";
	struct Case {
		const char* name;
		std::vector<std::string> refs;
		std::string directory;
		int32 selected;
	} cases[] = {
	    {"one folder", {folder}, folder, 0},
	    {"one file", {a}, "", 1},
	    {"several", {a, folder, b}, "", 3},
	    {"nothing", {}, "", 0},
	};
	GrepWindow* window = Open();
	for (const Case& row : cases) {
		SCOPED_TRACE(row.name);
		// Fills the list first, so that finding it empty after the drop means the drop cleared it.
		post(window, report_result(a, {"1:a\n"}));
		BMessage drop(B_SIMPLE_DATA);
		for (const std::string& path : row.refs) {
			entry_ref ref = ref_for(path);
			drop.AddRef("refs", &ref);
		}
		post(window, drop);
		locked(window, [&] {
			Model* model = window->WindowModel();
			BPath path(&model->fDirectory);
			EXPECT_EQ(std::string(path.Path() != nullptr ? path.Path() : ""), row.directory);
			type_code type;
			int32 count = 0;
			(void)model->fSelectedFiles.GetInfo("refs", &type, &count);
			EXPECT_EQ(count, row.selected);
			EXPECT_EQ(results(window)->FullListCountItems(), 0);
			EXPECT_EQ(std::string(window->Title()),
			          row.directory.empty() ? "Rummixfinder" : "Rummixfinder: " + row.directory);
		});
	}
}

// A drop during a search would change the target under the running worker, so the window has to
// leave it alone. The target and the title are compared with those before.
TEST_F(WindowTest, DropDuringASearchIsIgnored)
{
	// After the folder, grep waits on a pipe until the test lets it go: the search still runs
	// when the drop comes, however fast the machine.
	Write("a.txt", "needle\n");
	std::string other = Write("other.txt", "x");
	HeldPipe pipe;
	GrepWindow* window = OpenHeldOnAPipe(&pipe);
	const std::string title = locked(window, [&] { return std::string(window->Title()); });
	start_search(window, "needle");
	ASSERT_TRUE(pipe.WaitReached()) << "the search never reached the pipe";
	BMessage drop(B_SIMPLE_DATA);
	entry_ref ref = ref_for(other);
	drop.AddRef("refs", &ref);
	// Holding the lock keeps both messages in the queue in this order. The drop is handled first,
	// before the cancel could end the search.
	window->Lock();
	EXPECT_EQ(window->WindowModel()->fState, STATE_SEARCH);
	(void)window->PostMessage(&drop);
	(void)window->PostMessage(MSG_START_CANCEL);
	window->Unlock();
	ASSERT_TRUE(WaitIdle(window));
	locked(window, [&] {
		// The search's own target, both refs and nothing else, and the title it had.
		EXPECT_EQ(window->WindowModel()->fDirectory, entry_ref());
		const BMessage& selected = window->WindowModel()->fSelectedFiles;
		entry_ref found;
		EXPECT_EQ(selected.FindRef("refs", 0, &found), B_OK);
		EXPECT_EQ(found, ref_for(Tree()));
		EXPECT_EQ(selected.FindRef("refs", 1, &found), B_OK);
		EXPECT_EQ(found, ref_for(pipe.Path()));
		EXPECT_NE(selected.FindRef("refs", 2, &found), B_OK);
		EXPECT_EQ(std::string(window->Title()), title);
	});
}

// A second request shows the panel that is there already, and closing the panel stores the folder
// it last showed.
TEST_F(WindowTest, FilePanelOpensOnceAndRemembersItsFolder)
{
	fs::create_directories(Tree() + "/start");
	SaveSettings([&](Model& model) { model.fFilePanelPath = (Tree() + "/start").c_str(); });
	GrepWindow* window = Open();
	// Taken before the panel opens. The checks below compare with this number, so they do not
	// depend on what else the application has open.
	int32 windowsBefore = locked(fApp, [&] { return fApp->CountWindows(); });
	post(window, MSG_OPEN_PANEL);
	BFilePanel* panel = locked(window, [&] { return window->FilePanel(); });
	ASSERT_NE(panel, nullptr);
	post(window, MSG_OPEN_PANEL);
	EXPECT_EQ(locked(window, [&] { return window->FilePanel(); }), panel);
	// The panel's window comes up in a thread of its own: give it a bounded moment.
	wait_until(
	    [&] { return locked(fApp, [&] { return fApp->CountWindows(); }) >= windowsBefore + 1; });
	// The wait ends with the first new window; this makes sure there is exactly one after two
	// requests.
	EXPECT_EQ(locked(fApp, [&] { return fApp->CountWindows(); }), windowsBefore + 1);

	// The panel closes: its folder becomes the next start folder.
	entry_ref elsewhere = ref_for(Tree());
	locked(window, [&] { panel->SetPanelDirectory(&elsewhere); });
	post(window, B_CANCEL);
	locked(window, [&] {
		// The window lets go of its panel on cancel, so the next request has to make a new one.
		EXPECT_EQ(window->FilePanel(), nullptr);
		EXPECT_EQ(std::string(window->WindowModel()->fFilePanelPath.String()), Tree());
	});
	// A cancel without a panel changes nothing.
	post(window, B_CANCEL);
	EXPECT_EQ(locked(window, [&] { return std::string(window->WindowModel()->fFilePanelPath); }),
	          Tree());
}

// A remembered folder that has gone opens the panel in the home folder, and the dead path is
// not written back by the window's saves.
TEST_F(WindowTest, FilePanelOpensInTheHomeFolderWhenItsFolderIsGone)
{
	const std::string home = (fRoot / "home").string();
	const std::string file = Write("plain file", "x");
	const struct {
		const char* name;
		std::string stored;
		// Removes the folder after the window has read its settings, so a check made at loading
		// time alone would not be enough.
		bool removeWhileOpen;
	} cases[] = {
	    {"a folder that no longer exists", Tree() + "/missing/x", false},
	    {"a file", file, false},
	    {"the empty path", "", false},
	    {"a folder removed while the window is open", Tree() + "/going", true},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		if (c.removeWhileOpen)
			fs::create_directories(c.stored);
		SaveSettings([&](Model& model) { model.fFilePanelPath = c.stored.c_str(); });
		GrepWindow* window = Open();
		// Comes between opening the window and opening the panel: the window has seen a good path
		// that is now gone.
		if (c.removeWhileOpen)
			fs::remove(c.stored);

		post(window, MSG_OPEN_PANEL);
		BFilePanel* panel = locked(window, [&] { return window->FilePanel(); });
		ASSERT_NE(panel, nullptr);
		entry_ref shown;
		locked(window, [&] { panel->GetPanelDirectory(&shown); });
		// Each case ends in the home folder: a path that is missing, empty or names a file is no
		// folder to show.
		EXPECT_EQ(shown, ref_for(home));
		post(window, B_CANCEL);
		// Closing saves the settings, so the stored path is looked at after it and not before.
		ASSERT_TRUE(close_and_wait(window));
		EXPECT_EQ(StoredSettings().fFilePanelPath.Std(), home) << "the dead path is not saved";
	}
}

// The panel answers with a code of its own but with "refs" as in a drop, and the choice becomes
// the target in the same way.
TEST_F(WindowTest, PanelChoiceSetsTheTarget)
{
	std::string a = Write("a.txt", "a");
	GrepWindow* window = Open();
	BMessage chosen(MSG_REFS_RECEIVED);
	entry_ref ref = ref_for(a);
	chosen.AddRef("refs", &ref);
	post(window, chosen);
	locked(window, [&] {
		entry_ref got;
		EXPECT_EQ(window->WindowModel()->fSelectedFiles.FindRef("refs", &got), B_OK);
		EXPECT_EQ(got, ref);
	});
}

// The bold part is a fixed 16 bytes whatever the version. "Rummixfinder 5.1" is exactly that long.
// With no version the 16 bytes reach past the line feed into the next line.
TEST_F(WindowTest, AboutTextStartsWithTheVersionAndItsFirstSixteenBytesAreBold)
{
	struct Case {
		const char* version;
		const char* start;
	} cases[] = {
	    {"5.1", "Rummixfinder 5.1\nGet a grip on grep.\n\n"},
	    {"", "Rummixfinder \nGet a grip on grep.\n\n"},
	};
	for (const Case& row : cases) {
		SCOPED_TRACE(row.version);
		// Built without being shown, so its text and fonts can be looked at directly. The path
		// names no existing file, and the alert must still come out whole.
		BAlert* alert = GrepWindow::CreateAboutAlert(row.version, "/nonexistent/rummixfinder");
		BTextView* text = alert->TextView();
		EXPECT_EQ(std::string(text->Text()).rfind(row.start, 0), 0u) << text->Text();
		EXPECT_NE(std::string(text->Text()).find("Contributed to by: "), std::string::npos);
		EXPECT_STREQ(alert->Title(), "Rummixfinder");
		EXPECT_EQ(alert->CountButtons(), 1);
		EXPECT_STREQ(alert->ButtonAt(0)->Label(), "Okay");
		EXPECT_EQ(alert->AlertType(), B_INFO_ALERT);
		EXPECT_TRUE(text->IsStylable());
		BFont base, first, last, after;
		text->GetFont(&base);
		text->GetFontAndColor(0, &first);
		// Offset 15 is the last bold byte and 16 the first plain one, so this pair pins the end of
		// the bold run.
		text->GetFontAndColor(15, &last);
		text->GetFontAndColor(16, &after);
		EXPECT_FLOAT_EQ(first.Size(), base.Size() * 1.5f);
		EXPECT_TRUE(first.Face() & B_BOLD_FACE);
		EXPECT_EQ(last, first);
		EXPECT_FLOAT_EQ(after.Size(), base.Size());
		EXPECT_FALSE(after.Face() & B_BOLD_FACE);
		// Quit needs the alert's lock and destroys the alert, so neither the alert nor its text
		// view may be used afterwards.
		alert->Lock();
		alert->Quit();
	}
}

TEST_F(WindowTest, AboutBoxReadsTheVersionFromTheExecutable)
{
	GrepWindow* window = Open();
	int32 before = fApp->CountWindows();
	post(window, B_ABOUT_REQUESTED);
	fApp->Lock();
	ASSERT_EQ(fApp->CountWindows(), before + 1);
	BAlert* alert = nullptr;
	// Goes through the application's windows, because the window that opened the alert does not
	// hand it out.
	for (int32 i = 0; i < fApp->CountWindows() && alert == nullptr; i++)
		alert = dynamic_cast<BAlert*>(fApp->WindowAt(i));
	fApp->Unlock();
	ASSERT_NE(alert, nullptr);
	// This test program carries the identity of the project's version.
	std::string text = locked(alert, [&] { return std::string(alert->TextView()->Text()); });
	// Built from the project's version numbers, so the test needs no change with a new release.
	// The line feed at the end makes sure nothing follows the second number.
	const std::string expected = "Rummixfinder " + std::to_string(RUMMIXFINDER_VERSION_MAJOR) +
	                             "." + std::to_string(RUMMIXFINDER_VERSION_MIDDLE) + "\n";
	EXPECT_EQ(text.rfind(expected, 0), 0u) << text;
}

// The worker reports to its window, so it has to be gone before the window is. The test keeps it
// busy and watches its thread after the close.
TEST_F(WindowTest, ClosingDuringASearchStopsTheWorkerFirst)
{
	// After the folder, grep waits on a pipe that nobody writes to: the worker still runs when
	// the window closes, however fast the machine.
	Write("a.txt", "needle\n");
	HeldPipe pipe;
	GrepWindow* window = OpenHeldOnAPipe(&pipe);
	start_search(window, "needle");
	ASSERT_TRUE(pipe.WaitReached()) << "the search never reached the pipe";
	// The thread's id is kept as a number, since the worker object goes away with the window and
	// cannot be asked later. It is -1 when there is none.
	thread_id worker = locked(
	    window, [&] { return window->Worker() != nullptr ? window->Worker()->Thread() : -1; });
	ASSERT_GT(worker, 0);
	ASSERT_TRUE(close_and_wait(window));
	fApp->Lock();
	EXPECT_EQ(fApp->CountWindows(), 0);
	fApp->Unlock();
	// The window leaves the application's list before its destructor has stopped the worker:
	// give that a bounded moment.
	thread_info info;
	wait_until([&] { return get_thread_info(worker, &info) != B_OK; });
	EXPECT_NE(get_thread_info(worker, &info), B_OK) << "the worker outlived its window";
}

// Why a search found nothing: nothing chosen, or the "Files:" patterns.

namespace {

// The status line as a string of its own, copied under the lock, so it stays valid when the window
// changes the line.
std::string status_text(BWindow* window)
{
	return locked(window, [&] {
		return std::string(dynamic_cast<BStringView*>(window->FindView("StatusLine"))->Text());
	});
}

// The hint the list draws while it has no rows. It is "" once there is a target, which is how the
// tests see that the hint is gone.
std::string empty_text(BWindow* window)
{
	return locked(window, [&] { return std::string(results(window)->EmptyText()); });
}

} // namespace

// The same message must stand both before and after a search without a target. Choosing a folder
// then clears the hint and the status line together.
TEST_F(WindowTest, WithNothingChosenTheListAndTheStatusLineSayHowToChoose)
{
	GrepWindow* window = Open();
	EXPECT_EQ(status_text(window), "No files or folders are chosen to search");
	EXPECT_NE(empty_text(window).find("Drop files or folders here"), std::string::npos);
	EXPECT_NE(empty_text(window).find("\"Set Which Files to Search\""), std::string::npos);

	// A search all the same ends saying so, not "0 files searched".
	start_search(window, "needle");
	ASSERT_TRUE(WaitIdle(window));
	EXPECT_EQ(status_text(window), "No files or folders are chosen to search");

	// A dropped folder takes the hint away.
	Write("a.txt", "needle\n");
	BMessage drop(B_SIMPLE_DATA);
	entry_ref tree = ref_for(Tree());
	drop.AddRef("refs", &tree);
	post(window, drop);
	EXPECT_EQ(empty_text(window), "");
	EXPECT_EQ(status_text(window), "");
	start_search(window, "needle");
	ASSERT_TRUE(WaitIdle(window));
	// Compares the start alone: rfind from position 0 can match there and nowhere else. What
	// follows the last comma is left open.
	EXPECT_EQ(status_text(window).rfind("1 file searched, 1 matching, 1 line, ", 0), 0u)
	    << status_text(window);

	// A window opened on a target shows no hint.
	GrepWindow* other = Open(std::vector<std::string>{Tree()});
	EXPECT_EQ(empty_text(other), "");
	EXPECT_EQ(status_text(other), "");
}

// Tells a filter that let no file through from a search that simply found nothing. The first names
// the patterns and the number of files they left out.
TEST_F(WindowTest, ASearchWhosePatternsLeaveOutEveryFileSaysSo)
{
	for (const char* name : {"a.txt", "b.txt", "sub/c.cpp"})
		Write(name, "needle\n");
	// The one window serves the four searches, so the status line of each must replace the one
	// before it.
	GrepWindow* window = Open(std::vector<std::string>{Tree()});
	struct Row {
		const char* filter;
		const char* text;
		std::string expected; // the start of the status line
	};
	const Row rows[] = {
	    {"*.h", "needle", "0 of 3 files match Files: *.h"},
	    {"*.txt", "needle", "2 files searched, 2 matching, 2 lines, "},
	    // Files searched without a match are no filter's doing.
	    {"*.txt", "absent", "2 files searched, 0 matching, 0 lines, "},
	    {"!*.txt !*.cpp", "needle", "0 of 3 files match Files: !*.txt !*.cpp"},
	};
	for (const Row& row : rows) {
		SCOPED_TRACE(row.filter);
		locked(window, [&] { filter_field(window)->SetText(row.filter); });
		ASSERT_TRUE(sync(window));
		start_search(window, row.text);
		ASSERT_TRUE(WaitIdle(window));
		// A whole match for the filter rows would also pass; the open end is needed for the rows
		// that end in a comma.
		EXPECT_EQ(status_text(window).rfind(row.expected, 0), 0u) << status_text(window);
	}
}

// At the smallest width a long message needs several lines. The panel has to grow with it, and the
// filter field must not pay for it.
TEST_F(WindowTest, TheFilesMessageWrapsWholeAtTheSmallestWidth)
{
	GrepWindow* window = Open();
	locked(window, [&] {
		float minWidth, maxWidth, minHeight, maxHeight;
		window->GetSizeLimits(&minWidth, &maxWidth, &minHeight, &maxHeight);
		// Resized before the text is set, so the message is laid out for the narrow width from the
		// start.
		window->ResizeTo(minWidth, minHeight);
		filter_field(window)->SetText("*.cpp some/where/deep/inside/a/rather/long/path/*.h");
	});
	ASSERT_TRUE(sync(window));
	locked(window, [&] {
		auto* message = dynamic_cast<BTextView*>(window->FindView("FileFilterMessage"));
		ASSERT_NE(message, nullptr);
		BView* panel = message->Parent();
		EXPECT_EQ(message->Frame().Width(), panel->Bounds().Width() - 16);
		float width = 0, height = 0;
		// The height the wrapped text needs, compared with the height it was given. A smaller
		// frame would hide the last lines.
		message->GetPreferredSize(&width, &height);
		EXPECT_GE(message->Frame().Height(), height) << "the message is cut";
		EXPECT_GE(panel->Bounds().bottom, message->Frame().bottom) << "the panel cuts it";
		// The field keeps its row, its width and its height.
		EXPECT_GE(filter_field(window)->Frame().Width(), 140);
		// The field still fills its filter view from top to bottom, and the next check rules out
		// that both have shrunk together.
		EXPECT_NEAR(filter_field(window)->Frame().Height(), window->FileFilter()->Bounds().Height(),
		            0.01);
		EXPECT_GT(filter_field(window)->Frame().Height(), 10);
		EXPECT_LT(window->FileFilter()->Frame().bottom, message->Frame().top);
	});
}

// The labels stay as they are and the tool tips explain them. The test looks for key words and not
// whole sentences, so the wording can change freely.
TEST_F(WindowTest, ItemsNamedAfterTheFirstPlatformSayWhatTheyDoHere)
{
	struct Row {
		const char* label;
		std::vector<const char*> words;
	};
	const Row rows[] = {
	    {"Show Files in Tracker", {"file manager"}},
	    {"Open files in Pe", {"text editor", "at the matching line"}},
	    {"Escape search text", {"grep", "shell"}},
	    {"UTF8", {"UTF-8"}},
	    {"ShiftJIS", {"Shift-JIS", "Japanese"}},
	    {"EUC", {"EUC-JP", "Japanese"}},
	    {"JIS", {"ISO-2022-JP", "Japanese"}},
	};
	GrepWindow* window = Open();
	locked(window, [&] {
		for (const Row& row : rows) {
			SCOPED_TRACE(row.label);
			BMenuItem* found = item(window, row.label);
			ASSERT_NE(found, nullptr) << "the label changed";
			// Each item in the table must have a tool tip, as a string cannot be made from a null
			// pointer.
			const std::string says = found->ToolTip();
			for (const char* word : row.words)
				EXPECT_NE(says.find(word), std::string::npos) << says;
		}
	});
}

// The field holds a single line, so a history text is cut at its line feed. The search then looks
// for "zzzq", finds its file and leaves the other out.
TEST_F(WindowTest, AHistoryTextWithALineFeedIsSearchedUpToIt)
{
	std::string hit = Write("hit.txt", "zzzq\n");
	Write("other.txt", "nothing here\n");
	{
		// Goes in through the history as well as the message, and in a block, so this model is
		// gone before the window opens.
		Model model;
		model.AddToHistory("zzzq\n");
	}
	GrepWindow* window = Open(std::vector<std::string>{Tree()});
	BMessage chosen(MSG_SELECT_HISTORY);
	chosen.AddString("text", "zzzq\n");
	post(window, chosen);
	ASSERT_TRUE(sync(window));
	EXPECT_EQ(locked(window, [&] { return std::string(search_field(window)->Text()); }), "zzzq");
	post(window, MSG_START_CANCEL);
	ASSERT_TRUE(WaitIdle(window));
	std::vector<std::string> files;
	for (const std::string& row : rows_of(window)) {
		if (row[0] == '0')
			files.push_back(row.substr(2));
	}
	EXPECT_EQ(files, std::vector<std::string>{hit});
}

// Follows the marker beside the field and the note in the status line while escaping goes off, on
// and off again. The marker follows the setting at once, the note tells how the finished search
// ran.
TEST_F(WindowTest, WithEscapingOffTheFieldShowsTheShellMarkerAndTheEndSaysTheTextRanRaw)
{
	Write("a.txt", "needle\n");
	SaveSettings([](Model& model) { model.fEscapeText = false; });
	GrepWindow* window = Open(std::vector<std::string>{Tree()});
	auto status_text = [&] {
		return locked(window, [&] {
			return std::string(static_cast<BStringView*>(window->FindView("StatusLine"))->Text());
		});
	};
	// Checks the marker together with the field, because they share one row: showing the marker
	// has to shorten the field, and hiding it has to give the room back.
	auto expect_marker = [&](bool shown) {
		locked(window, [&] {
			BView* marker = window->FindView("RawTextMarker");
			const BRect field = search_field(window)->Frame();
			const float panelWidth = search_field(window)->Parent()->Bounds().Width();
			if (!shown) {
				EXPECT_EQ(marker, nullptr);
				// Without a marker the field reaches the panel's margin of 8.
				EXPECT_EQ(field.right, panelWidth - 8);
				return;
			}
			ASSERT_NE(marker, nullptr);
			EXPECT_NE(std::string(marker->ToolTip()).find("through the shell"), std::string::npos);
			EXPECT_EQ(marker->Frame().right, panelWidth - 8);
			// The marker now stands at that margin, and another 8 separate it from the field.
			EXPECT_EQ(field.right, marker->Frame().left - 8);
		});
	};
	// Escaping was off in the settings, so the marker has to be there from the start, without a
	// change of the option.
	expect_marker(true);
	start_search(window, "needle");
	ASSERT_TRUE(WaitIdle(window));
	EXPECT_NE(status_text().find(StatusLine::kRanRaw), std::string::npos) << status_text();

	post(window, MSG_ESCAPE_TEXT);
	ASSERT_TRUE(sync(window));
	expect_marker(false);
	post(window, MSG_START_CANCEL);
	ASSERT_TRUE(WaitIdle(window));
	// The note must not be carried over from the search before, whose text is the same.
	EXPECT_EQ(status_text().find(StatusLine::kRanRaw), std::string::npos) << status_text();

	post(window, MSG_ESCAPE_TEXT);
	ASSERT_TRUE(sync(window));
	expect_marker(true);
	// The marker keeps its place at the end of the row when the window grows.
	locked(window, [&] { window->ResizeBy(120, 0); });
	ASSERT_TRUE(sync(window));
	expect_marker(true);
}
