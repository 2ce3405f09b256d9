#pragma once

// RosterDesktopEntries: finds installed applications by signature through their desktop entries,
// where the key X-Rummixfinder-Signature names the signature and TryExec or Exec the program.
// The folders searched: share/applications beside the running executable's folder (so a
// program in build/app/ or <prefix>/bin/ finds the stand-ins that came with it), then the XDG
// data folders ($XDG_DATA_HOME/applications, then each of $XDG_DATA_DIRS). A program that an
// entry of the program's own folder names without a path is looked for beside the running
// executable before PATH. Entries marked Hidden are skipped; the first folder that has one
// wins. Stateless; any thread.

#include <string>
#include <vector>

#include "platform/support/SupportDefs.h"

class RosterDesktopEntries {
public:
	static constexpr const char* kSignatureKey = "X-Rummixfinder-Signature";

	// The absolute path of the executable for the signature.
	[[nodiscard]] static status_t FindExecutable(const char* signature, std::string* path);
	// The folders searched, in order.
	static std::vector<std::string> ApplicationFolders();
	// The program named by an Exec value: its first word, unquoted.
	static std::string ProgramOfExec(const std::string& exec);
};
