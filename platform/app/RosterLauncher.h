#pragma once

// RosterLauncher: starts programs detached from the caller (ProcessLauncher): in a session of
// their own, reaped by a thread of ours when they end, so that they are nobody's child to wait
// for and outlive the program; an argument vector, never a shell. An application's first
// message travels in an anonymous memory file whose descriptor the new process finds in the
// environment variable ROSTER_LAUNCH_MESSAGE_FD (BApplication reads and removes it). Any
// thread; returns once the program has been executed (or failed to be).

#include <string>
#include <vector>

#include "platform/app/Message.h"

class RosterLauncher {
public:
	static constexpr const char* kMessageVariable = "ROSTER_LAUNCH_MESSAGE_FD";

	// Executes path with argv (argv[0] included); *team gets the new process's pid.
	[[nodiscard]] static status_t Start(const std::string& path,
	                                    const std::vector<std::string>& argv,
	                                    const BMessage* initialMessage, team_id* team);
	// The full path of a program found in $PATH, or "" when there is none.
	static std::string FindInPath(const char* program);
	// Reads the launch message handed over by the launcher, if any, and forgets the variable.
	[[nodiscard]] static status_t TakeLaunchMessage(BMessage* message);
};
