#pragma once

// Runs one command line through the shell, as system() does, but safe to call from several
// threads at once and with a chosen environment. Any thread may call it.

#include "platform/support/SupportDefs.h"

// Runs `command` with the shell's -c, in the process environment, or with LC_ALL=C in place of
// any LC_ALL when `cLocale` is true, and waits for it. On B_OK, *waitStatus holds the shell's
// wait status (see waitpid); a negative status means the shell could not be run or waited for.
[[nodiscard]] status_t run_shell_command(const char* command, bool cLocale, int* waitStatus);
