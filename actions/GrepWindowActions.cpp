// The search window's result actions: what the user does with the rows of a finished search.
// All of them are GrepWindow handlers and run in the window's thread.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "AppSignatures.h"
#include "model/MessageCodes.h"
#include "model/Model.h"
#include "platform/app/Clipboard.h"
#include "platform/app/DocumentOpener.h"
#include "platform/app/Messenger.h"
#include "platform/app/Roster.h"
#include "platform/interface/Alert.h"
#include "platform/interface/StringItem.h"
#include "platform/kernel/OS.h"
#include "platform/storage/Directory.h"
#include "platform/storage/Entry.h"
#include "platform/storage/Node.h"
#include "platform/storage/NodeInfo.h"
#include "platform/storage/Path.h"
#include "window/GrepListView.h"
#include "window/GrepWindow.h"
#include "window/OmittedLinesItem.h"
#include "window/ResultItem.h"

namespace {

constexpr uint32 kPeOpenCommand = 'Cmdl';

// The displayed rows in order, up to the first index without a row or a row that is not a
// string item.
BStringItem* string_row(GrepListView* list, int32 index)
{
	// The cast gives null both past the end of the list and for a row of another type, so the
	// loops that use this need just one test to stop.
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
		// A selected line row stands for its file: the file row need not be selected itself, only
		// seen earlier in the walk.
		if (!row->IsSelected() || fileItem == nullptr)
			continue;
		if (paths.empty() || paths.back() != fileItem->Text())
			paths.emplace_back(fileItem->Text());
	}
	return paths;
}

// Go with a null invoker does not wait for the button, so the calling handler continues while the
// alert is still open.
void show_alert(const char* text, const char* button, alert_type type)
{
	(void)(new BAlert(nullptr, text, button, nullptr, nullptr, B_WIDTH_AS_USUAL, type))
	    ->Go(nullptr);
}

// A file-manager window's folder as a path string; false when it has none.
bool folder_path(const entry_ref& ref, BString* path)
{
	// The false keeps a symbolic link as itself instead of following it to its target.
	BEntry entry(&ref, false);
	BPath folder;
	if (folder.SetTo(&entry) != B_OK || folder.Path() == nullptr)
		return false;
	*path = folder.Path();
	return true;
}

// Asks the file manager which folder its window number `window` shows (B_GET_PROPERTY of
// "Path" of "Poses" of "Window" n). False when sending fails; *found tells whether the reply
// named a folder.
bool query_window_folder(const BMessenger& tracker, int32 window, entry_ref* folder, bool* found,
                         status_t* status)
{
	// Specifiers form a stack that the receiver resolves from the last one added, so the order
	// runs from the property outwards to the window.
	BMessage request(B_GET_PROPERTY);
	BMessage reply;
	request.AddSpecifier("Path");
	request.AddSpecifier("Poses");
	request.AddSpecifier("Window", window);
	*status = tracker.SendMessage(&request, &reply, B_INFINITE_TIMEOUT, B_INFINITE_TIMEOUT);
	// A failed send and a reply without a folder are kept apart because callers treat them
	// differently: the first aborts their walk, the second ends it normally.
	if (*status != B_OK)
		return false;
	*found = reply.FindRef("result", folder) == B_OK;
	return true;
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

		if (!fModel->fInvokePe || !OpenInPe(fileItem->ref, lineNumber))
			OpenInPreferredApplication(fileItem->ref);
	}
}

// Returns false when the editor cannot be found or the message cannot be handed over, which lets
// OnInvokeItem open the file another way. True means the request was sent or the launch succeeded,
// not that the file is open.
bool GrepWindow::OpenInPe(const entry_ref& ref, int32 lineNumber)
{
	BMessage message(kPeOpenCommand);
	message.AddRef("refs", &ref);
	if (lineNumber != -1)
		message.AddInt32("line", lineNumber);

	entry_ref pe;
	if (be_roster->FindApp(kPeSignature, &pe) != B_OK)
		return false;

	// A running editor gets the message through its team; otherwise the same message goes along
	// with the launch.
	if (be_roster->IsRunning(&pe)) {
		BMessenger messenger(static_cast<const char*>(nullptr), be_roster->TeamFor(&pe), nullptr);
		return messenger.SendMessage(&message, static_cast<BHandler*>(nullptr),
		                             B_INFINITE_TIMEOUT) == B_OK;
	}
	return be_roster->Launch(&pe, &message, nullptr) == B_OK;
}

// The file's MIME type as the desktop sees it, for the command that sets its application.
BString document_type(const entry_ref& ref)
{
	BNode node(&ref);
	BNodeInfo info(&node);
	char type[B_MIME_TYPE_LENGTH];
	if (info.InitCheck() != B_OK || info.GetType(type) != B_OK)
		return BString("text/plain");
	return BString(type);
}

