/*
 * Collects a ref for each file and the distinct folders around them, has the file manager open
 * those folders, and selects the files once a window shows each folder. Show drives the helpers in
 * that order and owns the folder list: a BList holds bare pointers, so its BPath objects must be
 * deleted by hand. The helpers borrow the list, except that duplicate removal deletes what it
 * drops. Both walks over the windows count from 1 and end at the first reply without a folder.
 */
#include "actions/TrackerSelection.h"

#include <cstring>

#include "AppSignatures.h"
#include "platform/app/Messenger.h"
#include "platform/app/Roster.h"
#include "platform/interface/Alert.h"
#include "platform/kernel/OS.h"
#include "platform/storage/Directory.h"
#include "platform/storage/Entry.h"
#include "platform/storage/Path.h"
#include "platform/support/List.h"

namespace {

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
	BMessage request(B_GET_PROPERTY);
	BMessage reply;
	// Specifiers form a stack that the receiver resolves from the last one added, so the property
	// comes first and the window last.
	request.AddSpecifier("Path");
	request.AddSpecifier("Poses");
	request.AddSpecifier("Window", window);
	*status = tracker.SendMessage(&request, &reply, B_INFINITE_TIMEOUT, B_INFINITE_TIMEOUT);
	// On this path *found keeps the caller's value; callers read it only after a true return.
	if (*status != B_OK)
		return false;
	*found = reply.FindRef("result", folder) == B_OK;
	return true;
}

} // namespace

void TrackerSelection::Show(const std::vector<BString>& files)
{
	BMessage refs;
	BList folders;
	BString lastFolder;
	for (const BString& file : files) {
		entry_ref ref;
		if (get_ref_for_path(file.String(), &ref) != B_OK)
			continue;
		refs.AddRef("refs", &ref);

		BPath path;
		if (path.SetTo(file.String()) != B_OK || path.GetParent(&path) != B_OK)
			continue;
		// Drops only runs of the same folder. Files in /a, /a, /b, /a leave /a, /b, /a here, and
		// RemoveFolderListDuplicates deletes the last one.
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
		// Five rounds, waiting 200, 300, 400, 500 and 600 ms: 2 s, or 2.1 s with the first look's
		// 100 ms.
		for (bigtime_t wait = 200000; wait <= 600000; wait += 100000) {
			snooze(wait);
			(void)OpenFoldersInTracker(&folders);
		}
	}

	if (!AreAllFoldersOpenInTracker(&folders)) {
		(void)(new BAlert(nullptr,
		                  "Rummixfinder couldn't open one or more folders, and it's very sorry "
		                  "about it.",
		                  "Forgive and forget!", nullptr, nullptr, B_WIDTH_AS_USUAL, B_STOP_ALERT))
		    ->Go(nullptr);
	} else {
		(void)SelectFilesInTracker(&folders, &refs);
	}

	// Going backwards, each removal takes the last item and shifts no others.
	for (int32 i = folders.CountItems() - 1; i >= 0; i--)
		delete static_cast<BPath*>(folders.RemoveItem(i));
}

void TrackerSelection::RemoveFolderListDuplicates(BList* folders)
{
	if (folders == nullptr)
		return;
	for (int32 i = 0; i < folders->CountItems(); i++) {
		const char* first = static_cast<BPath*>(folders->ItemAt(i))->Path();
		for (int32 j = i + 1; j < folders->CountItems();) {
			auto* other = static_cast<BPath*>(folders->ItemAt(j));
			if (strcmp(first, other->Path()) == 0) {
				// The following item slides into position j, so j advances only when nothing was
				// removed. The item at i stays, which keeps `first` valid.
				folders->RemoveItem(j);
				delete other;
				continue;
			}
			j++;
		}
	}
}

// All folders travel in one request. A folder that yields no ref ends the call before anything is
// launched.
status_t TrackerSelection::OpenFoldersInTracker(BList* folders)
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
	// An already running file manager still receives the request, so this status counts as
	// success.
	if (status == B_OK || status == B_ALREADY_RUNNING)
		return B_OK;
	return status;
}

bool TrackerSelection::AreAllFoldersOpenInTracker(BList* folders)
{
	BMessenger tracker(kTrackerSignature, -1, nullptr);
	if (!tracker.IsValid())
		return false;

	std::vector<entry_ref> windows;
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

	// The folders are distinct by now, so fewer windows than folders settles the answer without
	// comparing paths.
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
				// Stopping at the first match counts a folder once even when two windows show it,
				// so foundCount can equal the number of folders only if each was found.
				break;
			}
		}
	}
	return foundCount == folders->CountItems();
}

status_t TrackerSelection::SelectFilesInTracker(BList* folders, BMessage* files)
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
		// A window whose folder has no path is passed over; it does not end the walk.
		if (!folder_path(windowFolder, &shown))
			continue;

		for (int32 i = 0; i < folders->CountItems(); i++) {
			if (strcmp(shown.String(), static_cast<BPath*>(folders->ItemAt(i))->Path()) != 0)
				continue;
			BMessage selection(B_SET_PROPERTY);
			BMessage reply;
			BDirectory directory(&windowFolder);
			entry_ref file;
			// `files` holds the refs for all the folders, so each window's message takes only
			// those its own directory contains.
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
