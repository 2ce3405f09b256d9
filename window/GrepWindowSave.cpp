// The search window's "Save Results…": the save panel, the copy of the rows, and the saver
// (actions/) that writes them in a thread of its own. The handlers run in the window's thread.

#include <cstring>
#include <memory>
#include <string>

#include "actions/ResultSaver.h"
#include "actions/ResultSnapshot.h"
#include "actions/ResultWriter.h"
#include "model/MessageCodes.h"
#include "model/Model.h"
#include "platform/app/Messenger.h"
#include "platform/interface/Alert.h"
#include "platform/interface/FilePanel.h"
#include "platform/interface/MenuItem.h"
#include "platform/storage/Entry.h"
#include "platform/storage/FindDirectory.h"
#include "platform/storage/Path.h"
#include "window/GrepListView.h"
#include "window/GrepWindow.h"
#include "window/ResultListSnapshot.h"
#include "window/StatusLine.h"

namespace {

// The types the save panel offers, in the order of ResultWriter::Format.
std::vector<std::pair<BString, BString>> file_types()
{
	using Format = ResultWriter::Format;
	// An entry's position is the number that SetFileTypes gets as the chosen type and that
	// format_of_type turns back into a format, so a new type needs its place in both.
	return {
	    {"Text, as grep prints it", ResultWriter::ExtensionOf(Format::Text)},
	    {"CSV", ResultWriter::ExtensionOf(Format::Csv)},
	    {"JSON", ResultWriter::ExtensionOf(Format::Json)},
	};
}

// A number that is neither CSV nor JSON, such as a negative one from a message, becomes Text, so
// fSaveFileType can be stored without a range check.
ResultWriter::Format format_of_type(int32 type)
{
	using Format = ResultWriter::Format;
	switch (type) {
	case int32(Format::Csv):
		return Format::Csv;
	case int32(Format::Json):
		return Format::Json;
	default:
		return Format::Text;
	}
}

// Go with an invoker, even a null one, does not wait for the button, so the calling handler
// carries on while the alert is open.
void show_save_alert(const BString& text)
{
	(void)(new BAlert(nullptr, text.String(), "Okay", nullptr, nullptr, B_WIDTH_AS_USUAL,
	                  B_WARNING_ALERT))
	    ->Go(nullptr);
}

// Rows copied per message: a few dozen milliseconds of the window's time at most.
constexpr int32 kCopySlice = 25000;
// The copy's share of the progress shown; the writing takes the rest.
constexpr int64 kCopyPercent = 25;

BString saving_text(int64 percent)
{
	BString text;
	text << "Saving the results\u2026 " << int32(percent) << "%";
	return text;
}

// "/home/a/out.csv" gives "out.csv"; a path without a slash comes back whole.
BString file_name_of(const char* path)
{
	const char* slash = strrchr(path, '/');
	return BString(slash != nullptr ? slash + 1 : path);
}

} // namespace

// Has to run after a change to anything it reads. The step from fSaveCopy to fSaver needs no call,
// since either one keeps the item disabled.
void GrepWindow::UpdateSaveResultsItem()
{
	fSaveResultsItem->SetEnabled(fModel->fState == STATE_IDLE && fSaver == nullptr &&
	                             fSaveCopy == nullptr && fSearchResults->FullListCountItems() > 0);
}

void GrepWindow::OnSaveResults()
{
	// The item is disabled then; a shortcut or a script that comes anyway does nothing.
	if (fModel->fState != STATE_IDLE || fSaver != nullptr || fSaveCopy != nullptr ||
	    fSearchResults->FullListCountItems() == 0)
		return;
	if (fSavePanel != nullptr) {
		fSavePanel->Show(); // brings it to the front
		return;
	}

	entry_ref folder;
	if (fSaveFolder.IsEmpty() || get_ref_for_path(fSaveFolder.String(), &folder) != B_OK) {
		BPath home;
		if (find_directory(B_USER_DIRECTORY, &home) == B_OK)
			(void)get_ref_for_path(home.Path(), &folder); // unset: the panel starts at home
	}
	// The panel sends this message code back when a name is chosen, and OnPanelCancel recognises
	// the save panel by the same code in "old_what".
	BMessenger messenger(this);
	BMessage message(MSG_SAVE_REQUESTED);
	fSavePanel = std::make_unique<BFilePanel>(B_SAVE_PANEL, &messenger, &folder, 0, false, &message,
	                                          nullptr, true, true);
	fSavePanel->SetTitle("Save Results");
	BString name("Search results.");
	name << ResultWriter::ExtensionOf(format_of_type(fSaveFileType));
	fSavePanel->SetSaveText(name.String());
	fSavePanel->SetFileTypes(file_types(), fSaveFileType);
	fSavePanel->Show();
}

