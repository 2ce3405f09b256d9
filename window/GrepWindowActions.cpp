// The search window's result actions: what the user does with the rows of a finished search.
// The handlers read the rows and hand the files or the text on to the actions (actions/); all
// of them run in the window's thread.

#include <cstdlib>
#include <vector>

#include "actions/ClipboardText.h"
#include "actions/ResultOpener.h"
#include "actions/TrackerSelection.h"
#include "model/MessageCodes.h"
#include "model/Model.h"
#include "platform/app/Messenger.h"
#include "platform/interface/Alert.h"
#include "platform/interface/StringItem.h"
#include "platform/storage/Entry.h"
#include "window/GrepListView.h"
#include "window/GrepWindow.h"
#include "window/OmittedLinesItem.h"
#include "window/ResultItem.h"

namespace {

// The displayed rows in order, up to the first index without a row or a row that is not a
// string item.
BStringItem* string_row(GrepListView* list, int32 index)
{
	return dynamic_cast<BStringItem*>(list->ItemAt(index));
}

// The path of the file row above each selected row, in display order, taken once for each run
// of selected rows of one file.
std::vector<BString> selected_file_paths(GrepListView* list)
{
	std::vector<BString> paths;
	BStringItem* fileItem = nullptr;
	for (int32 index = 0;; index++) {
		BStringItem* row = string_row(list, index);
		if (row == nullptr)
			break;
		if (row->OutlineLevel() == 0)
			fileItem = row;
		if (!row->IsSelected() || fileItem == nullptr)
			continue;
		if (paths.empty() || paths.back() != fileItem->Text())
			paths.emplace_back(fileItem->Text());
	}
	return paths;
}

void show_alert(const char* text, const char* button, alert_type type)
{
	(void)(new BAlert(nullptr, text, button, nullptr, nullptr, B_WIDTH_AS_USUAL, type))
	    ->Go(nullptr);
}

} // namespace

// Opening results.

void GrepWindow::OnInvokeItem()
{
	for (int32 n = 0;; n++) {
		int32 index = fSearchResults->CurrentSelection(n);
		if (index < 0)
			break;
		BListItem* item = fSearchResults->ItemAt(index);
		if (item == nullptr)
			continue;

		int32 lineNumber = -1;
		// The row that tells of lines left out stands for no line of its own.
		if (item->OutlineLevel() == 1 && dynamic_cast<OmittedLinesItem*>(item) == nullptr) {
			if (auto* line = dynamic_cast<BStringItem*>(item))
				lineNumber = int32(strtol(line->Text(), nullptr, 10));
		}

		BListItem* top = item;
		while (top != nullptr && top->OutlineLevel() != 0)
			top = fSearchResults->Superitem(top);
		auto* fileItem = dynamic_cast<ResultItem*>(top);
		if (fileItem == nullptr)
			continue;

		fOpener->Open(fileItem->ref, lineNumber, fModel->fInvokePe);
	}
}

void GrepWindow::OnOpenFailed(BMessage* message)
{
	fOpener->ShowOpenerFailure(*message);
}

// Trim, copy and select all.

void GrepWindow::OnTrimSelection()
{
	// During a search the target is the run's, and a new search cannot start: a trim that
	// was queued before the Actions menu was disabled, or sent by scripting, does nothing.
	if (OptionsBelongToRun())
		return;
	if (fSearchResults->CurrentSelection(0) < 0) {
		show_alert("Please select the files you wish to keep searching.\n"
		           "The unselected files will be removed from the list.\n",
		           "Okay", B_WARNING_ALERT);
		return;
	}

	BMessage message;
	for (const BString& path : selected_file_paths(fSearchResults)) {
		entry_ref ref;
		if (get_ref_for_path(path.String(), &ref) == B_OK)
			message.AddRef("refs", &ref);
	}

	fModel->fDirectory = entry_ref();
	fModel->fSelectedFiles.MakeEmpty();
	fModel->fSelectedFiles = message;

	// Handled after this handler: a new search over the kept files. Refused only by a window
	// that is quitting, which has no search to start.
	(void)PostMessage(MSG_START_CANCEL);
	SetWindowTitle();
}

void GrepWindow::OnCopyText()
{
	bool anySelected = fSearchResults->CurrentSelection(0) >= 0;
	BString text;
	for (int32 index = 0;; index++) {
		BStringItem* row = string_row(fSearchResults, index);
		if (row == nullptr)
			break;
		if (!anySelected || row->IsSelected())
			text << row->Text() << "\n";
	}
	copy_text_to_clipboard(text);
}

void GrepWindow::OnSelectAll(BMessage* /*message*/)
{
	BMessenger messenger(fSearchResults);
	BMessage selectAll(B_SELECT_ALL);
	// The list is this window's own, which is running this handler: it takes the message.
	(void)messenger.SendMessage(&selectAll, static_cast<BHandler*>(nullptr), B_INFINITE_TIMEOUT);
}

// Showing the files in the file manager.

void GrepWindow::OnSelectInTracker()
{
	if (fSearchResults->CurrentSelection(0) < 0) {
		show_alert("Please select the files you wish to have selected for you in Tracker.", "Okay",
		           B_WARNING_ALERT);
		return;
	}
	TrackerSelection::Show(selected_file_paths(fSearchResults));
}
