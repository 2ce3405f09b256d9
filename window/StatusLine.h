#pragma once

// StatusLine: the line below the results list that tells how far a search has come: while it
// runs, the files searched so far, the matching files and the matching lines, shown a few times
// a second at most (a pulse drives it, so a flood of reports costs no more than a trickle); at
// the end the same figures with the time taken, or what a cancel left, and how many files could
// not be searched with the first reason given for one. Only the final figures
// are announced to assistive technologies. The window owns it and calls it from its own thread;
// the view belongs to the window's view tree.

#include <memory>

#include "platform/kernel/OS.h"
#include "platform/support/String.h"

class BMessageRunner;
class BStringView;

class StatusLine {
public:
	// How often the figures are shown while a search runs.
	static constexpr bigtime_t kPulseInterval = 250000;

	explicit StatusLine(BStringView* view);
	~StatusLine();
	StatusLine(const StatusLine&) = delete;
	StatusLine& operator=(const StatusLine&) = delete;

	// A search starts: the counts begin at zero and the pulse (`pulse`, posted to the view's
	// window) runs until the search ends. `rawText`: its text goes to the shell unescaped, which
	// the final figures say.
	void SearchStarted(uint32 pulse, bool rawText = false);
	// The worker's reports: a file is in hand; it matched, with so many lines; it could not
	// be searched. A file counts as searched once the worker is done with it: when the next
	// one is in hand, a report for it came, or the search ended without a cancel (a cancel
	// ends the grep in hand before it is through).
	void FileInHand();
	void FileMatched(int64 lines);
	// `diagnostic` is what the file's command said on standard error, if anything; the first
	// one of a search is shown at its end beside the count of files that could not be searched.
	void FileFailed(const char* diagnostic = nullptr);
	// Of a matching file's lines, so many were counted but not listed (the list was full).
	void LinesLeftOut(int64 lines);
	// Shows the figures if they changed since they were last shown.
	void Pulse();
	// The search ended; the final figures are shown and announced.
	void SearchEnded(bool cancelled);
	// The results the line described are gone (a new target, an empty search).
	void Clear();
	// Why a search has nothing to show, in place of the figures: nothing is chosen to search;
	// every one of `files` files was left out by the "Files:" patterns `filter`.
	void ShowNothingChosen();
	void ShowFilteredOut(int64 files, const char* filter);
	// A word on something other than a search (a save's progress and outcome), shown unless a
	// search runs; announced when `announce` is set.
	void ShowNote(const char* text, bool announce);

	// For the benchmarks: a line that counts and shows nothing, as if there were none.
	void SetEnabled(bool enabled) { fEnabled = enabled; }

	int64 FilesSearched() const { return fFiles; }
	int64 MatchingFiles() const { return fMatching; }
	int64 MatchingLines() const { return fLines; }
	int64 FailedFiles() const { return fFailed; }
	int64 LinesNotListed() const { return fLeftOut; }

	// "2,148 files searched, 37 matching, 112 lines"
	static BString Figures(int64 files, int64 matching, int64 lines);
	// "; 9,000,000 lines not listed: the results list is full", or "" for none
	static BString LeftOut(int64 lines);
	// "1.4 s", "2 min 5 s", "1 h 2 min"
	static BString Duration(bigtime_t elapsed);
	// 1234567 as "1,234,567"
	static BString Grouped(int64 number);
	// "9,622 files could not be searched: sh: 1: Syntax error" (without a diagnostic, the count
	// alone)
	static BString Failures(int64 failed, const char* diagnostic);
	// "0 of 9,622 files match Files: *.h"
	static BString FilteredOut(int64 files, const char* filter);
	static constexpr const char* kNothingChosen = "No files or folders are chosen to search";
	static constexpr const char* kRanRaw = "the search text ran raw through the shell";

private:
	void CountInHand();

	BStringView* fView;
	std::unique_ptr<BMessageRunner> fPulse;
	bool fEnabled = true;
	bool fRunning = false;
	bool fChanged = false;
	// A file is in hand that is not counted yet.
	bool fInHand = false;
	bool fRawText = false;
	bigtime_t fStarted = 0;
	int64 fFiles = 0;
	int64 fMatching = 0;
	int64 fLines = 0;
	int64 fFailed = 0;
	// The first diagnostic of a file that could not be searched.
	BString fDiagnostic;
	int64 fLeftOut = 0;
};
