/*
 * Answers which applications are running and launches them. Queries about running applications go
 * to RosterRegistry each time, and no answer is kept here. The four Launch forms come down to
 * launch_by_signature or launch_by_ref, which work out an executable path and its launch flags.
 * launch_application then hands the message or arguments to a running single-launch instance over
 * its socket, or has RosterLauncher start a new process. A file without a readable application
 * identity goes to xdg-open instead. Constructing the static roster also installs the resolver
 * that BMessenger uses for remote targets.
 */
#include "platform/app/Roster.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "platform/app/RosterDesktopEntries.h"
#include "platform/app/RosterLauncher.h"
#include "platform/app/RosterRegistry.h"
#include "platform/app/RosterTarget.h"
#include "platform/storage/AppFileInfo.h"
#include "platform/storage/File.h"
#include "platform/support/List.h"

namespace {

// How long a launcher waits for a running application to take its message.
constexpr bigtime_t kDeliveryTimeout = 5000000;

BRoster sRoster;

std::string path_of_ref(const entry_ref* ref)
{
	if (ref == nullptr || ref->name == nullptr || ref->directory_path()[0] == '\0')
		return std::string();
	std::string path = ref->directory_path();
	// A directory of "/" with the name "bin" gives "/bin", while "/home" with "notes" gives
	// "/home/notes".
	if (path.empty() || path.back() != '/')
		path += '/';
	return path + ref->name;
}

std::string canonical(const std::string& path)
{
	char resolved[PATH_MAX];
	// A path that cannot be resolved, such as that of a deleted executable, comes back unchanged
	// and can still be compared as text.
	if (path.empty() || realpath(path.c_str(), resolved) == nullptr)
		return path;
	return resolved;
}

bool find_running_by_path(const std::string& path, roster_record* record)
{
	// Both sides are resolved, so a link and the file it leads to count as the same application.
	// An empty path is refused, or it would match a record without a path.
	std::string wanted = canonical(path);
	if (wanted.empty())
		return false;
	for (const roster_record& candidate : RosterRegistry::RunningApps()) {
		if (canonical(candidate.path) == wanted) {
			*record = candidate;
			return true;
		}
	}
	return false;
}

void fill_info(const roster_record& record, app_info* info)
{
	*info = app_info();
	info->thread = record.team;
	info->team = record.team;
	info->flags = record.flags;
	snprintf(info->signature, sizeof(info->signature), "%s", record.signature.c_str());
	(void)get_ref_for_path(record.path.c_str(), &info->ref);
}

bool single_launch(uint32 flags)
{
	return (flags & B_LAUNCH_MASK) != B_MULTIPLE_LAUNCH;
}

// Hands the message to a running single-launch application; B_ALREADY_RUNNING on success.
status_t deliver_to_running(const roster_record& record, const BMessage& message, team_id* team)
{
	std::string folder;
	status_t status = RosterRegistry::Folder(&folder);
	if (status != B_OK)
		return status;
	status = RosterTarget::DeliverTo(RosterRegistry::TeamSocketPath(folder, record.team), message,
	                                 kDeliveryTimeout);
	if (status != B_OK)
		return status;
	if (team != nullptr)
		*team = record.team;
	return B_ALREADY_RUNNING;
}

BMessage argv_message(const std::string& program, int argc, const char* const* args)
{
	BMessage message(B_ARGV_RECEIVED);
	message.AddString("argv", program.c_str());
	// Counts the strings added, starting with the program itself, and not the argc passed in: two
	// arguments give 3, and if one of them is null, 2.
	int32 count = 1;
	for (int i = 0; i < argc && args != nullptr; i++) {
		if (args[i] == nullptr)
			continue;
		message.AddString("argv", args[i]);
		count++;
	}
	message.AddInt32("argc", count);
	// Relative paths among the arguments refer to the sender's directory, which the running
	// application need not share, so it travels along. When getcwd fails, the message still goes,
	// without it.
	char cwd[PATH_MAX];
	if (getcwd(cwd, sizeof(cwd)) != nullptr)
		message.AddString("cwd", cwd);
	return message;
}

std::vector<std::string> argv_vector(const std::string& program, int argc, const char* const* args)
{
	std::vector<std::string> argv{program};
	for (int i = 0; i < argc && args != nullptr; i++) {
		if (args[i] != nullptr)
			argv.push_back(args[i]);
	}
	return argv;
}

bool read_identity(const std::string& path, app_identity* identity)
{
	BFile file(path.c_str(), B_READ_ONLY);
	if (file.InitCheck() != B_OK)
		return false;
	// False also when the file opens but no identity can be read from it; launch_by_ref takes that
	// to mean a document.
	return read_app_identity(&file, identity) == B_OK;
}

// Starts (or reaches) the application at path; message or argv, not both.
status_t launch_application(const std::string& path, const app_identity& identity,
                            const BMessage* message, int argc, const char* const* args,
                            bool useArgv, team_id* team)
{
	roster_record running;
	if (single_launch(identity.flags) &&
	    RosterRegistry::FindRunning(identity.signature.c_str(), -1, &running)) {
		// Stays B_SILENT_RELAUNCH when there is neither a message nor an argument, so the running
		// application still hears of the launch; argument mode with argc 0 ends up here too.
		BMessage forwarded(B_SILENT_RELAUNCH);
		if (useArgv && argc > 0)
			forwarded = argv_message(path, argc, args);
		else if (message != nullptr)
			forwarded = *message;
		status_t status = deliver_to_running(running, forwarded, team);
		if (status == B_ALREADY_RUNNING)
			return status;
		// It is on its way out: start a new one, which takes over.
	}
	std::vector<std::string> argv =
	    useArgv ? argv_vector(path, argc, args) : std::vector<std::string>{path};
	return RosterLauncher::Start(path, argv, useArgv ? nullptr : message, team);
}

status_t launch_by_signature(const char* signature, const BMessage* message, int argc,
                             const char* const* args, bool useArgv, team_id* team)
{
	if (signature == nullptr || signature[0] == '\0')
		return B_BAD_VALUE;
	std::string path;
	roster_record running;
	// Asked first because the answer serves twice: its path stands in when no desktop entry is
	// found, and its flags spare reading the file.
	bool isRunning = RosterRegistry::FindRunning(signature, -1, &running);
	if (RosterDesktopEntries::FindExecutable(signature, &path) != B_OK) {
		if (!isRunning)
			return B_LAUNCH_FAILED_APP_NOT_FOUND;
		path = running.path;
	}
	app_identity identity;
	identity.signature = signature;
	// An executable whose identity cannot be read is treated as multiple-launch, so
	// launch_application starts it without looking for a running one.
	if (isRunning)
		identity.flags = running.flags;
	else if (!read_identity(path, &identity))
		identity.flags = B_MULTIPLE_LAUNCH;
	return launch_application(path, identity, message, argc, args, useArgv, team);
}

status_t launch_by_ref(const entry_ref* ref, const BMessage* message, int argc,
                       const char* const* args, bool useArgv, team_id* team)
{
	std::string path = path_of_ref(ref);
	if (path.empty())
		return B_BAD_VALUE;
	app_identity identity;
	if (read_identity(path, &identity))
		return launch_application(path, identity, message, argc, args, useArgv, team);

	// A document: its preferred application opens it. Anything else that happens to be
	// executable is opened, never run, so that opening a search result cannot start a program.
	if (access(path.c_str(), F_OK) != 0)
		return B_ENTRY_NOT_FOUND;
	// A message or arguments meant for an application are not passed on here: xdg-open gets the
	// path alone.
	std::string opener = RosterLauncher::FindInPath("xdg-open");
	if (opener.empty())
		return B_LAUNCH_FAILED_APP_NOT_FOUND;
	return RosterLauncher::Start(opener, {"xdg-open", path}, nullptr, team);
}

} // namespace

