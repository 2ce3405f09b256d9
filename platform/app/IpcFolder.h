#pragma once

// IpcFolder: the private per-user folder that holds the roster's sockets, locks and records:
// $XDG_RUNTIME_DIR/rummixfinder-roster, else rummixfinder-roster-<uid> in the system temp
// folder. It is created with mode 0700 and accepted only when it is a real folder (not a link)
// owned by this user with no access for anyone else. Any thread.

#include <string>

#include "platform/support/SupportDefs.h"

class IpcFolder {
public:
	// The folder's path, created when missing; a status when it cannot be made safe, which the
	// first time is also said on standard error.
	[[nodiscard]] static status_t Get(std::string* path);
	// Checks one folder as above, creating it (0700) when missing.
	[[nodiscard]] static status_t MakeSafe(const std::string& path);
};
