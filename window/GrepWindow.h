#pragma once

// GrepWindow: the search window. It owns one Model (options, target, frame, history access),
// the running search worker until that has finished, and its open file panel; it builds its
// menus and views, turns the worker's reports into rows of its results list, and handles every
// command of its menus and controls. Created by the application or by another window in the
// creating thread; from the end of its constructor on, all its handlers run in its own thread
// with the window locked.

#include <memory>

#include "platform/interface/Window.h"
#include "platform/storage/EntryRef.h"
#include "platform/support/String.h"

class BAlert;
class BBox;
class BButton;
class BCheckBox;
class BFilePanel;
class BMenu;
class BMenuBar;
class BMenuItem;
class BScrollView;
class BStringView;
class BTextControl;
class BTextView;
class FileFilterView;
class GrepListView;
class Grepper;
class MatchHighlighter;
class Model;
class ResultOpener;
class ResultSaver;
class ResultSnapshot;
class StatusLine;

class GrepWindow : public BWindow {
public:
	// Builds and shows a window whose target comes from the message ("refs", "dir_ref"); the
	// message may be emptied on the way.
	explicit GrepWindow(BMessage* message);
	~GrepWindow() override;

	void MessageReceived(BMessage* message) override;
	void Quit() override;
	void FrameMoved(BPoint newPosition) override;
	void FrameResized(float newWidth, float newHeight) override;
	void MenusBeginning() override;
	void MenusEnded() override;

	// The About box for a version text ("5.1", or "" when unknown), crediting the names of the
	// credits file shipped beside the executable: a stylable alert whose first 16 bytes are
	// bold at one and a half times the size. Not shown yet.
	static BAlert* CreateAboutAlert(const char* version, const char* executablePath);

	// For tests and the benchmarks: what the window works on. Window locked.
	Model* WindowModel() const { return fModel.get(); }
	Grepper* Worker() const { return fGrepper.get(); }
	BFilePanel* FilePanel() const { return fFilePanel.get(); }
	FileFilterView* FileFilter() const { return fFileFilter; }
	BFilePanel* SavePanel() const { return fSavePanel.get(); }
	// Rows are being copied or written for a save.
	bool IsSaving() const { return fSaveCopy != nullptr || fSaver != nullptr; }
	StatusLine* Status() const { return fStatusLine.get(); }

private:
	void InitRefsReceived(entry_ref* directory, BMessage* message);
	void SetWindowTitle();
	void CreateMenus();
	void CreateViews();
	void LayoutViews();
	void LoadPrefs();
	status_t SavePrefs();
	void TileIfMultipleWindows();

	void OnStartCancel();
	void OnRecurseLinks();
	void OnRecurseDirs();
	void OnSkipDotDirs();
	void OnCaseSensitive();
	void OnEscapeText();
	void OnTextOnly();
	void OnInvokePe();
	void OnSortByName();
	void OnSkipIgnored();
	void OnRegularExpression();
	void OnWholeWords();
	void OnContextLines(BMessage* message);
	void OnMenuShowLines();
	void OnCheckboxShowLines();
	void OnSearchText();
	void OnFileFilter();
	void OnInvokeItem();
	void OnHistoryItem(BMessage* message);
	void OnReportFileName(BMessage* message);
	void OnReportResult(BMessage* message);
	void OnReportError(BMessage* message);
	void OnSearchFinished(BMessage* message);
	void OnNewWindow();
	void OnOpenPanel();
	void OnRefsReceived(BMessage* message);
	void OnQuitNow();
	void OnTrimSelection();
	void OnCopyText();
	void OnSelectInTracker();
	void OnSelectAll(BMessage* message);
	void OnFileDrop(BMessage* message);
	void OnAboutRequested();
	void OnOpenPanelCancel();
	void OnEncoding(uint32 encoding);
	void OnSaveResults();
	void OnSaveRequested(BMessage* message);
	void OnSaveProgress(BMessage* message);
	void OnSaveFinished(BMessage* message);
	void OnSavePanelCancel();
	// The rows to save are copied a slice per message, so the window answers in between.
	void OnSaveCopy();
	// Copies what is left at once: the message in hand may change the rows.
	void FinishSaveCopy();
	void StartSaver();
	// Whether a message of this code leaves the list's rows as they are.
	static bool LeavesRowsAlone(uint32 what);
	// Either panel closed: the message says which.
	void OnPanelCancel(BMessage* message);
	// "Save Results…" can be chosen while no search runs, no save runs and there are rows.
	void UpdateSaveResultsItem();

	// An opener started for a file of the results ended with an error.
	void OnOpenFailed(BMessage* message);

