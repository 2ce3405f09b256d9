#include "tests/platform/tracker/TrackerTestSupport.h"

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>

#include "platform/app/Roster.h"
#include "platform/kernel/OS.h"
#include "platform/kernel/ProcFile.h"
#include "platform/storage/EntryRef.h"
#include "platform/storage/Path.h"

extern char** environ;

namespace tracker_test {

// Encodes nothing, so it fits only paths whose characters need no percent-encoding.
std::string plain_uri(const std::string& path)
{
	return "file://" + path;
}

TrackerEnvironment::TrackerEnvironment(const fs::path& root, const char* fileManager)
    : fRoot(root), fRecord((root / "file-manager-record").string())
{
	for (const char* sub : {"home", "config", "run", "data/applications", "bus", "bin"})
		fs::create_directories(fRoot / sub);
	// The XDG rules want the runtime folder open to its owner alone.
	fs::permissions(fRoot / "run", fs::perms::owner_all);
	setenv("HOME", (fRoot / "home").c_str(), 1);
	setenv("XDG_CONFIG_HOME", (fRoot / "config").c_str(), 1);
	setenv("XDG_RUNTIME_DIR", (fRoot / "run").c_str(), 1);
	setenv("XDG_DATA_HOME", (fRoot / "data").c_str(), 1);

	std::ofstream(fRoot / "data" / "applications" / "tracker-stand-in.desktop")
	    << "[Desktop Entry]\nType=Application\nName=Tracker stand-in\nExec=" << TRACKER_EXECUTABLE
	    << "\nNoDisplay=true\nX-Rummixfinder-Signature=" << kTrackerSignature << "\n";

	// An xdg-open that records each argument on a line of its own.
	fs::path opener = fRoot / "bin" / "xdg-open";
	// Passing each argument through '%s\n' keeps one such as "-b", or one with backslashes, as it
	// is.
	std::ofstream(opener) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >>\""
	                      << (fRoot / "xdg-open-record").string() << "\"; done\n";
	fs::permissions(opener, fs::perms::owner_all);
	const char* path = getenv("PATH");
	fOldPath = path != nullptr ? path : "/usr/bin:/bin";
	// The folder goes first so that this xdg-open is found before an installed one; the rest of
	// PATH stays for sh and dbus-daemon.
	setenv("PATH", ((fRoot / "bin").string() + ":" + fOldPath).c_str(), 1);

	fBus = std::make_unique<PrivateBus>((fRoot / "bus").string());
	EXPECT_FALSE(fBus->Address().empty()) << "no private bus";
	setenv("DBUS_SESSION_BUS_ADDRESS", fBus->Address().c_str(), 1);
	if (fileManager != nullptr)
		StartFileManager(fileManager);
}

void TrackerEnvironment::StartFileManager(const char* name)
{
	fs::path program = fRoot / "bin" / name;
	fs::copy_file(FAKE_FILE_MANAGER, program);
	std::string address = fBus->Address();
	const char* argv[] = {program.c_str(), address.c_str(), fRecord.c_str(), nullptr};
	if (posix_spawn(&fFileManager, program.c_str(), nullptr, nullptr,
	                const_cast<char* const*>(argv), environ) != 0) {
		fFileManager = -1;
		ADD_FAILURE() << "cannot start the recording file manager";
		return;
	}
	// The recorder creates this file only once it owns its name, so calls made after this wait
	// reach it.
	wait_until([&] { return fs::exists(fRecord); });
	EXPECT_TRUE(fs::exists(fRecord)) << "the recording file manager did not take its name";
}

std::vector<file_manager_call> TrackerEnvironment::Calls()
{
	return read_file_manager_calls(fRecord);
}

// When the wait runs out this returns what has been recorded, which may be fewer than count, so
// the caller must check the result.
std::vector<file_manager_call> TrackerEnvironment::WaitForCalls(size_t count)
{
	std::vector<file_manager_call> calls;
	wait_until([&] { return (calls = Calls()).size() >= count; });
	return calls;
}

TrackerEnvironment::~TrackerEnvironment()
{
	BMessenger tracker(kTrackerSignature);
	if (tracker.IsValid())
		(void)tracker.SendMessage(B_QUIT_REQUESTED);
	EXPECT_TRUE(WaitGone()) << "the stand-in did not end";
	if (fFileManager > 0) {
		kill(fFileManager, SIGTERM);
		int status = 0;
		while (waitpid(fFileManager, &status, 0) < 0 && errno == EINTR) {
		}
	}
	fBus.reset();
	setenv("PATH", fOldPath.c_str(), 1);
	unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

status_t TrackerEnvironment::OpenFolders(const std::vector<std::string>& folders)
{
	BMessage request(B_REFS_RECEIVED);
	for (const std::string& folder : folders) {
		entry_ref ref;
		if (get_ref_for_path(folder.c_str(), &ref) != B_OK)
			return B_ENTRY_NOT_FOUND;
		request.AddRef("refs", &ref);
	}
	team_id team = -1;
	status_t status = be_roster->Launch(kTrackerSignature, &request, &team);
	if (status == B_OK)
		fLaunched.push_back(team);
	return status == B_ALREADY_RUNNING ? B_OK : status;
}

namespace {

// Gone, or a zombie nobody has reaped yet.
bool process_ended(pid_t pid)
{
	// Signal 0 only tests for the process. Only ESRCH means it is gone; another error, such as a
	// missing permission, does not.
	if (kill(pid, 0) != 0 && errno == ESRCH)
		return true;
	std::vector<std::string> fields;
	// A failed read counts as ended too, since the process can vanish between the two checks.
	return read_proc_stat(pid, &fields) != B_OK || fields.empty() || fields[0] == "Z";
}

} // namespace

// Of the processes OpenFolders started, only the one the roster names as running may remain; the
// wait lasts until every other has ended.
bool TrackerEnvironment::WaitLaunchersDone(std::chrono::milliseconds timeout)
{
	return wait_until(
	    [&] {
		    team_id running = be_roster->TeamFor(kTrackerSignature);
		    bool done = true;
		    for (team_id team : fLaunched)
			    done = done && (team == running || process_ended(team));
		    return done;
	    },
	    timeout);
}

bool TrackerEnvironment::WaitRunning(std::chrono::milliseconds timeout)
{
	return wait_until(
	    [] {
		    BMessenger tracker(kTrackerSignature);
		    BMessage ping('ping');
		    BMessage reply;
		    return tracker.IsValid() &&
		           tracker.SendMessage(&ping, &reply, 5000000, 5000000) == B_OK;
	    },
	    timeout);
}

bool TrackerEnvironment::WaitGone(std::chrono::milliseconds timeout)
{
	return wait_until([] { return !be_roster->IsRunning(kTrackerSignature); }, timeout);
}

// The status tells a failed exchange from a reply without a folder: past the last window the
// result is false but the status B_OK. The folder is left untouched when the result is false.
bool TrackerEnvironment::QueryFolder(int32 window, std::string* folder, status_t* status)
{
	BMessenger tracker(kTrackerSignature);
	BMessage request(B_GET_PROPERTY);
	// Specifiers go from the innermost outwards: the path of the poses of the window.
	request.AddSpecifier("Path");
	request.AddSpecifier("Poses");
	request.AddSpecifier("Window", window);
	BMessage reply;
	status_t sent = tracker.SendMessage(&request, &reply, 10000000, 10000000);
	if (status != nullptr)
		*status = sent;
	entry_ref ref;
	if (sent != B_OK || reply.FindRef("result", &ref) != B_OK)
		return false;
	BPath path(&ref);
	if (path.Path() == nullptr)
		return false;
	*folder = path.Path();
	return true;
}

status_t TrackerEnvironment::Select(int32 window, const std::vector<std::string>& files)
{
	BMessenger tracker(kTrackerSignature);
	BMessage command(B_SET_PROPERTY);
	for (const std::string& file : files) {
		entry_ref ref;
		if (get_ref_for_path(file.c_str(), &ref) != B_OK)
			return B_ENTRY_NOT_FOUND;
		command.AddRef("data", &ref);
	}
	command.AddSpecifier("Selection");
	command.AddSpecifier("Poses");
	command.AddSpecifier("Window", window);
	BMessage reply;
	status_t status = tracker.SendMessage(&command, &reply, 10000000, 10000000);
	if (status != B_OK)
		return status;
	// Starts as a failure, so a reply without an error field does not pass for success.
	int32 error = B_ERROR;
	(void)reply.FindInt32("error", &error);
	return error;
}

std::vector<file_manager_call> TrackerEnvironment::CallsUpToNow(const std::string& marker)
{
	fs::create_directories(marker);
	EXPECT_EQ(OpenFolders({marker}), B_OK);
	file_manager_call last{"ShowFolders", {plain_uri(marker)}};
	std::vector<file_manager_call> calls;
	if (wait_until([&] { return !(calls = Calls()).empty() && calls.back() == last; })) {
		calls.pop_back();
		return calls;
	}
	ADD_FAILURE() << "the marker folder was not shown";
	return calls;
}

// The record is never emptied here, so count covers all openings since the environment was made:
// two rounds of two folders need 4. Each try reads the file from its start, hence the cleared
// list.
std::vector<std::string> TrackerEnvironment::OpenedWithXdgOpen(size_t count)
{
	std::vector<std::string> lines;
	wait_until([&] {
		lines.clear();
		std::ifstream record(fRoot / "xdg-open-record");
		std::string line;
		while (std::getline(record, line))
			lines.push_back(line);
		return lines.size() >= count;
	});
	return lines;
}

} // namespace tracker_test
