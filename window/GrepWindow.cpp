/*
 * Runs the search window: it builds the menus and views, keeps their marks in step with the
 * settings in a Model, and shows what a search worker finds. Controls and worker both send
 * messages, which MessageReceived hands to the On... methods, so the rows change on the window's
 * own thread. The Model's state goes from idle to search, perhaps to cancel, and back to idle when
 * the worker's final message is handled. Until then the worker holds the Model's address, and
 * handlers that would change its search options or targets leave them alone.
 */
#include "window/GrepWindow.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "actions/ResultOpener.h"
#include "actions/ResultSaver.h"
#include "actions/ResultSnapshot.h"
#include "model/MessageCodes.h"
#include "model/Model.h"
#include "platform/app/Application.h"
#include "platform/app/Messenger.h"
#include "platform/app/Roster.h"
#include "platform/interface/Alert.h"
#include "platform/interface/Box.h"
#include "platform/interface/Button.h"
#include "platform/interface/CheckBox.h"
#include "platform/interface/FilePanel.h"
#include "platform/interface/MenuBar.h"
#include "platform/interface/Screen.h"
#include "platform/interface/ScrollView.h"
#include "platform/interface/StringView.h"
#include "platform/interface/TextControl.h"
#include "platform/interface/TextView.h"
#include "platform/storage/AppFileInfo.h"
#include "platform/storage/Entry.h"
#include "platform/storage/File.h"
#include "platform/storage/Path.h"
#include "search/GrepCommand.h"
#include "search/Grepper.h"
#include "window/Credits.h"
#include "window/FileFilterView.h"
#include "window/GrepListView.h"
#include "window/MatchHighlighter.h"
#include "window/OmittedLinesItem.h"
#include "window/ResultItem.h"
#include "window/ResultLineItem.h"
#include "window/ResultLines.h"
#include "window/StatusLine.h"

namespace {

// The platform's text-conversion codes, which the Encoding items carry as their messages.
constexpr uint32 kShiftJISConversion = 11;
constexpr uint32 kEUCConversion = 12;
constexpr uint32 kJISConversion = 13;

// The space between the controls and around them; the layout methods below must agree on it, since
// each works out positions afresh.
constexpr float kMargin = 8;
// Above and below the status line's text.
constexpr float kStatusMargin = 3;
// A limit in bytes, not characters: text with multi-byte UTF-8 characters reaches it sooner.
constexpr int32 kMaxSearchBytes = 1000;
// The About box's first line is "Rummixfinder 5.1": that many bytes are set in bold.
constexpr int32 kAboutBoldBytes = 16;
constexpr rgb_color kMessageColor = {176, 0, 32, 255};

// What the empty list and the status line say while nothing is chosen to search.
// Beside the search field while "Escape search text" is off.
constexpr const char* kRawTextMarker = "Given to the shell";
constexpr const char* kRawTextToolTip =
    "\"Escape search text\" is off: the search text goes to grep through the shell as it is "
    "typed, once for each file, in grep's own syntax with shell quoting. $(...), `...`, ; and | "
    "in it run as commands. Turn the option on in Preferences to search for the text just as "
    "it is typed.";
constexpr const char* kNoTargetHint =
    "Nothing is chosen to search.\n\nDrop files or folders here, or choose "
    "\"Set Which Files to Search\" in the File menu (Ctrl+F).";
// A complaint beside the search field: the room before it, and what its estimated width is
// short of some desktop fonts.
constexpr float kMessageGap = 6;
// A factor on the estimated width of the text: an estimate of 100 gives 120.
constexpr float kMessageSlack = 1.2f;

// Makes an item that owns a fresh message with the given code. A shortcut of 0 means that the item
// has none.
BMenuItem* new_item(const char* label, uint32 what, char shortcut = 0)
{
	return new BMenuItem(label, new BMessage(what), shortcut);
}

// Grep output may hold tabs, carriage returns and other control bytes; a list row shows each
// as a blank. Bytes from 0x80 up belong to UTF-8 characters and stay.
std::string printable_line(const char* text)
{
	// text must not be null. The copy ends at the first zero byte, which is why the range below
	// starts at 0x01.
	std::string line(text);
	for (char& c : line) {
		// The unsigned value matters: with a signed char, bytes from 0x80 up would be negative.
		// One byte is replaced by one byte, so the line keeps its length and byte offsets into it
		// still hold.
		unsigned char byte = static_cast<unsigned char>(c);
		if ((byte >= 0x01 && byte <= 0x1f) || byte == 0x7f)
			c = ' ';
	}
	return line;
}

} // namespace

// message may be null; otherwise it stays the caller's, is copied into the Model, and may be
// emptied on the way. The steps depend on their order: the title needs the Model, the layout needs
// the created views, LoadPrefs sets marks on items and views, and tiling must follow the saved
// position that LoadPrefs applies. Show comes last, when there is nothing left to build.
GrepWindow::GrepWindow(BMessage* message)
    : BWindow(BRect(0, 0, 1, 1), nullptr, B_DOCUMENT_WINDOW, 0, B_CURRENT_WORKSPACE),
      fSearch(nullptr), fSearchResults(nullptr), fMenuBar(nullptr), fFileMenu(nullptr),
      fNewWindowItem(nullptr), fOpenPanelItem(nullptr), fSaveResultsItem(nullptr),
      fCloseItem(nullptr), fAboutItem(nullptr), fQuitItem(nullptr), fActionMenu(nullptr),
      fSelectAllItem(nullptr), fSearchItem(nullptr), fTrimSelectionItem(nullptr),
      fCopyTextItem(nullptr), fSelectInTrackerItem(nullptr), fOpenSelectionItem(nullptr),
      fPreferencesMenu(nullptr), fRecurseLinksItem(nullptr), fRecurseDirsItem(nullptr),
      fSkipDotDirsItem(nullptr), fCaseSensitiveItem(nullptr), fEscapeTextItem(nullptr),
      fTextOnlyItem(nullptr), fInvokePeItem(nullptr), fSortByNameItem(nullptr),
      fSkipIgnoredItem(nullptr), fShowLinesItem(nullptr), fRegularExpressionItem(nullptr),
      fWholeWordsItem(nullptr), fContextLinesMenu(nullptr), fHistoryMenu(nullptr),
      fEncodingMenu(nullptr), fUTF8Item(nullptr), fShiftJISItem(nullptr), fEUCItem(nullptr),
      fJISItem(nullptr), fShowLinesCheckbox(nullptr), fButton(nullptr), fFileFilter(nullptr),
      fPanel(nullptr), fScroller(nullptr), fPatternMessage(nullptr), fPanelHeight(0),
      fRawTextMarker(nullptr), fStatusView(nullptr), fSearchMessage(nullptr), fSaveFileType(0),
      fSaveCopyNext(0), fSaveCopyFormat(0)
{
	// Stands in for a null message, so the code below can read and copy one in both cases.
	BMessage empty;
	if (message == nullptr)
		message = &empty;

	entry_ref directory;
	InitRefsReceived(&directory, message);

	fModel = std::make_unique<Model>();
	fModel->fDirectory = directory;
	fModel->fSelectedFiles = *message;
	fModel->fTarget = this;
	fOpener = std::make_unique<ResultOpener>(BMessenger(this));

	SetWindowTitle();
	CreateMenus();
	CreateViews();
	LayoutViews();
	LoadPrefs();
	ShowTargetHint();
	TileIfMultipleWindows();
	Show();
}

// Runs before the base class deletes the attached views. A message view or marker that is detached
// at this moment belongs to no parent and is deleted here; one that is attached goes with the view
// tree, and deleting it here as well would free it twice.
GrepWindow::~GrepWindow()
{
	if (fSearchMessage != nullptr && fSearchMessage->Parent() == nullptr)
		delete fSearchMessage;
	fStatusLine.reset();
	// A save that still runs stops, and leaves any old file as it was.
	fSaver.reset();
	fSaveCopy.reset();
	fSavePanel.reset();
	// A running worker posts to this window: it must have ended first. A cancelled worker
	// has ended already; its MSG_SEARCH_FINISHED can no longer be handled, so it goes here.
	if (fGrepper != nullptr) {
		// In STATE_CANCEL the worker was told to stop already, by OnStartCancel.
		if (fModel->fState == STATE_SEARCH)
			fGrepper->Cancel();
		fGrepper.reset();
	}
	fFilePanel.reset();
	// Goes after the worker, which was constructed with a pointer to this Model.
	fModel.reset();
	if (fPatternMessage != nullptr && fPatternMessage->Parent() == nullptr)
		delete fPatternMessage;
	if (fRawTextMarker != nullptr && fRawTextMarker->Parent() == nullptr)
		delete fRawTextMarker;
}