	// A run keeps the options, the encoding and the target it started with, and while it runs
	// (or is being cancelled) the menus show those. The handlers that would change them ask this
	// first, so that a message queued before the menus were disabled, or sent by scripting,
	// changes nothing the menus would then misstate.
	bool OptionsBelongToRun() const;
	// The option toggles share one shape: flip the flag, show it, save.
	void ToggleOption(bool* flag, BMenuItem* item);
	// The same for an option of the search: nothing while a run holds the options.
	void ToggleSearchOption(bool* flag, BMenuItem* item);
	// The options that only an escaped search text has are enabled with "Escape search text".
	void EnableSyntaxItems();
	// Marks the "Context Lines" item of fContextLines.
	void MarkContextItem();
	// With a regular expression: asks grep whether it takes the text; a text it refuses is
	// named beside the search field and false returned. True for any other text.
	bool CheckExpression();
	void ShowSearchMessage(const char* text);
	void ClearSearchMessage();
	void LayoutSearchRow();
	// Marks the Encoding item of fEncoding; false (nothing marked anew) for an unknown value.
	bool MarkEncodingItem();
	// Drops and panel choices share one shape: a new target, an empty list, a new title.
	void SetTargetFrom(BMessage* message);
	// Whether any file or folder is chosen to search.
	bool HasTarget() const;
	// With nothing chosen, the empty list and the status line say how to choose.
	void ShowTargetHint();
	// The line under the panel's rows that says what is wrong with the "Files:" patterns
	// (nothing: no line), and the panel and list laid out around it.
	void ShowRawTextMarker();
	void ShowPatternMessage(const char* text);
	void LayoutPanel();

	// The views, menus and items belong to the window's view tree, which deletes them with the
	// window; these pointers only name them.
	BTextControl* fSearch;
	GrepListView* fSearchResults;
	BMenuBar* fMenuBar;
	BMenu* fFileMenu;
	BMenuItem* fNewWindowItem;
	BMenuItem* fOpenPanelItem;
	BMenuItem* fSaveResultsItem;
	BMenuItem* fCloseItem;
	BMenuItem* fAboutItem;
	BMenuItem* fQuitItem;
	BMenu* fActionMenu;
	BMenuItem* fSelectAllItem;
	BMenuItem* fSearchItem;
	BMenuItem* fTrimSelectionItem;
	BMenuItem* fCopyTextItem;
	BMenuItem* fSelectInTrackerItem;
	BMenuItem* fOpenSelectionItem;
	BMenu* fPreferencesMenu;
	BMenuItem* fRecurseLinksItem;
	BMenuItem* fRecurseDirsItem;
	BMenuItem* fSkipDotDirsItem;
	BMenuItem* fCaseSensitiveItem;
	BMenuItem* fEscapeTextItem;
	BMenuItem* fTextOnlyItem;
	BMenuItem* fInvokePeItem;
	BMenuItem* fSortByNameItem;
	BMenuItem* fSkipIgnoredItem;
	BMenuItem* fShowLinesItem;
	BMenuItem* fRegularExpressionItem;
	BMenuItem* fWholeWordsItem;
	BMenu* fContextLinesMenu;
	BMenu* fHistoryMenu;
	BMenu* fEncodingMenu;
	BMenuItem* fUTF8Item;
	BMenuItem* fShiftJISItem;
	BMenuItem* fEUCItem;
	BMenuItem* fJISItem;
	BCheckBox* fShowLinesCheckbox;
	BButton* fButton;
	FileFilterView* fFileFilter;
	// The panel and the scroll view around the list, which the message line moves.
	BBox* fPanel;
	BScrollView* fScroller;
	// Attached to the panel only while it has something to say; owned here otherwise.
	BTextView* fPatternMessage;
	// The panel's height without a message line.
	float fPanelHeight;
	// Beside the search field while "Escape search text" is off; owned here otherwise.
	BStringView* fRawTextMarker;

	BStringView* fStatusView;
	// Beside the search field while it has something to say (an expression grep refuses);
	// owned here otherwise.
	BTextView* fSearchMessage;

	// What the window owns. A running worker posts to the window until it has ended, so the
	// destructor ends it before anything else goes.
	std::unique_ptr<Model> fModel;
	std::unique_ptr<Grepper> fGrepper;
	BString fOldPattern;
	std::unique_ptr<BFilePanel> fFilePanel;
	// Saving the results: the open save panel, the folder and type it starts with, and the
	// save that runs.
	std::unique_ptr<BFilePanel> fSavePanel;
	BString fSaveFolder;
	int32 fSaveFileType;
	// While the rows are being copied: the copy so far, the next row, where they go and how.
	std::unique_ptr<ResultSnapshot> fSaveCopy;
	int32 fSaveCopyNext;
	BString fSaveCopyPath;
	int32 fSaveCopyFormat;
	std::unique_ptr<ResultSaver> fSaver;
	// The status line below the list, and what finds the matches to highlight in line rows
	// (made for each search from its text and options).
	std::unique_ptr<StatusLine> fStatusLine;
	std::unique_ptr<MatchHighlighter> fHighlighter;
	// Opens the files of the results, and tells of an opening that failed.
	std::unique_ptr<ResultOpener> fOpener;
};
