#pragma once

// The file manager's stand-in under test: a private home and XDG folders, a bus of the test's
// own with a recording FileManager1 service on it, an xdg-open that records what it is asked to
// open, and the real stand-in executable, found by the roster through a desktop entry in the
// private data folder. Used by the stand-in's tests and by the search window's action tests.

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/app/Messenger.h"
#include "platform/kernel/OS.h"
#include "tests/platform/tracker/FakeFileManager.h"
#include "tests/platform/tracker/PrivateBus.h"
#include "tests/support/WaitUntil.h"

namespace tracker_test {

namespace fs = std::filesystem;

constexpr const char* kTrackerSignature = "application/x-vnd.Be-TRAK";

// The file URI the stand-in should hand over for a path of plain characters.
std::string plain_uri(const std::string& path);

// Sets up the folders, the bus and the recorder, and ends the stand-in afterwards. The
// recording FileManager1 service runs as a program named fileManager (so that the stand-in
// sees that name); with none the bus has no FileManager1 service.
class TrackerEnvironment {
public:
	static constexpr const char* kAnyFileManager = "recording-file-manager";

	TrackerEnvironment(const fs::path& root, const char* fileManager = kAnyFileManager);
	~TrackerEnvironment();

	// Sends the open request as the search window does (launching the stand-in when needed).
	status_t OpenFolders(const std::vector<std::string>& folders);
	// Waits until the stand-in runs and takes messages.
	bool WaitRunning(std::chrono::milliseconds timeout = kWaitBound);
	// Waits until every further stand-in that an open request started has handed its request
	// to the running one and ended, so that every request sent so far has arrived.
	bool WaitLaunchersDone(std::chrono::milliseconds timeout = kWaitBound);
	// Waits until no stand-in runs.
	bool WaitGone(std::chrono::milliseconds timeout = kWaitBound);
	// The folder query for window n: true and *folder when the reply names one.
	bool QueryFolder(int32 window, std::string* folder, status_t* status = nullptr);
	// The selection command for window n with these files in "data".
	status_t Select(int32 window, const std::vector<std::string>& files);
	// Everything the recording xdg-open was asked to open, one argument a line, once `count`
	// lines are there (or after a bounded wait).
	std::vector<std::string> OpenedWithXdgOpen(size_t count);

	// Every call the file manager has had for what was asked before now. Opens the marker
	// folder (which no other step may use) without a selection and waits for its ShowFolders:
	// any folder opened before it would have been shown by itself before it, and the presenter
	// works in order.
	std::vector<file_manager_call> CallsUpToNow(const std::string& marker);

	// The file manager's calls so far; or once there are count of them (or after a bounded
	// wait).
	std::vector<file_manager_call> Calls();
	std::vector<file_manager_call> WaitForCalls(size_t count);

private:
	void StartFileManager(const char* name);

	fs::path fRoot;
	std::unique_ptr<PrivateBus> fBus;
	pid_t fFileManager = -1;
	std::vector<team_id> fLaunched;
	std::string fRecord;
	std::string fOldPath;
};

} // namespace tracker_test