// Sorts a message into a folder or a selection. A "dir_ref" without "refs", or a single ref to a
// folder, sets *directory and empties the message. One file or several refs leave the message as
// it is and *directory unset. A folder and a file dropped together are therefore a selection of
// two refs, not a folder to search.
void GrepWindow::InitRefsReceived(entry_ref* directory, BMessage* message)
{
	type_code type;
	int32 count = 0;
	if (message->GetInfo("refs", &type, &count) != B_OK)
		count = 0;

	entry_ref ref;
	if (count == 0 && message->FindRef("dir_ref", 0, &ref) == B_OK) {
		*directory = ref;
		message->MakeEmpty();
		return;
	}
	if (count == 1 && message->FindRef("refs", 0, &ref) == B_OK) {
		// Follows a symbolic link, so a link to a folder counts as a folder. The ref that is kept
		// is still the link's own.
		BEntry entry(&ref, true);
		if (entry.IsDirectory()) {
			*directory = ref;
			// Emptied so that the folder is not also kept as a selected file when the caller
			// copies the message into the Model.
			message->MakeEmpty();
		}
	}
}

// Names the folder when one is set and its path can be had. A selection of files has no folder in
// the Model, so the title is then the plain program name.
void GrepWindow::SetWindowTitle()
{
	BString title;
	BEntry entry(&fModel->fDirectory, true);
	BPath path;
	if (entry.InitCheck() == B_OK && entry.GetPath(&path) == B_OK && path.Path() != nullptr &&
	    path.Path()[0] != '\0') {
		title << "Rummixfinder: " << path.Path();
	}
	if (title.IsEmpty())
		title = "Rummixfinder";
	SetTitle(title.String());
}

// Creates the items first and puts them in their menus afterwards; the members keep pointers to
// items that the menus own. The marks set here are defaults, which LoadPrefs replaces with the
// stored settings.
void GrepWindow::CreateMenus()
{
	fMenuBar = new BMenuBar(BRect(0, 0, 1, 1), "menubar", B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP,
	                        B_ITEMS_IN_ROW, true);

	fFileMenu = new BMenu("File", B_ITEMS_IN_COLUMN);
	fActionMenu = new BMenu("Actions", B_ITEMS_IN_COLUMN);
	fPreferencesMenu = new BMenu("Preferences", B_ITEMS_IN_COLUMN);
	fHistoryMenu = new BMenu("History", B_ITEMS_IN_COLUMN);
	fEncodingMenu = new BMenu("Encoding", B_ITEMS_IN_COLUMN);

	fNewWindowItem = new_item("New Window", MSG_NEW_WINDOW, 'N');
	fOpenPanelItem = new_item("Set Which Files to Search", MSG_OPEN_PANEL, 'F');
	// Shift sets this shortcut apart from Search, which has the plain S.
	fSaveResultsItem =
	    new BMenuItem("Save Results\u2026", new BMessage(MSG_SAVE_RESULTS), 'S', B_SHIFT_KEY);
	fCloseItem = new_item("Close", B_QUIT_REQUESTED, 'W');
	fAboutItem = new_item("About", B_ABOUT_REQUESTED);
	fQuitItem = new_item("Quit", MSG_QUIT_NOW, 'Q');
	fSearchItem = new_item("Search", MSG_START_CANCEL, 'S');
	fSelectAllItem = new_item("Select All", MSG_SELECT_ALL, 'A');
	fTrimSelectionItem = new_item("Trim to Selection", MSG_TRIM_SELECTION, 'T');
	fOpenSelectionItem = new_item("Open Selection", MSG_OPEN_SELECTION, 'O');
	fSelectInTrackerItem = new_item("Show Files in Tracker", MSG_SELECT_IN_TRACKER, 'K');
	fCopyTextItem = new_item("Copy Text to Clipboard", MSG_COPY_TEXT, 'B');
	fRecurseLinksItem = new_item("Follow symbolic links", MSG_RECURSE_LINKS);
	fRecurseDirsItem = new_item("Look in sub-directories", MSG_RECURSE_DIRS);
	fSkipDotDirsItem = new_item("Skip sub-directories starting with a dot", MSG_SKIP_DOT_DIRS);
	fCaseSensitiveItem = new_item("Case sensitive", MSG_CASE_SENSITIVE);
	fEscapeTextItem = new_item("Escape search text", MSG_ESCAPE_TEXT);
	fTextOnlyItem = new_item("Text files only", MSG_TEXT_ONLY);
	fInvokePeItem = new_item("Open files in Pe", MSG_INVOKE_PE);
	fSortByNameItem = new_item("Sort by Name", MSG_SORT_BY_NAME);
	fSkipIgnoredItem = new_item("Skip Ignored Files", MSG_SKIP_IGNORED);
	fShowLinesItem = new_item("Show Lines", MSG_MENU_SHOW_LINES, 'L');
	// Starts marked, like the check box of the same name. The two must begin equal, because the
	// handlers flip each rather than copy one to the other.
	fShowLinesItem->SetMarked(true);
	fRegularExpressionItem = new_item("Regular expression", MSG_REGULAR_EXPRESSION);
	fWholeWordsItem = new_item("Whole words", MSG_WHOLE_WORDS);
	fContextLinesMenu = new BMenu("Context Lines", B_ITEMS_IN_COLUMN);
	// The items stand in the order of their line counts, so the item at index 2 means two lines.
	// MarkContextItem relies on this when it uses the setting as an index.
	for (int32 lines = 0; lines <= kMaxContextLines; lines++) {
		BMessage* choice = new BMessage(MSG_CONTEXT_LINES);
		choice->AddInt32("lines", lines);
		// The string made by to_string lives until the end of the whole expression, long enough
		// for the item's constructor to read its label.
		fContextLinesMenu->AddItem(
		    new BMenuItem(lines == 0 ? "None" : std::to_string(lines).c_str(), choice));
	}
	fContextLinesMenu->SetRadioMode(true);
	fContextLinesMenu->ItemAt(0)->SetMarked(true);
	fUTF8Item = new_item("UTF8", MSG_ENCODING_UTF8);
	// The conversion code is itself the message code, so OnEncoding can store message->what as it
	// arrives.
	fShiftJISItem = new_item("ShiftJIS", kShiftJISConversion);
	fEUCItem = new_item("EUC", kEUCConversion);
	fJISItem = new_item("JIS", kJISConversion);
	// The labels name the programs of the system the program was first made for; these say
	// what they stand for here.
	fSelectInTrackerItem->SetToolTip("Opens the folder of each selected file in your file "
	                                 "manager, with the file selected there.");
	fInvokePeItem->SetToolTip("Opens results in your text editor at the matching line. When "
	                          "off, a file opens in the application your desktop prefers for "
	                          "it.");
	fEscapeTextItem->SetToolTip("Searches for the text just as it is typed. When off, the text "
	                            "goes to grep through the shell in grep's own syntax: options, "
	                            "regular expressions and shell quoting.");
	fUTF8Item->SetToolTip("Reads the files as UTF-8 (Unicode).");
	fShiftJISItem->SetToolTip("Reads the files as Shift-JIS, Japanese as Windows writes it "
	                          "(code page 932).");
	fEUCItem->SetToolTip("Reads the files as EUC-JP, Japanese as Unix systems write it.");
	fJISItem->SetToolTip("Reads the files as JIS (ISO-2022-JP), Japanese as e-mail carries it.");

	fFileMenu->AddItem(fNewWindowItem);
	fFileMenu->AddSeparatorItem();
	fFileMenu->AddItem(fOpenPanelItem);
	fFileMenu->AddItem(fSaveResultsItem);
	fFileMenu->AddItem(fCloseItem);
	fFileMenu->AddSeparatorItem();
	fFileMenu->AddItem(fAboutItem);
	fFileMenu->AddSeparatorItem();
	fFileMenu->AddItem(fQuitItem);

	fActionMenu->AddItem(fSearchItem);
	fActionMenu->AddSeparatorItem();
	fActionMenu->AddItem(fSelectAllItem);
	fActionMenu->AddItem(fTrimSelectionItem);
	fActionMenu->AddSeparatorItem();
	fActionMenu->AddItem(fOpenSelectionItem);
	fActionMenu->AddItem(fSelectInTrackerItem);
	fActionMenu->AddItem(fCopyTextItem);

	fPreferencesMenu->AddItem(fRecurseLinksItem);
	fPreferencesMenu->AddItem(fRecurseDirsItem);
	fPreferencesMenu->AddItem(fSkipDotDirsItem);
	fPreferencesMenu->AddItem(fCaseSensitiveItem);
	fPreferencesMenu->AddItem(fEscapeTextItem);
	fPreferencesMenu->AddItem(fTextOnlyItem);
	fPreferencesMenu->AddItem(fInvokePeItem);
	fPreferencesMenu->AddItem(fSortByNameItem);
	fPreferencesMenu->AddItem(fSkipIgnoredItem);
	fPreferencesMenu->AddSeparatorItem();
	fPreferencesMenu->AddItem(fShowLinesItem);
	fPreferencesMenu->AddSeparatorItem();
	fPreferencesMenu->AddItem(fRegularExpressionItem);
	fPreferencesMenu->AddItem(fWholeWordsItem);
	fPreferencesMenu->AddItem(fContextLinesMenu);

	fEncodingMenu->AddItem(fUTF8Item);
	fEncodingMenu->AddItem(fShiftJISItem);
	fEncodingMenu->AddItem(fEUCItem);
	fEncodingMenu->AddItem(fJISItem);

	// In radio mode marking one item takes the mark from the others, so MarkEncodingItem needs to
	// mark just the right one.
	fEncodingMenu->SetRadioMode(true);
	fEncodingMenu->ItemAt(0)->SetMarked(true);

	fMenuBar->AddItem(fFileMenu);
	fMenuBar->AddItem(fActionMenu);
	fMenuBar->AddItem(fPreferencesMenu);
	fMenuBar->AddItem(fHistoryMenu);
	fMenuBar->AddItem(fEncodingMenu);
	AddChild(fMenuBar);
	SetKeyMenuBar(fMenuBar);

	// Nothing can be searched for or saved yet. OnSearchText enables the first once there is text,
	// and UpdateSaveResultsItem looks after the second.
	fSearchItem->SetEnabled(false);
	fSaveResultsItem->SetEnabled(false);
}

