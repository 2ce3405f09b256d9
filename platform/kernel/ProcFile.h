#pragma once

// Reading the kernel's files about a process (/proc/<pid>/stat, environ, ...). Any thread.

#include <string>
#include <sys/types.h>
#include <vector>

#include "platform/support/SupportDefs.h"

// Reads /proc/<pid>/<name> whole into `contents`. B_OK on success; a process that is between
// two programs or on its way out cannot be read for a moment and gives
// B_FROM_POSIX_ERROR(ESRCH); one that is gone, B_ENTRY_NOT_FOUND; another user's,
// B_PERMISSION_DENIED. `contents` is empty unless B_OK.
status_t read_proc_file(pid_t pid, const char* name, std::string* contents);

// The fields of /proc/<pid>/stat that follow the command name, which may itself hold blanks
// and parentheses: fields[0] is the state (the file's third field), fields[1] the parent,
// fields[19] the start time. Fails as read_proc_file does, and with B_BAD_DATA on a file
// without a command name.
status_t read_proc_stat(pid_t pid, std::vector<std::string>* fields);