void GrepWindow::OnPanelCancel(BMessage* message)
{
	// Without the field, oldWhat stays 0 and the message counts as the open panel's.
	int32 oldWhat = 0;
	if (message->FindInt32("old_what", &oldWhat) == B_OK && uint32(oldWhat) == MSG_SAVE_REQUESTED)
		OnSavePanelCancel();
	else
		OnOpenPanelCancel();
}

void GrepWindow::OnSavePanelCancel()
{
	if (fSavePanel == nullptr)
		return;
	// The folder has to be read before the panel is deleted; the next save panel then starts
	// there, even after a cancel.
	entry_ref folder;
	fSavePanel->GetPanelDirectory(&folder);
	BPath path(&folder);
	if (path.InitCheck() == B_OK && path.Path() != nullptr)
		fSaveFolder = path.Path();
	fSavePanel.reset();
}

void GrepWindow::OnSaveRequested(BMessage* message)
{
	entry_ref folderRef;
	const char* name = nullptr;
	if (message->FindRef("directory", &folderRef) != B_OK ||
	    message->FindString("name", &name) != B_OK || name[0] == '\0')
		return;
	BPath folder(&folderRef);
	if (folder.InitCheck() != B_OK || folder.Path() == nullptr)
		return;
	// Folder and type are remembered before the checks below, so a refused save still keeps the
	// choice for the next panel.
	fSaveFolder = folder.Path();
	int32 type = 0;
	if (message->FindInt32("file_type", &type) == B_OK)
		fSaveFileType = type;

	BString path(folder.Path());
	if (path != "/")
		path << "/";
	path << name;
	// Checked again although OnSaveResults did so: a search or another save can have started, or
	// the rows gone, while the panel was open.
	if (fModel->fState != STATE_IDLE) {
		show_save_alert("The results can be saved once the search has finished.");
		return;
	}
	if (fSaver != nullptr || fSaveCopy != nullptr) {
		show_save_alert("The results are being saved already. Save them again once that is done.");
		return;
	}
	if (fSearchResults->FullListCountItems() == 0) {
		show_save_alert("There are no results to save.");
		return;
	}
	// From here on the save counts as running. The four fields are set together before OnSaveCopy,
	// which for a short list goes straight on to StartSaver; the format is fixed now, because a
	// later request may change fSaveFileType.
	fSaveCopy = std::make_unique<ResultSnapshot>();
	fSaveCopyNext = 0;
	fSaveCopyPath = path;
	fSaveCopyFormat = int32(ResultWriter::FormatForName(name, format_of_type(fSaveFileType)));
	UpdateSaveResultsItem();
	OnSaveCopy();
}

// A code that is not listed counts as one that may change the rows, which costs no more than an
// early end to the slicing. Listing one that does change them would let rows move under
// fSaveCopyNext, and the copy would skip or repeat some.
bool GrepWindow::LeavesRowsAlone(uint32 what)
{
	switch (what) {
	case MSG_SAVE_COPY:
	case MSG_SAVE_PROGRESS:
	case MSG_SAVE_FINISHED:
	case MSG_STATUS_PULSE:
	case MSG_SEARCH_TEXT:
	case MSG_FILE_FILTER:
	case MSG_MENU_SHOW_LINES:
	case MSG_CHECKBOX_SHOW_LINES:
	case MSG_SELECT_HISTORY:
	case MSG_INVOKE_ITEM:
	case MSG_OPEN_SELECTION:
	case MSG_COPY_TEXT:
	case MSG_SELECT_ALL:
	case MSG_SELECT_IN_TRACKER:
	case MSG_NEW_WINDOW:
	case B_ABOUT_REQUESTED:
	case B_GET_PROPERTY:
	case B_COUNT_PROPERTIES:
		return true;
	default:
		return false;
	}
}