// Creates the views with provisional frames and lets them take their preferred sizes, from which
// LayoutViews computes the window. The two message views and the marker get no parent here; they
// join the panel when they have something to say.
void GrepWindow::CreateViews()
{
	fSearch = new BTextControl(BRect(0, 0, 0, 1), "SearchText", nullptr, nullptr, nullptr,
	                           B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP,
	                           B_FULL_UPDATE_ON_RESIZE | B_WILL_DRAW | B_NAVIGABLE);
	fSearch->TextView()->SetMaxBytes(kMaxSearchBytes);
	fSearch->ResizeToPreferred();
	fSearch->SetModificationMessage(new BMessage(MSG_SEARCH_TEXT));
	fSearch->SetPlaceholderText("Text to search for");
	fSearch->SetAccessibleName("Search text");
	fSearch->SetAccessibleDescription(
	    "The text to look for in the files. Enter starts the search.");

	fSearchMessage = new BTextView(BRect(0, 0, 1, 1), "SearchTextMessage", BRect(0, 0, 1, 1),
	                               B_FOLLOW_RIGHT | B_FOLLOW_TOP, B_WILL_DRAW);
	fSearchMessage->MakeEditable(false);
	// Needed for the message colour, which ShowSearchMessage applies to a range of the text.
	fSearchMessage->SetStylable(true);

	fButton = new BButton(BRect(0, 1, 80, 1), "Button", "Search", new BMessage(MSG_START_CANCEL),
	                      B_FOLLOW_RIGHT, B_WILL_DRAW | B_NAVIGABLE);
	fButton->MakeDefault(true);
	fButton->ResizeToPreferred();
	// The search field starts empty; OnSearchText enables the button with the first character.
	fButton->SetEnabled(false);

	fShowLinesCheckbox = new BCheckBox(BRect(0, 0, 1, 1), "ShowLines", "Show Lines",
	                                   new BMessage(MSG_CHECKBOX_SHOW_LINES), B_FOLLOW_LEFT,
	                                   B_WILL_DRAW | B_NAVIGABLE);
	fShowLinesCheckbox->SetValue(B_CONTROL_ON);
	fShowLinesCheckbox->ResizeToPreferred();

	fFileFilter = new FileFilterView(BRect(0, 0, 1, 1), B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP,
	                                 new BMessage(MSG_FILE_FILTER));
	fFileFilter->ResizeToPreferred();
	fPatternMessage = new BTextView(BRect(0, 0, 1, 1), "FileFilterMessage", BRect(0, 0, 1, 1),
	                                B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP, B_WILL_DRAW);
	fPatternMessage->MakeEditable(false);
	fPatternMessage->SetStylable(true);
	fPatternMessage->SetAccessibleName("Files: problem");

	fRawTextMarker = new BStringView(BRect(0, 0, 0, 0), "RawTextMarker", kRawTextMarker,
	                                 B_FOLLOW_RIGHT | B_FOLLOW_TOP);
	fRawTextMarker->ResizeToPreferred();
	fRawTextMarker->SetToolTip(kRawTextToolTip);
	fRawTextMarker->SetAccessibleName("Search text given to the shell");
	fRawTextMarker->SetAccessibleDescription(kRawTextToolTip);

	fSearchResults = new GrepListView();
	fSearchResults->SetInvocationMessage(new BMessage(MSG_INVOKE_ITEM));
	fSearchResults->ResizeToPreferred();
	fSearchResults->SetAccessibleName("Search results");
	fSearchResults->SetAccessibleDescription(
	    "The files that contain the search text, each with its matching lines beneath it.");

	fStatusView =
	    new BStringView(BRect(0, 0, 0, 0), "StatusLine", "", B_FOLLOW_LEFT_RIGHT | B_FOLLOW_BOTTOM);
	fStatusView->ResizeToPreferred();
	fStatusView->SetAccessibleName("Search status");
	fStatusView->SetAccessibleDescription("How far the search has come and what it found.");
	// From here on the status text is written through this object, while the view itself joins the
	// window in LayoutViews.
	fStatusLine = std::make_unique<StatusLine>(fStatusView);
}

