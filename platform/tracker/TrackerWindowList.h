#pragma once

// TrackerWindowList: the file-manager stand-in's windows. Each distinct folder it is asked to
// open becomes one window, numbered from 1 in the order first asked; asking again adds none.
// A new window waits for a selection for a while and is then shown by itself; a window asked
// for again is shown by its next selection only. So each folder appears on the desktop once for
// each request, either with its files selected or by itself, never both: a repeated request
// that arrives late (a launcher's that waited for the stand-in to start) starts no wait of its
// own. Plain state, owned by the application and used in its thread.

#include <string>
#include <vector>

#include "platform/storage/EntryRef.h"
#include "platform/support/SupportDefs.h"

struct tracker_window {
	entry_ref folder;
	std::string path;
	// Opened and not yet shown: shown by a selection, or by itself once it has waited.
	bool pending = false;
	bigtime_t pendingSince = 0;
	// Asked for again since it was shown: shown by the next selection.
	bool askedAgain = false;
};

class TrackerWindowList {
public:
	// Opens a window on the folder (path is its path string), pending from now; a window there
	// already that has been shown is marked as asked for again. Returns its number.
	int32 Open(const entry_ref& folder, const std::string& path, bigtime_t now);

	int32 CountWindows() const { return int32(fWindows.size()); }
	// Window number n (from 1), or nullptr.
	const tracker_window* WindowAt(int32 number) const;

	// For a selection: marks window n as shown; true when it was pending or asked for again,
	// i.e. when it is to be shown now.
	bool TakeForSelection(int32 number);
	// The numbers of the pending windows that have waited `delay` or longer, marked as shown.
	std::vector<int32> TakeOverdue(bigtime_t now, bigtime_t delay);

	// Of the files of a selection for window n (absolute paths, in order), the ones that window
	// shows selected. A file goes to the window of the nearest folder above it: a file deeper
	// down, in a folder that has a window of its own, is left to that one, so that no folder
	// appears twice on the desktop. Files under no window's folder stay with window n.
	std::vector<std::string> FilesToSelect(int32 number,
	                                       const std::vector<std::string>& files) const;

	void MakeEmpty() { fWindows.clear(); }

private:
	int32 NumberOf(const std::string& path) const;
	// The window of the nearest folder above file, or 0.
	int32 Owner(const std::string& file) const;

	std::vector<tracker_window> fWindows;
};