void GrepWindow::OnSaveCopy()
{
	// A MSG_SAVE_COPY still queued after FinishSaveCopy finds no copy and ends here.
	if (fSaveCopy == nullptr)
		return;
	fSaveCopyNext = copy_result_rows(fSearchResults, fSaveCopyNext, kCopySlice, fSaveCopy.get());
	const int32 total = fSearchResults->FullListCountItems();
	if (fSaveCopyNext < total) {
		// With 60000 rows and full slices, the notes say 10% after 25000 rows and 20% after 50000;
		// the third slice ends the copy. kCopyPercent is 64 bits wide, so the product cannot
		// overflow.
		fStatusLine->ShowNote(saving_text(kCopyPercent * fSaveCopyNext / total).String(), false);
		// Refused only while the window quits, which ends the save with it.
		(void)PostMessage(MSG_SAVE_COPY);
		return;
	}
	StartSaver();
}

void GrepWindow::FinishSaveCopy()
{
	if (fSaveCopy == nullptr)
		return;
	// The slice is all the remaining rows, so one call completes the copy.
	fSaveCopyNext =
	    copy_result_rows(fSearchResults, fSaveCopyNext,
	                     fSearchResults->FullListCountItems() - fSaveCopyNext, fSaveCopy.get());
	StartSaver();
}

void GrepWindow::StartSaver()
{
	// The move leaves fSaveCopy null, so later copy messages do nothing and the saver alone owns
	// the rows.
	std::unique_ptr<ResultSnapshot> snapshot = std::move(fSaveCopy);
	const BString path = fSaveCopyPath;
	fSaver = std::make_unique<ResultSaver>(std::move(snapshot), path.String(),
	                                       ResultWriter::Format(fSaveCopyFormat), BMessenger(this));
	if (fSaver->Start() != B_OK) {
		// With the saver gone too, no save is running, and the item can be enabled again for
		// another try.
		fSaver.reset();
		UpdateSaveResultsItem();
		BString text;
		text << "The results could not be saved as \u201C" << file_name_of(path.String())
		     << "\u201D: no thread could be started for it.";
		show_save_alert(text);
		return;
	}
	fStatusLine->ShowNote(saving_text(kCopyPercent).String(), false);
}

void GrepWindow::OnSaveProgress(BMessage* message)
{
	int64 rows = 0;
	int64 total = 0;
	// Progress that arrives without a saver is dropped, and a total of zero never reaches the
	// division below.
	if (fSaver == nullptr || message->FindInt64("rows", 0, &rows) != B_OK ||
	    message->FindInt64("total", 0, &total) != B_OK || total <= 0)
		return;
	// Writing fills the range from 25 to 100: 500 of 1000 rows gives 25 + 75 * 500 / 1000, shown
	// as 62%.
	fStatusLine->ShowNote(saving_text(kCopyPercent + (100 - kCopyPercent) * rows / total).String(),
	                      false);
}

void GrepWindow::OnSaveFinished(BMessage* message)
{
	// The saver's thread posted this as the last thing it did.
	fSaver.reset();
	// Comes after the reset, because the item stays disabled while fSaver is set.
	UpdateSaveResultsItem();

	// These defaults stand when a field is missing, so a message without a status is reported as a
	// failure.
	int32 status = B_ERROR;
	const char* path = "";
	int64 lines = 0;
	(void)message->FindInt32("status", &status);
	(void)message->FindString("path", &path);
	(void)message->FindInt64("rows", 0, &lines);
	const BString name = file_name_of(path);
	if (status == B_OK) {
		BString text;
		text << "Saved " << StatusLine::Grouped(lines) << (lines == 1 ? " line" : " lines")
		     << " to \u201C" << name << "\u201D";
		fStatusLine->ShowNote(text.String(), true);
		return;
	}
	// An interrupted save ends without a note or an alert.
	if (status == B_INTERRUPTED)
		return;
	const char* error = "";
	(void)message->FindString("error", &error);
	fStatusLine->ShowNote("The results were not saved.", false);
	BString text;
	text << "The results could not be saved as \u201C" << name << "\u201D: " << error
	     << ".\nAn earlier file of that name is left as it was.";
	show_save_alert(text);
}
