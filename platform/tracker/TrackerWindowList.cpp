/*
 * Keeps one entry for each distinct path, with two flags that decide when it is shown. Opening
 * marks a new entry as pending, or one already shown as asked for again; a selection clears both
 * flags, while the time check clears only the first. A number is the entry's position plus one, so
 * it stays valid until the list is emptied.
 */
#include "platform/tracker/TrackerWindowList.h"

namespace {

// The folder part of an absolute path: "/a/b" for "/a/b/c", "/" for "/c".
std::string parent_of(const std::string& path)
{
	size_t slash = path.find_last_of('/');
	if (slash == std::string::npos)
		return std::string();
	return slash == 0 ? std::string("/") : path.substr(0, slash);
}

} // namespace

int32 TrackerWindowList::Open(const entry_ref& folder, const std::string& path, bigtime_t now)
{
	if (int32 number = NumberOf(path)) {
		tracker_window& window = fWindows[size_t(number - 1)];
		// A repeat during the wait changes nothing, not even pendingSince, so the first request's
		// wait runs on.
		if (!window.pending)
			window.askedAgain = true;
		return number;
	}
	tracker_window window;
	window.folder = folder;
	window.path = path;
	window.pending = true;
	window.pendingSince = now;
	fWindows.push_back(window);
	return CountWindows();
}

const tracker_window* TrackerWindowList::WindowAt(int32 number) const
{
	if (number < 1 || number > CountWindows())
		return nullptr;
	return &fWindows[size_t(number - 1)];
}

bool TrackerWindowList::TakeForSelection(int32 number)
{
	if (number < 1 || number > CountWindows())
		return false;
	tracker_window& window = fWindows[size_t(number - 1)];
	bool show = window.pending || window.askedAgain;
	window.pending = false;
	window.askedAgain = false;
	return show;
}

std::vector<int32> TrackerWindowList::TakeOverdue(bigtime_t now, bigtime_t delay)
{
	std::vector<int32> overdue;
	for (size_t i = 0; i < fWindows.size(); i++) {
		tracker_window& window = fWindows[i];
		if (window.pending && now - window.pendingSince >= delay) {
			window.pending = false;
			overdue.push_back(int32(i + 1));
		}
	}
	return overdue;
}

std::vector<std::string>
TrackerWindowList::FilesToSelect(int32 number, const std::vector<std::string>& files) const
{
	std::vector<std::string> selected;
	if (WindowAt(number) == nullptr)
		return selected;
	for (const std::string& file : files) {
		// With window 1 on /a and window 2 on /a/b, selecting /a/b/c for window 1 finds owner 2,
		// so the file is left out.
		int32 owner = Owner(file);
		if (owner == 0 || owner == number)
			selected.push_back(file);
	}
	return selected;
}

int32 TrackerWindowList::Owner(const std::string& file) const
{
	for (std::string folder = parent_of(file); !folder.empty(); folder = parent_of(folder)) {
		if (int32 number = NumberOf(folder))
			return number;
		// The parent of "/" is "/" again, so without this stop the walk would not end.
		if (folder == "/")
			break;
	}
	return 0;
}

int32 TrackerWindowList::NumberOf(const std::string& path) const
{
	for (size_t i = 0; i < fWindows.size(); i++) {
		if (fWindows[i].path == path)
			return int32(i + 1);
	}
	return 0;
}