// Measures the views, derives the window size from them, then adds and places them. With a menu
// bar 20 high, a panel of 70 and a scroller of 200, listHeight is 270: the list starts at 92, is
// 179 high and ends at 271, and the status text starts at 275.
void GrepWindow::LayoutViews()
{
	float menubarWidth;
	float menubarHeight = 20;
	fMenuBar->GetPreferredSize(&menubarWidth, &menubarHeight);

	BBox* panel = fPanel = new BBox(
	    BRect(0, menubarHeight + 1, 2, menubarHeight + 2), "", B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP,
	    B_WILL_DRAW | B_FRAME_EVENTS | B_NAVIGABLE_JUMP, B_PLAIN_BORDER);

	BScrollView* scroller = fScroller =
	    new BScrollView("ScrollSearchResults", fSearchResults, B_FOLLOW_ALL_SIDES,
	                    B_FULL_UPDATE_ON_RESIZE, true, true, B_NO_BORDER);
	scroller->ResizeToPreferred();

	float checkboxWidth = fShowLinesCheckbox->Frame().Width();
	float checkboxHeight = fShowLinesCheckbox->Frame().Height();
	float buttonWidth = fButton->Frame().Width();
	float buttonHeight = fButton->Frame().Height();
	float searchHeight = fSearch->Frame().Height();
	float scrollHeight = scroller->Frame().Height();
	float filterWidth = fFileFilter->Frame().Width();
	float filterHeight = fFileFilter->Frame().Height();
	float statusHeight = fStatusView->Frame().Height();

	// The second row: the check box, the "Files:" field taking the width that is free, the
	// button.
	float width = kMargin + checkboxWidth + kMargin + filterWidth + kMargin + buttonWidth + kMargin;
	// Two rows with a margin above, between and below. The button is taken as the height of the
	// second row, and the check box and file field are centred against it.
	float panelHeight = kMargin + searchHeight + kMargin + buttonHeight + kMargin;
	float listHeight = panelHeight + scrollHeight;
	// The status line sits below the list (whose frame ends one pixel lower than the list's
	// part of the window), its text between two small margins.
	float height = listHeight + 2 + kStatusMargin + statusHeight + kStatusMargin;

	// The window gets its size before the panel, list and status line are added. Resizing it
	// afterwards would make their follow modes stretch them a second time.
	ResizeTo(width, height);

	AddChild(panel);
	panel->ResizeTo(width, panelHeight);
	// Remembers the height of the two rows alone; LayoutPanel adds a message's height to it and
	// comes back to it when the message goes.
	fPanelHeight = panelHeight;
	panel->AddChild(fSearch);
	panel->AddChild(fShowLinesCheckbox);
	panel->AddChild(fFileFilter);
	panel->AddChild(fButton);

	// The field was created with no width: it spans the panel less a margin on each side.
	fSearch->MoveTo(kMargin, kMargin);
	fSearch->ResizeTo(width - 2 * kMargin, searchHeight);
	fSearch->MakeFocus(true);

	// Half the difference in height centres the box on the button: a box of 20 beside a button of
	// 30 sits 5 lower.
	fShowLinesCheckbox->MoveTo(kMargin,
	                           searchHeight + 2 * kMargin + (buttonHeight - checkboxHeight) * 0.5f);
	fButton->MoveTo(width - buttonWidth - kMargin, searchHeight + 2 * kMargin);
	fFileFilter->MoveTo(kMargin + checkboxWidth + kMargin,
	                    searchHeight + 2 * kMargin + (buttonHeight - filterHeight) * 0.5f);

	AddChild(scroller);
	scroller->MoveTo(0, menubarHeight + panelHeight + 2);
	scroller->ResizeTo(width + 1, listHeight - panelHeight - menubarHeight - 1);

	AddChild(fStatusView);
	fStatusView->MoveTo(kMargin, listHeight + 2 + kStatusMargin);
	fStatusView->ResizeTo(width - 2 * kMargin, statusHeight);

	BRect screenFrame = BScreen(this).Frame();
	MoveTo((screenFrame.Width() - width) * 0.5f, (screenFrame.Height() - height) * 0.5f);

	// The computed size is also the smallest allowed, so the controls of the second row cannot be
	// pushed into each other.
	SetSizeLimits(width, 10000, height, 10000);
}

// Reads the stored settings into the Model and shows them in the menus, check box and file field,
// so it needs the views created and laid out. A failed read is not an error here: the controls
// then show what the Model holds.
void GrepWindow::LoadPrefs()
{
	Lock();

	(void)fModel->LoadPrefs();
	fModel->ForgetMissingPanelFolder();

	fRecurseDirsItem->SetMarked(fModel->fRecurseDirs);
	fRecurseLinksItem->SetMarked(fModel->fRecurseLinks);
	fSkipDotDirsItem->SetMarked(fModel->fSkipDotDirs);
	fCaseSensitiveItem->SetMarked(fModel->fCaseSensitive);
	fEscapeTextItem->SetMarked(fModel->fEscapeText);
	ShowRawTextMarker();
	fTextOnlyItem->SetMarked(fModel->fTextOnly);
	fInvokePeItem->SetMarked(fModel->fInvokePe);
	fSortByNameItem->SetMarked(fModel->fSortByName);
	fSkipIgnoredItem->SetMarked(fModel->fSkipIgnored);
	// Check box and menu item are both set from the one flag, which brings the three into step for
	// the handlers that flip them.
	fShowLinesCheckbox->SetValue(fModel->fShowContents ? B_CONTROL_ON : B_CONTROL_OFF);
	fFileFilter->SetText(fModel->fFileFilter.String());
	fShowLinesItem->SetMarked(fModel->fShowContents);
	fRegularExpressionItem->SetMarked(fModel->fRegularExpression);
	fWholeWordsItem->SetMarked(fModel->fWholeWords);
	EnableSyntaxItems();
	MarkContextItem();

	// A code without an item marks nothing, so the UTF8 mark from CreateMenus stays; the window
	// opens all the same.
	if (!MarkEncodingItem()) {
		printf("Woops. Bad fModel->fEncoding value.\n");
		fflush(stdout);
	}

	MoveTo(fModel->fFrame.left, fModel->fFrame.top);
	ResizeTo(fModel->fFrame.Width(), fModel->fFrame.Height());

	Unlock();
}

// Marks the item for the Model's encoding, where 0 is UTF-8. For an unknown code it returns false
// and changes no mark.
bool GrepWindow::MarkEncodingItem()
{
	BMenuItem* item = nullptr;
	switch (fModel->fEncoding) {
	case 0:
		item = fUTF8Item;
		break;
	case kShiftJISConversion:
		item = fShiftJISItem;
		break;
	case kEUCConversion:
		item = fEUCItem;
		break;
	case kJISConversion:
		item = fJISItem;
		break;
	default:
		return false;
	}
	item->SetMarked(true);
	return true;
}

status_t GrepWindow::SavePrefs()
{
	return fModel->SavePrefs();
}

// Shifts the window by 20 when others are open, so that windows opened from the same stored frame
// do not cover each other exactly. The position is checked after the shift, which may itself have
// moved the window off the screen.
void GrepWindow::TileIfMultipleWindows()
{
	if (be_app != nullptr && be_app->Lock()) {
		int32 windowCount = be_app->CountWindows();
		be_app->Unlock();
		if (windowCount > 1)
			MoveBy(20, 20);
	}

	BRect screenFrame = BScreen(this).Frame();
	BRect frame = Frame();
	// True when the window lies wholly beyond one edge. On a screen whose right edge is 1919, a
	// stored left of 2000 brings the window back to 50,50, while one that still shows a strip
	// stays where it is.
	if (screenFrame.right < frame.left || screenFrame.bottom < frame.top ||
	    screenFrame.left > frame.right || screenFrame.top > frame.bottom) {
		MoveTo(50, 50);
	}
}

// Stores the frame at each move, so the next window opens where this one was last put.
void GrepWindow::FrameMoved(BPoint newPosition)
{
	BWindow::FrameMoved(newPosition);
	fModel->fFrame = Frame();
	(void)SavePrefs();
}

void GrepWindow::FrameResized(float newWidth, float newHeight)
{
	BWindow::FrameResized(newWidth, newHeight);
	// The message line wraps anew at the new width.
	if (fPatternMessage->Parent() != nullptr)
		LayoutPanel();
	fModel->fFrame = Frame();
	(void)SavePrefs();
}

// Fills the history as the menus open, so the menu shows the Model's entries of that moment.
// MenusEnded empties it again; without that, each opening would add the entries once more.
void GrepWindow::MenusBeginning()
{
	fModel->FillHistoryMenu(fHistoryMenu);
	BWindow::MenusBeginning();
}

void GrepWindow::MenusEnded()
{
	// Walks from the end so that removing an item does not shift those still to be visited.
	// RemoveItem hands the item back, and it is deleted here.
	for (int32 i = fHistoryMenu->CountItems() - 1; i >= 0; i--)
		delete fHistoryMenu->RemoveItem(i);
	BWindow::MenusEnded();
}

