#pragma once

// TrackerSelection: shows files in the file manager. It opens the folder of each file in a
// window (an open request to the application with the file manager's signature), asks the
// file manager which folders its windows show, and selects the files in theirs, through its
// scripting interface. The file manager opens its windows in its own time, so the opening is
// asked again with waits that grow by 100 ms; the calling thread (the search window's) waits
// with it, a few seconds at most.

#include <vector>

#include "platform/support/String.h"
#include "platform/support/SupportDefs.h"

class BList;
class BMessage;

class TrackerSelection {
public:
	// Shows the files (absolute paths, in the order their folders are opened); an alert says so
	// when a folder would not open.
	static void Show(const std::vector<BString>& files);

private:
	static void RemoveFolderListDuplicates(BList* folders);
	static status_t OpenFoldersInTracker(BList* folders);
	static bool AreAllFoldersOpenInTracker(BList* folders);
	static status_t SelectFilesInTracker(BList* folders, BMessage* files);
};
