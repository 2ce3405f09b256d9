/*
 * Counts what is reported between SearchStarted() and SearchEnded() and turns the counts into one
 * line of text for the view. The report methods change only counters; the text is rebuilt on a
 * pulse, if something changed, and once more at the end. Reports and pulses that come while
 * fRunning is false do nothing. fInHand holds a file back from the count until a later call
 * settles it. The static methods build the phrases and touch no state.
 */
#include "window/StatusLine.h"

#include <cstdio>
#include <cstring>

#include "platform/app/MessageRunner.h"
#include "platform/app/Messenger.h"
#include "platform/interface/StringView.h"
#include "platform/interface/Window.h"

StatusLine::StatusLine(BStringView* view) : fView(view)
{
}

StatusLine::~StatusLine() = default;

void StatusLine::SearchStarted(uint32 pulse, bool rawText)
{
	fRawText = rawText;
	fFiles = 0;
	fMatching = 0;
	fLines = 0;
	fFailed = 0;
	fDiagnostic = "";
	fLeftOut = 0;
	fStarted = system_time();
	fRunning = true;
	fChanged = false;
	fInHand = false;
	// The counts are reset and fRunning is set even for a disabled line, so the getters read zero
	// instead of an earlier search's figures.
	if (!fEnabled)
		return;
	fView->SetText((Figures(0, 0, 0) << " so far").String());
	BMessage message(pulse);
	fPulse = std::make_unique<BMessageRunner>(BMessenger(fView->Window()), message, kPulseInterval);
}

// Clearing fInHand keeps a file from being counted twice: FileInHand() then FileMatched() counts
// it once, and the next FileInHand() adds nothing for it.
void StatusLine::CountInHand()
{
	if (!fInHand)
		return;
	fInHand = false;
	fFiles++;
	fChanged = true;
}

void StatusLine::FileInHand()
{
	if (!fEnabled || !fRunning)
		return;
	CountInHand();
	fInHand = true;
}

void StatusLine::FileMatched(int64 lines)
{
	if (!fEnabled || !fRunning)
		return;
	CountInHand();
	fMatching++;
	fLines += lines;
	fChanged = true;
}

void StatusLine::LinesLeftOut(int64 lines)
{
	if (!fEnabled || !fRunning)
		return;
	fLeftOut += lines;
	fChanged = true;
}

void StatusLine::FileFailed(const char* diagnostic)
{
	if (!fEnabled || !fRunning)
		return;
	CountInHand();
	fFailed++;
	// An empty diagnostic leaves the place free, so a later file's reason can still fill it.
	if (fDiagnostic.Length() == 0 && diagnostic != nullptr)
		fDiagnostic = diagnostic;
}

// A pulse already queued when the search ends can still arrive; the fRunning test keeps it from
// writing over the final figures.
void StatusLine::Pulse()
{
	if (!fEnabled || !fRunning || !fChanged)
		return;
	fChanged = false;
	BString text = Figures(fFiles, fMatching, fLines);
	text << " so far" << LeftOut(fLeftOut);
	fView->SetText(text.String());
}

void StatusLine::SearchEnded(bool cancelled)
{
	if (!fRunning)
		return;
	if (!cancelled)
		CountInHand();
	fInHand = false;
	fRunning = false;
	fPulse.reset();
	if (!fEnabled)
		return;
	BString text;
	if (cancelled)
		text << "Cancelled after ";
	text << Figures(fFiles, fMatching, fLines) << ", " << Duration(system_time() - fStarted);
	if (fFailed > 0)
		text << "; " << Failures(fFailed, fDiagnostic.String());
	text << LeftOut(fLeftOut);
	if (fRawText)
		text << "; " << kRanRaw;
	fView->SetText(text.String(), true);
}

void StatusLine::Clear()
{
	fRunning = false;
	fPulse.reset();
	if (fEnabled)
		fView->SetText("");
}

void StatusLine::ShowNothingChosen()
{
	if (fEnabled)
		fView->SetText(kNothingChosen, true);
}

void StatusLine::ShowFilteredOut(int64 files, const char* filter)
{
	if (fEnabled)
		fView->SetText(FilteredOut(files, filter).String(), true);
}

BString StatusLine::FilteredOut(int64 files, const char* filter)
{
	BString text;
	text << "0 of " << Grouped(files) << (files == 1 ? " file matches" : " files match")
	     << " Files: " << filter;
	return text;
}

void StatusLine::ShowNote(const char* text, bool announce)
{
	if (!fEnabled || fRunning)
		return;
	fView->SetText(text, announce);
}

BString StatusLine::Figures(int64 files, int64 matching, int64 lines)
{
	BString text;
	text << Grouped(files) << (files == 1 ? " file searched, " : " files searched, ")
	     << Grouped(matching) << " matching, " << Grouped(lines)
	     << (lines == 1 ? " line" : " lines");
	return text;
}

BString StatusLine::LeftOut(int64 lines)
{
	BString text;
	if (lines > 0) {
		text << "; " << Grouped(lines) << (lines == 1 ? " line" : " lines")
		     << " not listed: the results list is full";
	}
	return text;
}

BString StatusLine::Duration(bigtime_t elapsed)
{
	char text[64];
	// Both roundings are to the nearest unit, and the rounded tenths choose the form: 59.94 s
	// gives 599 tenths and "59.9 s", while 59.95 s gives 600 and "1 min 0 s", never "60.0 s".
	const int64 tenths = (elapsed + 50000) / 100000;
	const int64 seconds = (elapsed + 500000) / 1000000;
	if (tenths < 600)
		snprintf(text, sizeof(text), "%lld.%lld s", (long long)(tenths / 10),
		         (long long)(tenths % 10));
	else if (seconds < 3600)
		snprintf(text, sizeof(text), "%lld min %lld s", (long long)(seconds / 60),
		         (long long)(seconds % 60));
	else
		snprintf(text, sizeof(text), "%lld h %lld min", (long long)(seconds / 3600),
		         (long long)(seconds % 3600 / 60));
	return BString(text);
}

BString StatusLine::Grouped(int64 number)
{
	char digits[32];
	snprintf(digits, sizeof(digits), "%lld", (long long)(number < 0 ? -number : number));
	BString text;
	if (number < 0)
		text << "-";
	const int length = int(strlen(digits));
	for (int i = 0; i < length; i++) {
		// A comma goes in wherever the digits still to come are a multiple of three: for 1234567,
		// before the 2 (six left) and the 5 (three left).
		if (i > 0 && (length - i) % 3 == 0)
			text << ",";
		text << digits[i];
	}
	return text;
}

BString StatusLine::Failures(int64 failed, const char* diagnostic)
{
	BString text;
	text << Grouped(failed) << (failed == 1 ? " file" : " files") << " could not be searched";
	if (diagnostic != nullptr && diagnostic[0] != '\0')
		text << ": " << diagnostic;
	return text;
}
