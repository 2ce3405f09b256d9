#pragma once

// RosterRegistry: the records of the running applications of this user, kept in the private
// roster folder (IpcFolder): for each team a socket "team-<pid>.sock" and a record
// "team-<pid>.info" (a flattened message: signature, team, flags, executable path, process
// start time); for each single-launch signature a lock "app-<key>.lock", held by the running
// instance, and its socket "app-<key>.sock". Records of processes that have gone are removed
// when met. Stateless; any thread.

#include <string>
#include <vector>

#include "platform/app/Message.h"

struct roster_record {
	team_id team = -1;
	uint32 flags = 0;
	std::string signature;
	std::string path;
	uint64 startTime = 0;
};

class RosterRegistry {
public:
	[[nodiscard]] static status_t Folder(std::string* folder);

	// A file-name key for a signature: signatures compare without case.
	static std::string SignatureKey(const char* signature);
	static std::string TeamSocketPath(const std::string& folder, team_id team);
	static std::string TeamRecordPath(const std::string& folder, team_id team);
	static std::string AppSocketPath(const std::string& folder, const char* signature);
	static std::string AppLockPath(const std::string& folder, const char* signature);

	// Every running application, in team order.
	static std::vector<roster_record> RunningApps();
	// A running application by signature (any team when team is -1) or by team (signature
	// nullptr). Prefers the single-launch instance of a signature.
	static bool FindRunning(const char* signature, team_id team, roster_record* record);

	[[nodiscard]] static status_t WriteRecord(const std::string& folder,
	                                          const roster_record& record);
	static void RecordToMessage(const roster_record& record, BMessage* message);
	[[nodiscard]] static status_t RecordFromMessage(const BMessage& message, roster_record* record);

	// The start time of a process in clock ticks since boot (0 when it does not exist); tells a
	// recycled pid from the process that wrote a record.
	static uint64 ProcessStartTime(pid_t pid);
	static bool SameSignature(const char* a, const char* b);
};