void GrepWindow::MessageReceived(BMessage* message)
{
	// The rows being copied for a save are copied whole before anything may change them.
	if (fSaveCopy != nullptr && !LeavesRowsAlone(message->what))
		FinishSaveCopy();
	// Each code has one handler, and several codes may share one: a double-click on a row and
	// "Open Selection" both end in OnInvokeItem. Codes without a case go to the base class, which
	// has its own messages to handle.
	switch (message->what) {
	case MSG_ENCODING_UTF8:
		OnEncoding(0);
		break;
	case kShiftJISConversion:
	case kEUCConversion:
	case kJISConversion:
		OnEncoding(message->what);
		break;
	case MSG_START_CANCEL:
		OnStartCancel();
		break;
	case MSG_RECURSE_LINKS:
		OnRecurseLinks();
		break;
	case MSG_RECURSE_DIRS:
		OnRecurseDirs();
		break;
	case MSG_SKIP_DOT_DIRS:
		OnSkipDotDirs();
		break;
	case MSG_CASE_SENSITIVE:
		OnCaseSensitive();
		break;
	case MSG_ESCAPE_TEXT:
		OnEscapeText();
		break;
	case MSG_TEXT_ONLY:
		OnTextOnly();
		break;
	case MSG_INVOKE_PE:
		OnInvokePe();
		break;
	case MSG_SORT_BY_NAME:
		OnSortByName();
		break;
	case MSG_SKIP_IGNORED:
		OnSkipIgnored();
		break;
	case MSG_REGULAR_EXPRESSION:
		OnRegularExpression();
		break;
	case MSG_WHOLE_WORDS:
		OnWholeWords();
		break;
	case MSG_CONTEXT_LINES:
		OnContextLines(message);
		break;
	case MSG_MENU_SHOW_LINES:
		OnMenuShowLines();
		break;
	case MSG_CHECKBOX_SHOW_LINES:
		OnCheckboxShowLines();
		break;
	case MSG_SEARCH_TEXT:
		OnSearchText();
		break;
	case MSG_FILE_FILTER:
		OnFileFilter();
		break;
	case MSG_INVOKE_ITEM:
	case MSG_OPEN_SELECTION:
		OnInvokeItem();
		break;
	case MSG_SELECT_HISTORY:
		OnHistoryItem(message);
		break;
	case MSG_REPORT_FILE_NAME:
		OnReportFileName(message);
		break;
	case MSG_REPORT_RESULT:
		OnReportResult(message);
		break;
	case MSG_REPORT_ERROR:
		OnReportError(message);
		break;
	case MSG_SEARCH_FINISHED:
		OnSearchFinished(message);
		break;
	case MSG_OPEN_FAILED:
		OnOpenFailed(message);
		break;
	case MSG_STATUS_PULSE:
		fStatusLine->Pulse();
		break;
	case MSG_NEW_WINDOW:
		OnNewWindow();
		break;
	case MSG_OPEN_PANEL:
		OnOpenPanel();
		break;
	case MSG_REFS_RECEIVED:
		OnRefsReceived(message);
		break;
	case MSG_QUIT_NOW:
		OnQuitNow();
		break;
	case MSG_TRIM_SELECTION:
		OnTrimSelection();
		break;
	case MSG_COPY_TEXT:
		OnCopyText();
		break;
	case MSG_SELECT_IN_TRACKER:
		OnSelectInTracker();
		break;
	case MSG_SELECT_ALL:
		OnSelectAll(message);
		break;
	case B_SIMPLE_DATA:
		OnFileDrop(message);
		break;
	case B_ABOUT_REQUESTED:
		OnAboutRequested();
		break;
	case B_CANCEL:
		OnPanelCancel(message);
		break;
	case MSG_SAVE_RESULTS:
		OnSaveResults();
		break;
	case MSG_SAVE_REQUESTED:
		OnSaveRequested(message);
		break;
	case MSG_SAVE_PROGRESS:
		OnSaveProgress(message);
		break;
	case MSG_SAVE_FINISHED:
		OnSaveFinished(message);
		break;
	case MSG_SAVE_COPY:
		OnSaveCopy();
		break;
	default:
		BWindow::MessageReceived(message);
		break;
	}
}

// True while a search runs and also after a cancel, until OnSearchFinished sets the state back to
// idle.
bool GrepWindow::OptionsBelongToRun() const
{
	return fModel->fState != STATE_IDLE;
}

void GrepWindow::OnEncoding(uint32 encoding)
{
	// A disabled menu does not stop a message sent to the window directly, so the state is tested
	// here as well.
	if (OptionsBelongToRun()) {
		// The radio menu marked the chosen item as it was invoked: show the encoding in use.
		if (!MarkEncodingItem())
			fUTF8Item->SetMarked(true);
		return;
	}
	fModel->fEncoding = encoding;
}

// Opens a window with the same target. Both the selection and the folder are passed;
// InitRefsReceived in the new window takes the folder only when there are no selected refs.
void GrepWindow::OnNewWindow()
{
	BMessage message(fModel->fSelectedFiles);
	message.AddRef("dir_ref", &fModel->fDirectory);
	new GrepWindow(&message);
}

// Asks the application to quit rather than closing this window directly, which leaves the decision
// with the application.
void GrepWindow::OnQuitNow()
{
	if (be_app == nullptr || !be_app->Lock())
		return;
	(void)be_app->PostMessage(B_QUIT_REQUESTED); // refused only while it quits already
	be_app->Unlock();
}

void GrepWindow::Quit()
{
	(void)SavePrefs();
	if (be_app == nullptr || !be_app->Lock())
		return;
	// Refused only while the application quits already, with no window left to wait for.
	(void)be_app->PostMessage(MSG_TRY_QUIT);
	be_app->Unlock();
	BWindow::Quit();
}

// Running a search and showing its results.

void GrepWindow::OnStartCancel()
{
	switch (fModel->fState) {
	case STATE_IDLE: {
		// A malformed pattern starts nothing and keeps the results shown; its message shows
		// under the field.
		if (!fFileFilter->CheckPatterns()) {
			ShowPatternMessage(fFileFilter->Message());
			return;
		}
		// So does an expression grep refuses; it is named beside the search field.
		if (!CheckExpression())
			return;
		fSearchResults->MakeEmptyAndDeleteItems();
		fStatusLine->Clear();
		UpdateSaveResultsItem();
		// Starting with an empty field just clears the list and status line; no worker is made and
		// the state stays idle.
		if (fSearch->TextView()->TextLength() == 0) {
			ShowTargetHint();
			return;
		}
		fModel->fFileFilter = fFileFilter->Text();

		// From this point the option and target handlers refuse changes, so what the worker reads
		// holds still during the run.
		fModel->fState = STATE_SEARCH;
		fModel->AddToHistory(fSearch->Text());

		// The field shows file names during the run; they must not count as typing.
		fSearch->SetModificationMessage(nullptr);

		fFileMenu->SetEnabled(false);
		fActionMenu->SetEnabled(false);
		fPreferencesMenu->SetEnabled(false);
		fHistoryMenu->SetEnabled(false);
		fEncodingMenu->SetEnabled(false);
		fSearch->SetEnabled(false);
		fFileFilter->SetEnabled(false);

		// The search field has just been disabled, so the focus moves to the one control that is
		// of use during the run.
		fButton->MakeFocus(true);
		fButton->SetLabel("Cancel");
		fSearchItem->SetEnabled(false);
		// Escape presses "Cancel" while the search runs.
		AddShortcut(B_ESCAPE, 0, new BMessage(MSG_START_CANCEL));

		// Keeps the typed text, because OnReportFileName overwrites the field with file names;
		// OnSearchFinished puts it back.
		fOldPattern = fSearch->Text();
		// Built from the same text and options as the worker's search, so that the marked parts of
		// a line follow the rules by which it was found.
		fHighlighter = std::make_unique<MatchHighlighter>(
		    fOldPattern.String(), fModel->fCaseSensitive, fModel->fEscapeText, fModel->fEncoding,
		    fModel->fRegularExpression, fModel->fWholeWords);
		fStatusLine->SearchStarted(MSG_STATUS_PULSE, !fModel->fEscapeText);
		fGrepper = std::make_unique<Grepper>(fOldPattern.String(), fModel.get());
		fGrepper->Start();
		break;
	}
	case STATE_SEARCH:
		// The state stays at cancel until MSG_SEARCH_FINISHED is handled. It is also how
		// OnSearchFinished tells a cancelled run from a complete one.
		fModel->fState = STATE_CANCEL;
		fGrepper->Cancel();
		break;
	case STATE_CANCEL:
	default:
		break;
	}
}