const BRoster* be_roster = &sRoster;

app_info::app_info() : thread(-1), team(-1), flags(0)
{
	signature[0] = '\0';
}

BRoster::BRoster()
{
	BMessenger::SetRemoteResolver(&RosterTarget::Resolve);
}

bool BRoster::IsRunning(const char* signature) const
{
	return TeamFor(signature) >= 0;
}

bool BRoster::IsRunning(const entry_ref* ref) const
{
	return TeamFor(ref) >= 0;
}

team_id BRoster::TeamFor(const char* signature) const
{
	roster_record record;
	if (signature == nullptr || !RosterRegistry::FindRunning(signature, -1, &record))
		return B_ERROR;
	return record.team;
}

team_id BRoster::TeamFor(const entry_ref* ref) const
{
	roster_record record;
	if (!find_running_by_path(path_of_ref(ref), &record))
		return B_ERROR;
	return record.team;
}

void BRoster::GetAppList(BList* teamIDList) const
{
	GetAppList(nullptr, teamIDList);
}

void BRoster::GetAppList(const char* signature, BList* teamIDList) const
{
	if (teamIDList == nullptr)
		return;
	// The ids are stored as pointer values, not as addresses of anything, so there is nothing to
	// free and they must be read back with the same cast. They are added after whatever the list
	// already holds.
	for (const roster_record& record : RosterRegistry::RunningApps()) {
		if (signature == nullptr ||
		    RosterRegistry::SameSignature(signature, record.signature.c_str()))
			teamIDList->AddItem(reinterpret_cast<void*>(intptr_t(record.team)));
	}
}

