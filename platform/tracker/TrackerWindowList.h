#pragma once

// TrackerWindowList: the file-manager stand-in's windows. Each distinct folder it is asked to
// open becomes one window, numbered from 1 in the order first asked; asking again adds none.
// A window is "pending" from the request that opens it until it has been shown on the desktop,
// so that each request shows its folder once: by a selection (the files selected) or, when
// none comes in time, by itself. Plain state, owned by the application and used in its thread.

#include <string>
#include <vector>

#include "platform/storage/EntryRef.h"
#include "platform/support/SupportDefs.h"

struct tracker_window {
	entry_ref folder;
	std::string path;
	// When the request that made it pending arrived.
	bigtime_t pendingSince = 0;
	bool pending = false;
};

class TrackerWindowList {
public:
	// Opens a window on the folder (path is its path string), or makes the window already there
	// pending again when it has been shown; a pending window keeps its time. Returns its number.
	int32 Open(const entry_ref& folder, const std::string& path, bigtime_t now);

	int32 CountWindows() const { return int32(fWindows.size()); }
	// Window number n (from 1), or nullptr.
	const tracker_window* WindowAt(int32 number) const;

	// Marks window n as shown; true when it was pending, i.e. when it is to be shown now.
	bool TakePending(int32 number);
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