// Shows the file in hand in the search field. The typed text is in fOldPattern and the field's
// modification message is off, so this neither loses the text nor enables or disables the button.
void GrepWindow::OnReportFileName(BMessage* message)
{
	const char* fileName = nullptr;
	if (message->FindString("filename", &fileName) == B_OK)
		fSearch->SetText(fileName);
	fStatusLine->FileInHand();
}

// Adds one file row with its lines beneath. Rows go in from the bottom up, since AddUnder puts
// each directly below the file row: for the pieces A, "--", B it adds B, marks B with a gap, then
// adds A above it.
void GrepWindow::OnReportResult(BMessage* message)
{
	entry_ref ref;
	if (message->FindRef("ref", &ref) != B_OK)
		return;

	ResultItem* fileItem = new ResultItem(ref);
	fSearchResults->AddItem(fileItem);
	// Expanded or folded to match "Show Lines" before the lines are added beneath it.
	fileItem->SetExpanded(fModel->fShowContents);

	ResultLines lines(*message);
	// Lines the search's budget left out: counted, and told in one row under the file.
	int64 omitted = 0;
	if (message->FindInt64("omitted", 0, &omitted) != B_OK || omitted < 0)
		omitted = 0;
	// The total includes lines that get no row: 100 lines sent and 20 left out count as 120.
	fStatusLine->FileMatched(lines.CountLines() + omitted);
	if (omitted > 0) {
		fStatusLine->LinesLeftOut(omitted);
		// Added before the lines, which makes it the last row under the file once they have been
		// put in above it.
		fSearchResults->AddUnder(new OmittedLinesItem(omitted, lines.CountPieces() > 0), fileItem);
	}
	std::vector<TextRanges> highlights;
	if (fHighlighter != nullptr)
		highlights = lines.Highlight(*fHighlighter);

	// Each row added under the file row goes directly below it, so walking from the last text
	// to the first leaves the lines in grep's order. The list takes such a run of insertions
	// at one place as one batch. The "--" between two groups of lines with their context is no
	// row: the row after it shows the gap.
	BStringItem* below = nullptr;
	for (int32 index = lines.CountPieces() - 1; index >= 0; index--) {
		if (lines.IsSeparator(index)) {
			// below is the row added just before, which stands after the separator in the list. A
			// separator at the very end has no such row and leaves no gap.
			if (below != nullptr)
				below->SetLook(below->Look() | B_ROW_GAP_ABOVE);
			continue;
		}
		const std::string line = printable_line(lines.PieceAt(index));
		auto* row = ResultLineItem::Make(line.data(), line.size(), lines.PieceContinuesLine(index),
		                                 lines.PieceEndsLine(index));
		// Without a highlighter the vector is empty, so the index is tested before its ranges are
		// moved into the row.
		if (size_t(index) < highlights.size())
			row->SetHighlights(std::move(highlights[size_t(index)]));
		// The look is set whole here; a gap is added to it later, when the walk reaches a
		// separator above this row.
		uint8 look = lines.NumberLength(index) > 0 ? B_ROW_NUMBERED : 0;
		if (lines.IsContext(index))
			look |= B_ROW_DIMMED;
		row->SetLook(look);
		fSearchResults->AddUnder(row, fileItem);
		below = row;
	}
	UpdateSaveResultsItem();
}

// Shows an error as a plain row at the top level, among the file rows. Code that walks the top
// level must therefore expect rows that are not ResultItems.
void GrepWindow::OnReportError(BMessage* message)
{
	const char* error = nullptr;
	if (message->FindString("error", &error) != B_OK)
		return;
	const char* diagnostic = nullptr;
	(void)message->FindString("diagnostic", &diagnostic); // only a failed command has one
	fStatusLine->FileFailed(diagnostic);
	fSearchResults->AddItem(new BStringItem(error));
	UpdateSaveResultsItem();
}

// Ends a run, whether complete or cancelled, and undoes what OnStartCancel set up. message may be
// null, which counts as no files left out.
void GrepWindow::OnSearchFinished(BMessage* message)
{
	// Read before the state is set back to idle below, which would lose the difference.
	const bool cancelled = fModel->fState == STATE_CANCEL;
	fStatusLine->SearchEnded(cancelled);
	// Say why nothing was searched: nothing was chosen, or every file was left out by name.
	int64 filteredOut = 0;
	if (message == nullptr || message->FindInt64("filtered", 0, &filteredOut) != B_OK)
		filteredOut = 0;
	// The lack of a target comes first, since it explains the empty result by itself. The filter
	// is named only when a run that was not cancelled searched no file: 0 searched and 5 left out
	// shows it, 1 searched and 5 left out does not.
	if (!HasTarget())
		fStatusLine->ShowNothingChosen();
	else if (!cancelled && fStatusLine->FilesSearched() == 0 && filteredOut > 0)
		fStatusLine->ShowFilteredOut(filteredOut, fModel->fFileFilter.String());
	fModel->fState = STATE_IDLE;

	// After posting this message the worker touches nothing of its object.
	fGrepper.reset();

	fFileMenu->SetEnabled(true);
	fActionMenu->SetEnabled(true);
	fPreferencesMenu->SetEnabled(true);
	fHistoryMenu->SetEnabled(true);
	fEncodingMenu->SetEnabled(true);

	fButton->SetLabel("Search");
	fButton->SetEnabled(true);
	fSearchItem->SetEnabled(true);
	// Escape was bound to MSG_START_CANCEL for the run; left in place, it would start a search
	// from the idle state.
	RemoveShortcut(B_ESCAPE, 0);

	fSearch->SetEnabled(true);
	fFileFilter->SetEnabled(true);
	fSearch->MakeFocus(true);
	// The text is put back while the modification message is still off, so it does not count as
	// typing. That is why the button and menu item are enabled directly above.
	fSearch->SetText(fOldPattern.String());
	fSearch->TextView()->SelectAll();
	fSearch->SetModificationMessage(new BMessage(MSG_SEARCH_TEXT));
	UpdateSaveResultsItem();
}

// Handles a click on the check box, which has changed its own value already. The Model's flag and
// the menu mark are flipped to follow it, and then the file rows are opened or folded.
void GrepWindow::OnCheckboxShowLines()
{
	fModel->fShowContents = !fModel->fShowContents;
	fShowLinesItem->SetMarked(!fShowLinesItem->IsMarked());

	// The full list includes rows hidden under folded files, so its count stays the same while
	// rows are folded and unfolded in the loop.
	int32 count = fSearchResults->FullListCountItems();
	for (int32 index = 0; index < count; index++) {
		BListItem* item = fSearchResults->FullListItemAt(index);
		// Only top-level rows can have lines beneath them.
		if (item == nullptr || item->OutlineLevel() != 0)
			continue;
		if (fModel->fShowContents && !item->IsExpanded())
			fSearchResults->Expand(item);
		else if (!fModel->fShowContents && item->IsExpanded())
			fSearchResults->Collapse(item);
	}
	fSearchResults->Invalidate();

	(void)fModel->SavePrefs();
}

// The menu does not touch the check box by itself, so its value is flipped first; after that the
// case is the same as a click on the box.
void GrepWindow::OnMenuShowLines()
{
	fShowLinesCheckbox->SetValue(fShowLinesCheckbox->Value() == B_CONTROL_OFF ? B_CONTROL_ON
	                                                                          : B_CONTROL_OFF);
	OnCheckboxShowLines();
}

// Options, history, targets and the About box.

void GrepWindow::ToggleOption(bool* flag, BMenuItem* item)
{
	*flag = !*flag;
	item->SetMarked(*flag);
	(void)fModel->SavePrefs();
}

// The guarded form for options that the worker reads: during a run neither the flag nor the mark
// changes.
void GrepWindow::ToggleSearchOption(bool* flag, BMenuItem* item)
{
	if (OptionsBelongToRun())
		return;
	ToggleOption(flag, item);
}

void GrepWindow::OnRecurseLinks()
{
	ToggleSearchOption(&fModel->fRecurseLinks, fRecurseLinksItem);
}

