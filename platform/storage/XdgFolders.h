#pragma once

// The user's home folder and the XDG base folders, found one way for every caller.
// - Home: $HOME when it is an absolute path, else the password database's entry of the user.
// - Data folders: $XDG_DATA_HOME when absolute, else <home>/.local/share; then each absolute
//   entry of $XDG_DATA_DIRS (else /usr/local/share:/usr/share).
// - Config folders: $XDG_CONFIG_HOME when absolute, else <home>/.config; then each absolute
//   entry of $XDG_CONFIG_DIRS (else /etc/xdg).
// Relative entries are ignored, as the base-directory rules ask; a folder that comes again is
// dropped, the first place it comes counting. The variables come from a lookup, the process's
// own environment by default, so that a caller holding a snapshot of another environment (the
// editor stand-in's) follows the same rules. Free functions; any thread.

#include <functional>
#include <string>
#include <vector>

#include "platform/support/SupportDefs.h"

// A variable's value, "" when it is unset.
using environment_lookup = std::function<std::string(const char* name)>;

std::string process_environment(const char* name);

[[nodiscard]] status_t find_home_folder(const environment_lookup& lookup, std::string* home);
std::vector<std::string> xdg_data_folders(const environment_lookup& lookup = process_environment);
std::vector<std::string> xdg_config_folders(const environment_lookup& lookup = process_environment);
