#pragma once

// FileManagerPresenter: shows the stand-in's windows on the desktop through the real file
// manager. A looper with a thread of its own, because a D-Bus call may wait for the file
// manager to start: the application's thread only posts here and never waits, so every request
// to the stand-in is answered at once. Each folder is shown with ShowFolders, or with ShowItems
// when files are to be selected in it (all of them where the file manager selects them in one
// window, else the first, since most file managers open a window for each item); when the
// session bus or its FileManager1 service is missing, the folder opens in the desktop's
// preferred application for folders (xdg-open).
//
// DO: post from any thread (ShowFolder, ShowItems); end it with Lock() and Quit(), which
// shows what is queued first.
// DO NOT: call the bus from another thread.

#include <memory>
#include <string>
#include <vector>

#include "platform/app/Looper.h"
#include "platform/tracker/FileManagerBus.h"

class FileManagerPresenter : public BLooper {
public:
	explicit FileManagerPresenter(std::unique_ptr<FileManagerBus> bus);

	// Shows the folder (an absolute path).
	status_t ShowFolder(const std::string& folder);
	// Shows files (absolute paths) selected; folder is where they lie, for the fallback.
	status_t ShowItems(const std::string& folder, const std::vector<std::string>& files);

	void MessageReceived(BMessage* message) override;

private:
	void Present(const char* method, const std::string& folder,
	             const std::vector<std::string>& paths);
	void OpenWithPreferredApplication(const std::string& folder);

	std::unique_ptr<FileManagerBus> fBus;
};