void GrepWindow::OpenInPreferredApplication(const entry_ref& ref)
{
	BPath path(&ref);
	if (path.Path() == nullptr)
		return;
	status_t status = DocumentOpener::Open(path.Path(), BMessenger(this), MSG_OPEN_FAILED);
	if (status == B_OK)
		return;
	BString what;
	if (status == B_LAUNCH_FAILED_APP_NOT_FOUND)
		what << DocumentOpener::kOpener << ", which opens files in their preferred applications, "
		     << "is not installed (it comes with the package xdg-utils).";
	else if (status == B_ENTRY_NOT_FOUND)
		what << "The file is no longer there.";
	else
		what << DocumentOpener::kOpener << " could not be started: " << strerror_status(status)
		     << ".";
	ShowOpenFailure(path.Path(), what);
}

void GrepWindow::OnOpenFailed(BMessage* message)
{
	const char* path = nullptr;
	const char* opener = DocumentOpener::kOpener;
	const char* diagnostic = "";
	int32 status = 0;
	if (message->FindString("path", &path) != B_OK)
		return;
	(void)message->FindString("opener", &opener);
	(void)message->FindString("diagnostic", &diagnostic);
	(void)message->FindInt32("status", &status);
	BString what;
	if (status < 0)
		what << opener << " was ended by signal " << -status;
	else
		what << opener << " ended with an error (exit status " << status << ")";
	if (diagnostic[0] != '\0')
		what << ":\n\n" << diagnostic;
	else
		what << ".";
	if (strstr(diagnostic, "terminal") != nullptr) {
		what << "\n\nThe application chosen for this file runs in a terminal, and no terminal "
		        "emulator was found.";
	}
	ShowOpenFailure(path, what);
}

void GrepWindow::ShowOpenFailure(const char* path, const BString& what)
{
	entry_ref ref;
	BString type =
	    get_ref_for_path(path, &ref) == B_OK ? document_type(ref) : BString("text/plain");
	BString reason;
	reason << what << "\n\nTo choose the application for such files, use \"Open With\" in your "
	       << "file manager, or run this in a terminal, with the desktop file of the "
	       << "application:\n\nxdg-mime default org.gnome.gedit.desktop " << type
	       << "\n\nWith Preferences > \"Open files in Pe\" on, results open in your text "
	          "editor instead.";
	BString text;
	text << "Rummixfinder could not open \"" << path << "\" in its preferred application.\n\n"
	     << reason;
	fprintf(stderr, "%s\n", text.String());
	// Opening many rows that fail alike would stack up one alert each.
	if (fOpenFailureAlert.IsValid() && reason == fOpenFailureReason)
		return;
	auto* alert =
	    new BAlert("Open", text.String(), "OK", nullptr, nullptr, B_WIDTH_AS_USUAL, B_STOP_ALERT);
	fOpenFailureAlert = BMessenger(nullptr, alert);
	fOpenFailureReason = reason;
	(void)alert->Go(nullptr);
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
	// With nothing selected, every displayed row is copied.
	bool anySelected = fSearchResults->CurrentSelection(0) >= 0;
	BString text;
	for (int32 index = 0;; index++) {
		BStringItem* row = string_row(fSearchResults, index);
		if (row == nullptr)
			break;
		if (!anySelected || row->IsSelected())
			text << row->Text() << "\n";
	}

	// The text is complete before the lock is taken, so the clipboard is held only for the
	// exchange. Clear, Data and Commit all need that lock.
	if (!be_clipboard->Lock())
		return;
	(void)be_clipboard->Clear();
	if (BMessage* clip = be_clipboard->Data())
		clip->AddData("text/plain", B_MIME_TYPE, text.String(), text.Length(), true, 1);
	(void)be_clipboard->Commit();
	be_clipboard->Unlock();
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

	// files collects every ref, while folders owns one heap BPath per entry until the loop at the
	// end deletes them.
	BMessage files;
	BList folders;
	BString lastFolder;
	for (const BString& file : selected_file_paths(fSearchResults)) {
		entry_ref ref;
		if (get_ref_for_path(file.String(), &ref) != B_OK)
			continue;
		files.AddRef("refs", &ref);

		BPath path;
		if (path.SetTo(file.String()) != B_OK || path.GetParent(&path) != B_OK)
			continue;
		// This catches only neighbours. Files /a/x, /b/y, /a/z leave /a, /b, /a, and
		// RemoveFolderListDuplicates then drops the second /a.
		if (lastFolder == path.Path())
			continue;
		lastFolder = path.Path();
		folders.AddItem(new BPath(path));
	}

	RemoveFolderListDuplicates(&folders);
	(void)OpenFoldersInTracker(&folders);

	// The file manager opens its windows in its own time: look, then ask again, waiting a
	// little longer each time.
	snooze(100000);
	if (!AreAllFoldersOpenInTracker(&folders)) {
		// Times are in microseconds: five rounds of 200, 300, 400, 500 and 600 ms, two seconds in
		// total.
		for (bigtime_t wait = 200000; wait <= 600000; wait += 100000) {
			snooze(wait);
			(void)OpenFoldersInTracker(&folders);
		}
	}

	if (!AreAllFoldersOpenInTracker(&folders)) {
		show_alert("Rummixfinder couldn't open one or more folders, and it's very sorry about it.",
		           "Forgive and forget!", B_STOP_ALERT);
	} else {
		(void)SelectFilesInTracker(&folders, &files);
	}

	// BList does not own its items, so each path is taken out and deleted here; going from the end
	// avoids shifting the rest.
	for (int32 i = folders.CountItems() - 1; i >= 0; i--)
		delete static_cast<BPath*>(folders.RemoveItem(i));
}