status_t BRoster::GetAppInfo(const char* signature, app_info* info) const
{
	roster_record record;
	if (signature == nullptr || info == nullptr)
		return B_BAD_VALUE;
	if (!RosterRegistry::FindRunning(signature, -1, &record))
		return B_ERROR;
	fill_info(record, info);
	return B_OK;
}

status_t BRoster::GetAppInfo(const entry_ref* ref, app_info* info) const
{
	roster_record record;
	// A null ref is not refused here: it yields an empty path, matches nothing and gives B_ERROR.
	if (info == nullptr)
		return B_BAD_VALUE;
	if (!find_running_by_path(path_of_ref(ref), &record))
		return B_ERROR;
	fill_info(record, info);
	return B_OK;
}

status_t BRoster::FindApp(const char* signature, entry_ref* app) const
{
	if (signature == nullptr || app == nullptr)
		return B_BAD_VALUE;
	std::string path;
	// The installed executable goes before the running one, the same order as in
	// launch_by_signature, so both name the same file.
	if (RosterDesktopEntries::FindExecutable(signature, &path) != B_OK) {
		roster_record record;
		if (!RosterRegistry::FindRunning(signature, -1, &record))
			return B_LAUNCH_FAILED_APP_NOT_FOUND;
		path = record.path;
	}
	return get_ref_for_path(path.c_str(), app) == B_OK ? B_OK : B_LAUNCH_FAILED_APP_NOT_FOUND;
}

status_t BRoster::FindApp(const entry_ref* ref, entry_ref* app) const
{
	if (ref == nullptr || app == nullptr)
		return B_BAD_VALUE;
	app_identity identity;
	// An application is its own answer. A document gets the not-found status; its preferred
	// application is not looked up.
	if (!read_identity(path_of_ref(ref), &identity))
		return B_LAUNCH_FAILED_APP_NOT_FOUND;
	*app = *ref;
	return B_OK;
}

status_t BRoster::Launch(const char* signature, BMessage* initialMessage, team_id* appTeam) const
{
	return launch_by_signature(signature, initialMessage, 0, nullptr, false, appTeam);
}

status_t BRoster::Launch(const char* signature, int argc, const char* const* args,
                         team_id* appTeam) const
{
	// Argument mode holds even with argc 0: a new process then gets just its path as argv, and a
	// running single-launch one gets B_SILENT_RELAUNCH.
	return launch_by_signature(signature, nullptr, argc, args, true, appTeam);
}

status_t BRoster::Launch(const entry_ref* ref, const BMessage* initialMessage,
                         team_id* appTeam) const
{
	return launch_by_ref(ref, initialMessage, 0, nullptr, false, appTeam);
}

status_t BRoster::Launch(const entry_ref* ref, int argc, const char* const* args,
                         team_id* appTeam) const
{
	return launch_by_ref(ref, nullptr, argc, args, true, appTeam);
}