void GrepWindow::OnRecurseDirs()
{
	ToggleSearchOption(&fModel->fRecurseDirs, fRecurseDirsItem);
}

void GrepWindow::OnSkipDotDirs()
{
	ToggleSearchOption(&fModel->fSkipDotDirs, fSkipDotDirsItem);
}

void GrepWindow::OnCaseSensitive()
{
	ToggleSearchOption(&fModel->fCaseSensitive, fCaseSensitiveItem);
}

// Besides the flag itself, this option decides whether the regular expression and whole words
// items can be used and whether the marker shows. The calls below read the flag afresh, so they
// are harmless when a running search kept it from changing.
void GrepWindow::OnEscapeText()
{
	ToggleSearchOption(&fModel->fEscapeText, fEscapeTextItem);
	EnableSyntaxItems();
	// The complaint first: the marker then takes its room in the row.
	ClearSearchMessage();
	ShowRawTextMarker();
}

// While the text goes to the shell as it is, the marker stands at the end of the field's row
// and the field gives it the room.
void GrepWindow::ShowRawTextMarker()
{
	const bool show = !fModel->fEscapeText;
	// Nothing to do when the marker is already as wanted; adding an attached view again must be
	// avoided.
	if (show == (fRawTextMarker->Parent() != nullptr))
		return;
	const float width = fPanel->Bounds().Width();
	const BRect field = fSearch->Frame();
	// For a panel 416 wide the field gets 400. A marker 100 wide goes to 308 and the field shrinks
	// to 292, ending at 300, one margin before the marker.
	float fieldWidth = width - 2 * kMargin;
	if (show) {
		fPanel->AddChild(fRawTextMarker);
		const BRect marker = fRawTextMarker->Frame();
		fRawTextMarker->MoveTo(width - kMargin - marker.Width(),
		                       field.top + (field.Height() - marker.Height()) * 0.5f);
		fieldWidth -= marker.Width() + kMargin;
	} else {
		// RemoveChild does not delete the marker, so it can be added again later.
		fPanel->RemoveChild(fRawTextMarker);
	}
	fSearch->ResizeTo(fieldWidth, field.Height());
}

void GrepWindow::OnRegularExpression()
{
	// Disabled with the text unescaped: a request that reaches it all the same changes nothing.
	if (!fModel->fEscapeText)
		return;
	ToggleSearchOption(&fModel->fRegularExpression, fRegularExpressionItem);
	// A complaint was about the text under the old syntax and may no longer hold.
	ClearSearchMessage();
}

void GrepWindow::OnWholeWords()
{
	if (!fModel->fEscapeText)
		return;
	ToggleSearchOption(&fModel->fWholeWords, fWholeWordsItem);
	ClearSearchMessage();
}

// Takes a count from 0 to kMaxContextLines. A missing or out-of-range number changes nothing,
// which also keeps the value valid as an index into the menu.
void GrepWindow::OnContextLines(BMessage* message)
{
	int32 lines = 0;
	if (OptionsBelongToRun() || message->FindInt32("lines", &lines) != B_OK || lines < 0 ||
	    lines > kMaxContextLines) {
		// The radio menu marked the chosen item as it was invoked: show the setting in use.
		MarkContextItem();
		return;
	}
	fModel->fContextLines = lines;
	MarkContextItem();
	(void)fModel->SavePrefs();
}

// The two options apply to escaped text; unescaped text goes to grep in grep's own syntax, options
// included.
void GrepWindow::EnableSyntaxItems()
{
	fRegularExpressionItem->SetEnabled(fModel->fEscapeText);
	fWholeWordsItem->SetEnabled(fModel->fEscapeText);
}

void GrepWindow::MarkContextItem()
{
	BMenuItem* item = fContextLinesMenu->ItemAt(fModel->fContextLines);
	if (item != nullptr)
		item->SetMarked(true);
}

// Returns whether a search may start. The expression is tested in the form and encoding in which
// it would be searched for. Literal text and text meant for the shell are not tested, and an old
// complaint is taken away.
bool GrepWindow::CheckExpression()
{
	if (!fModel->fEscapeText || !fModel->fRegularExpression) {
		ClearSearchMessage();
		return true;
	}
	std::string complaint;
	const std::string expression = GrepCommand::SearchText(fModel->fEncoding, fSearch->Text());
	// Only B_BAD_VALUE means that the expression was refused. Any other result, including a check
	// that could not be made, lets the search go ahead.
	if (GrepCommand::CheckExpression(expression.c_str(), fModel->fCaseSensitive,
	                                 fModel->fWholeWords, &complaint) != B_BAD_VALUE) {
		ClearSearchMessage();
		return true;
	}
	ShowSearchMessage(complaint.c_str());
	return false;
}

// Sets the text before the colour, because the colour is applied to the range of text that is
// there. The view is then attached if need be and the row divided anew.
void GrepWindow::ShowSearchMessage(const char* text)
{
	fSearchMessage->SetText(text);
	BFont font;
	fSearchMessage->GetFont(&font);
	fSearchMessage->SetFontAndColor(0, fSearchMessage->TextLength(), &font, B_FONT_ALL,
	                                &kMessageColor);
	if (fSearchMessage->Parent() == nullptr)
		fSearch->Parent()->AddChild(fSearchMessage);
	LayoutSearchRow();
}

void GrepWindow::ClearSearchMessage()
{
	if (fSearchMessage->Parent() == nullptr)
		return;
	fSearchMessage->Parent()->RemoveChild(fSearchMessage);
	LayoutSearchRow();
}

// The search field spans its row; a message takes what it needs of it at the right, but never
// more than half.
void GrepWindow::LayoutSearchRow()
{
	BView* panel = fSearch->Parent();
	if (panel == nullptr)
		return;
	// Worked through for a panel 416 wide without the marker: the row is 400. A text estimated at
	// 100 takes 100 * 1.2 + 8 = 128 and starts at 280; with the gap of 6 the field gets 266 and
	// ends at 274. A very long text stops at 200.
	float width = panel->Bounds().Width() - 2 * kMargin;
	// The marker of a text that goes to the shell keeps its room at the end of the row.
	if (fRawTextMarker->Parent() != nullptr)
		width -= fRawTextMarker->Frame().Width() + kMargin;
	const float height = fSearch->Frame().Height();
	float messageWidth = 0;
	if (fSearchMessage->Parent() != nullptr) {
		BFont font;
		fSearchMessage->GetFont(&font);
		messageWidth =
		    std::min(font.StringWidth(fSearchMessage->Text()) * kMessageSlack + 8, width * 0.5f);
		fSearchMessage->MoveTo(kMargin + width - messageWidth, kMargin);
		fSearchMessage->ResizeTo(messageWidth, height);
		messageWidth += kMessageGap;
	}
	fSearch->MoveTo(kMargin, kMargin);
	fSearch->ResizeTo(width - messageWidth, height);
}

void GrepWindow::OnTextOnly()
{
	ToggleSearchOption(&fModel->fTextOnly, fTextOnlyItem);
}

void GrepWindow::OnInvokePe()
{
	// Uses the unguarded form, because this setting concerns how results are opened and not the
	// search.
	ToggleOption(&fModel->fInvokePe, fInvokePeItem);
}

void GrepWindow::OnSortByName()
{
	ToggleSearchOption(&fModel->fSortByName, fSortByNameItem);
}

void GrepWindow::OnSkipIgnored()
{
	ToggleSearchOption(&fModel->fSkipIgnored, fSkipIgnoredItem);
}

// Follows typing in the search field: search can be started just when there is text.
void GrepWindow::OnSearchText()
{
	// An edit makes a complaint about the old text stale.
	ClearSearchMessage();
	fButton->SetEnabled(fSearch->TextView()->TextLength() != 0);
	fSearchItem->SetEnabled(fSearch->TextView()->TextLength() != 0);
}

void GrepWindow::OnFileFilter()
{
	// Checked as it is typed, so that a malformed pattern is named before a search is tried.
	// The text reaches the Model (and the settings with the next save) only while no search
	// reads it.
	(void)fFileFilter->CheckPatterns();
	ShowPatternMessage(fFileFilter->Message());
	if (fModel->fState == STATE_IDLE)
		fModel->fFileFilter = fFileFilter->Text();
}