// Keeps the first of each set of equal paths and deletes the later ones, which must therefore be
// heap objects owned by the list.
void GrepWindow::RemoveFolderListDuplicates(BList* folders)
{
	if (folders == nullptr)
		return;
	for (int32 i = 0; i < folders->CountItems(); i++) {
		const char* first = static_cast<BPath*>(folders->ItemAt(i))->Path();
		for (int32 j = i + 1; j < folders->CountItems();) {
			auto* other = static_cast<BPath*>(folders->ItemAt(j));
			if (strcmp(first, other->Path()) == 0) {
				folders->RemoveItem(j);
				delete other;
				// The next item has moved into position j, so j must not advance.
				continue;
			}
			j++;
		}
	}
}

// Sends all folders in one request; the first path that fails returns its error before anything is
// launched.
status_t GrepWindow::OpenFoldersInTracker(BList* folders)
{
	BMessage request(B_REFS_RECEIVED);
	for (int32 i = 0; i < folders->CountItems(); i++) {
		entry_ref ref;
		status_t status = get_ref_for_path(static_cast<BPath*>(folders->ItemAt(i))->Path(), &ref);
		if (status != B_OK)
			return status;
		status = request.AddRef("refs", &ref);
		if (status != B_OK)
			return status;
	}
	status_t status = be_roster->Launch(kTrackerSignature, &request, nullptr);
	// An already running file manager still receives the request, so that status counts as
	// success.
	if (status == B_OK || status == B_ALREADY_RUNNING)
		return B_OK;
	return status;
}

bool GrepWindow::AreAllFoldersOpenInTracker(BList* folders)
{
	BMessenger tracker(kTrackerSignature, -1, nullptr);
	if (!tracker.IsValid())
		return false;

	std::vector<entry_ref> windows;
	// Numbering starts at 1, so window 0 is not asked; the first reply without a folder ends the
	// walk.
	for (int32 n = 1;; n++) {
		entry_ref folder;
		bool found = false;
		status_t status;
		if (!query_window_folder(tracker, n, &folder, &found, &status))
			return false;
		if (!found)
			break;
		windows.push_back(folder);
	}

	// The folders are distinct by now, so fewer windows than folders cannot show them all.
	if (folders->CountItems() > int32(windows.size()))
		return false;

	int32 foundCount = 0;
	for (int32 i = 0; i < folders->CountItems(); i++) {
		const char* wanted = static_cast<BPath*>(folders->ItemAt(i))->Path();
		for (const entry_ref& window : windows) {
			BString shown;
			if (!folder_path(window, &shown))
				continue;
			if (strcmp(shown.String(), wanted) == 0) {
				foundCount++;
				// A folder shown in two windows must count once, or it could make up for a missing
				// one.
				break;
			}
		}
	}
	return foundCount == folders->CountItems();
}

// Walks the windows as AreAllFoldersOpenInTracker does and sets the selection in each one that
// shows a listed folder. Returns early with the status if a query cannot be sent.
status_t GrepWindow::SelectFilesInTracker(BList* folders, BMessage* files)
{
	BMessenger tracker(kTrackerSignature, -1, nullptr);
	if (!tracker.IsValid())
		return B_OK;

	for (int32 n = 1;; n++) {
		entry_ref windowFolder;
		bool found = false;
		status_t status;
		if (!query_window_folder(tracker, n, &windowFolder, &found, &status))
			return status;
		if (!found)
			return B_OK;
		BString shown;
		if (!folder_path(windowFolder, &shown))
			continue;

		for (int32 i = 0; i < folders->CountItems(); i++) {
			if (strcmp(shown.String(), static_cast<BPath*>(folders->ItemAt(i))->Path()) != 0)
				continue;
			BMessage selection(B_SET_PROPERTY);
			BMessage reply;
			// Each window gets only those files that its own folder contains, picked from the full
			// list.
			BDirectory directory(&windowFolder);
			entry_ref file;
			for (int32 f = 0; files->FindRef("refs", f, &file) == B_OK; f++) {
				BEntry entry(&file, false);
				if (directory.Contains(&entry, B_ANY_NODE))
					selection.AddRef("data", &file);
			}
			selection.AddSpecifier("Selection");
			selection.AddSpecifier("Poses");
			selection.AddSpecifier("Window", n);
			// The folder's window is open already; without the selection it still shows the
			// files.
			(void)tracker.SendMessage(&selection, &reply, B_INFINITE_TIMEOUT, B_INFINITE_TIMEOUT);
		}
	}
}
