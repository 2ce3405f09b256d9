#pragma once

// ShellCommand: one command line run through the shell, as system() does, but in a process
// group of its own, so that the shell and everything it starts (grep, which the shell forks)
// can be ended together; safe to use from several threads at once.
//
// The thread that starts a command waits for it. Kill may be called from any other thread at
// any time (a window's Cancel): it ends the whole group and makes the waiting thread return.
// The group's id stays valid until Wait has reaped the shell, so Kill never reaches a process
// that is not ours. Only the groups of ShellCommands are ever signalled: other children of the
// program (an editor, a file manager) are never touched.
//
// The shell's standard input is /dev/null, and it inherits no descriptor of ours but standard
// output and error (or a file of the caller's for standard error).

#include <mutex>
#include <sys/types.h>

#include "platform/kernel/LaunchArea.h"
#include "platform/support/SupportDefs.h"

class ShellCommand {
public:
	// With `watchEnd`, each start gives a descriptor that tells when the shell has ended
	// (EndDescriptor).
	explicit ShellCommand(bool watchEnd = false);
	// A command still running is killed and reaped.
	~ShellCommand();

	ShellCommand(const ShellCommand&) = delete;
	ShellCommand& operator=(const ShellCommand&) = delete;

	// Runs `command` with the shell's -c, in the process environment or in `environment`
	// (nullptr last; the decoder that the command starts chooses grep's locale). Returns as
	// soon as the shell's process exists, without waiting for it to execute the shell; fails
	// when one runs already, or no process can be started. A shell that cannot be executed is
	// told by Wait (or here, where the start must wait for the exec). With
	// `errorPath`, the standard error of the shell and of all it starts goes into the file
	// there, created or emptied, instead of ours.
	[[nodiscard]] status_t Start(const char* command, const char* errorPath = nullptr,
	                             char* const* environment = nullptr);
	// Waits until the shell has ended, then ends whatever it left running in its group and
	// reaps it. On B_OK *waitStatus holds the shell's wait status (see waitpid); a shell that
	// could not be executed gives the reason (B_ENTRY_NOT_FOUND, ...).
	[[nodiscard]] status_t Wait(int* waitStatus);
	// Ends the group (SIGKILL) if it still runs, and makes every later Start fail with
	// B_INTERRUPTED. Any thread; the waiting thread then returns.
	void Kill();
	// Whether a shell has been started and not yet reaped.
	bool IsRunning() const;
	// A descriptor that polls readable once the shell has ended, for a thread that waits for
	// the first of several commands to end; -1 when no shell runs or the system gave none.
	// Closed by Wait, which then no longer blocks.
	int EndDescriptor() const;

	// Ends every group that ShellCommands of this process have running (SIGKILL), without
	// waiting. Async-signal-safe: meant for a last-chance exit path, which then need not
	// wait for the workers that started them.
	static void KillAll();

private:
	void Reap(int* waitStatus);
	void CloseEndDescriptor();

	mutable std::mutex fLock;
	// What the shell's process runs on until it has executed the shell.
	LaunchArea fArea;
	// The shell's pid, which is also its group's id; -1 when none runs.
	pid_t fPid;
	// The pidfd of the shell, or -1.
	int fEndDescriptor;
	const bool fWatchEnd;
	// The slot of the process-wide table that KillAll reads; -1 when not listed.
	int fSlot;
	bool fKilled;
};

// Runs `command` like ShellCommand::Start and waits for it. On B_OK, *waitStatus holds the
// shell's wait status (see waitpid); a negative status means the shell could not be run or
// waited for.
[[nodiscard]] status_t run_shell_command(const char* command, int* waitStatus);