// Shows the complaint under the panel's rows, or takes it away for a null or empty text. Both
// change the panel's height, hence the layout at the end.
void GrepWindow::ShowPatternMessage(const char* text)
{
	const bool show = text != nullptr && text[0] != '\0';
	if (!show && fPatternMessage->Parent() == nullptr)
		return;
	if (show) {
		BString line("Files: ");
		line << text;
		// Typing that leaves the complaint as it was does not set the text and colour again.
		if (line != fPatternMessage->Text()) {
			fPatternMessage->SetText(line.String());
			BFont font;
			fPatternMessage->GetFont(&font);
			fPatternMessage->SetFontAndColor(0, fPatternMessage->TextLength(), &font, B_FONT_ALL,
			                                 &kMessageColor);
		}
		if (fPatternMessage->Parent() == nullptr)
			fPanel->AddChild(fPatternMessage);
	} else {
		fPanel->RemoveChild(fPatternMessage);
	}
	LayoutPanel();
}

// The message line, when there is one, spans the panel under its rows, as high as its text
// wrapped at that width; the list starts under the panel.
void GrepWindow::LayoutPanel()
{
	const float width = fPanel->Bounds().Width();
	float messageHeight = 0;
	if (fPatternMessage->Parent() != nullptr) {
		const float textWidth = width - 2 * kMargin;
		// The width is set before the height is asked for, since the wrapped height depends on it.
		fPatternMessage->ResizeTo(textWidth, fPatternMessage->Frame().Height());
		float preferredWidth = 0;
		fPatternMessage->GetPreferredSize(&preferredWidth, &messageHeight);
		// Half a margin up into the panel's bottom margin. With rows of 70 and a text 16 high, the
		// message spans 66 to 82 and the panel becomes 90, which leaves a full margin of 8 below
		// the text.
		fPatternMessage->MoveTo(kMargin, fPanelHeight - kMargin / 2);
		fPatternMessage->ResizeTo(textWidth, messageHeight);
		messageHeight += kMargin / 2;
	}
	const float panelHeight = fPanelHeight + messageHeight;
	if (fPanel->Frame().Height() == panelHeight)
		return;
	fPanel->ResizeTo(width, panelHeight);
	const BRect list = fScroller->Frame();
	// The list's bottom edge stays where it is and its top follows the panel, so a message takes
	// its room from the list and the window keeps its size.
	const float top = fPanel->Frame().bottom + 1;
	fScroller->MoveTo(list.left, top);
	fScroller->ResizeTo(list.Width(), list.bottom - top);
}

void GrepWindow::OnHistoryItem(BMessage* message)
{
	const char* text = nullptr;
	if (message->FindString("text", &text) != B_OK)
		return;
	fSearch->SetText(text);
}

// Replaces the target with that of a drop or of the file panel. The old results belong to the old
// target, so they go with it. During a search the request is dropped, as the worker still uses the
// old one.
void GrepWindow::SetTargetFrom(BMessage* message)
{
	if (OptionsBelongToRun())
		return;

	// Stays unset when the message holds files, which clears a folder chosen earlier; folder and
	// selection are not both in force.
	entry_ref directory;
	InitRefsReceived(&directory, message);
	fModel->fDirectory = directory;
	fModel->fSelectedFiles.MakeEmpty();
	fModel->fSelectedFiles = *message;

	fSearchResults->MakeEmptyAndDeleteItems();
	fStatusLine->Clear();
	ShowTargetHint();
	UpdateSaveResultsItem();
	SetWindowTitle();
}

// There is a target when a folder is set or the selection holds at least one ref. It does not ask
// whether they still exist.
bool GrepWindow::HasTarget() const
{
	entry_ref unused;
	return fModel->fDirectory != entry_ref() ||
	       fModel->fSelectedFiles.FindRef("refs", 0, &unused) == B_OK;
}

// Sets or clears the hint in the empty list. The status line is written only when idle, so that
// the hint does not replace the progress of a search.
void GrepWindow::ShowTargetHint()
{
	const bool nothing = !HasTarget();
	fSearchResults->SetEmptyText(nothing ? kNoTargetHint : "");
	if (nothing && fModel->fState == STATE_IDLE)
		fStatusLine->ShowNothingChosen();
}

void GrepWindow::OnFileDrop(BMessage* message)
{
	SetTargetFrom(message);
}

void GrepWindow::OnRefsReceived(BMessage* message)
{
	SetTargetFrom(message);
}

void GrepWindow::OnOpenPanel()
{
	// One panel at a time: the pointer stays set until OnOpenPanelCancel clears it, and further
	// requests are ignored until then.
	if (fFilePanel != nullptr)
		return;

	// A remembered folder that has gone since opens the panel in the home folder.
	fModel->ForgetMissingPanelFolder();
	entry_ref directory;
	if (get_ref_for_path(fModel->fFilePanelPath.String(), &directory) != B_OK)
		return;

	BMessenger messenger(this);
	BMessage message(MSG_REFS_RECEIVED);
	// Folders and links may be chosen as well as files, and several at once. The choice comes back
	// to this window as MSG_REFS_RECEIVED.
	fFilePanel = std::make_unique<BFilePanel>(B_OPEN_PANEL, &messenger, &directory,
	                                          B_FILE_NODE | B_SYMLINK_NODE | B_DIRECTORY_NODE, true,
	                                          &message, nullptr, true, true);
	// Titled after the menu item that opened it.
	fFilePanel->SetTitle(fOpenPanelItem->Label());
	fFilePanel->Show();
}

void GrepWindow::OnOpenPanelCancel()
{
	if (fFilePanel == nullptr)
		return;

	entry_ref directory;
	// The folder must be asked for while the panel still exists; it is where the next panel opens.
	// A folder without a path is remembered as an empty string.
	fFilePanel->GetPanelDirectory(&directory);
	BPath path(&directory);
	fModel->fFilePanelPath = path.Path() != nullptr ? path.Path() : "";

	fFilePanel.reset();
}

// Builds the About box without showing it; the caller runs it and leaves its deletion to the
// alert. version may be empty, and executablePath leads to the credits file.
BAlert* GrepWindow::CreateAboutAlert(const char* version, const char* executablePath)
{
	Credits credits;
	(void)credits.SetToShipped(executablePath);
	BString text = credits.AboutText(version);

	BAlert* alert = new BAlert("Rummixfinder", text.String(), "Okay", nullptr, nullptr,
	                           B_WIDTH_AS_USUAL, B_INFO_ALERT);
	BTextView* textView = alert->TextView();
	textView->SetStylable(true);
	BFont font;
	textView->GetFont(&font);
	font.SetSize(font.Size() * 1.5f);
	font.SetFace(B_BOLD_FACE);
	// Sets the larger bold font on the first line alone; the null colour leaves the text's colour
	// unchanged.
	textView->SetFontAndColor(0, kAboutBoldBytes, &font, B_FONT_ALL, nullptr);
	return alert;
}

// Gathers the version and path from the application's own file. Either stays empty when it cannot
// be read, and the box is shown regardless. Go(nullptr) returns at once, so the window keeps
// handling messages while the box is open.
void GrepWindow::OnAboutRequested()
{
	BString version;
	BString executablePath;
	if (be_app != nullptr && be_app->Lock()) {
		app_info info;
		if (be_app->GetAppInfo(&info) == B_OK) {
			BPath path(&info.ref);
			executablePath = path.Path() != nullptr ? path.Path() : "";
			BFile file(&info.ref, B_READ_ONLY);
			BAppFileInfo appFileInfo;
			version_info versionInfo;
			if (appFileInfo.SetTo(&file) == B_OK &&
			    appFileInfo.GetVersionInfo(&versionInfo, B_APP_VERSION_KIND) == B_OK) {
				version << versionInfo.major << "." << versionInfo.middle;
			}
		}
		// Released before the alert is made, so the application is not held locked while the box
		// is built and shown.
		be_app->Unlock();
	}

	(void)CreateAboutAlert(version.String(), executablePath.String())->Go(nullptr);
}
