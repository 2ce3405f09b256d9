#pragma once

// BRoster: the registry of running applications and the way to start them. Applications are
// found by signature through their desktop entries, reached over Unix domain sockets in a
// private per-user folder, and started detached (documents through the desktop's preferred
// application). One process-wide object, be_roster; every member may be called from any
// thread, and none waits on a launched program.
//
// DO: treat every failure as "not available": a status other than B_OK from FindApp means the
// application is not installed.
// DO NOT: call Launch from the main thread in a loop waiting for a window: it returns as soon
// as the program is started or the message is handed over.

#include <vector>

#include "platform/app/Messenger.h"
#include "platform/storage/EntryRef.h"
#include "platform/storage/StorageDefs.h"

class BList;

// Launch flags, as kept in an application's identity.
enum : uint32 {
	B_SINGLE_LAUNCH = 0x0,
	B_MULTIPLE_LAUNCH = 0x1,
	B_EXCLUSIVE_LAUNCH = 0x2,
	B_LAUNCH_MASK = 0x3,
	B_BACKGROUND_APP = 0x4,
	B_ARGV_ONLY = 0x8,
};

struct app_info {
	app_info();

	thread_id thread;
	team_id team;
	uint32 flags;
	entry_ref ref;
	char signature[B_MIME_TYPE_LENGTH];
};

class BRoster {
public:
	BRoster();
	BRoster(const BRoster&) = delete;
	BRoster& operator=(const BRoster&) = delete;

	bool IsRunning(const char* signature) const;
	bool IsRunning(const entry_ref* ref) const;
	// The team of a running application, or B_ERROR when none runs.
	team_id TeamFor(const char* signature) const;
	team_id TeamFor(const entry_ref* ref) const;
	// The teams of every running application.
	void GetAppList(BList* teamIDList) const;
	void GetAppList(const char* signature, BList* teamIDList) const;
	status_t GetAppInfo(const char* signature, app_info* info) const;
	status_t GetAppInfo(const entry_ref* ref, app_info* info) const;

	// The executable of the application with this signature: a desktop entry that names it (key
	// X-Rummixfinder-Signature) in the program's own share/applications or the XDG data
	// folders, else a running instance.
	// B_LAUNCH_FAILED_APP_NOT_FOUND when there is none.
	status_t FindApp(const char* signature, entry_ref* app) const;
	// The application of a document: the file itself when it is an application.
	status_t FindApp(const entry_ref* ref, entry_ref* app) const;

	// Starts the application with the message as its first message. When it is a single-launch
	// application that runs already, the message goes to the running one and the call answers
	// B_ALREADY_RUNNING. A B_REFS_RECEIVED message arrives in RefsReceived before ReadyToRun.
	status_t Launch(const char* signature, BMessage* initialMessage = nullptr,
	                team_id* appTeam = nullptr) const;
	status_t Launch(const char* signature, int argc, const char* const* args,
	                team_id* appTeam = nullptr) const;
	// An application file is started as above. Any other file is a document: it opens in its
	// preferred application (xdg-open), and *appTeam, when asked for, gets that helper's team.
	status_t Launch(const entry_ref* ref, const BMessage* initialMessage = nullptr,
	                team_id* appTeam = nullptr) const;
	status_t Launch(const entry_ref* ref, int argc, const char* const* args,
	                team_id* appTeam = nullptr) const;
};

extern const BRoster* be_roster;
