#include "search/ShellCommand.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/kernel/ProcessLauncher.h"
#include "search/SearchPaths.h"

namespace {

// The groups that ShellCommands have running, for KillAll. A fixed table of atomics, so that
// a signal handler may read it; a command that finds it full is simply not listed.
constexpr int kListedGroups = 512;
std::atomic<pid_t> sGroups[kListedGroups];

int list_group(pid_t pid)
{
	for (int i = 0; i < kListedGroups; i++) {
		pid_t none = 0;
		if (sGroups[i].compare_exchange_strong(none, pid))
			return i;
	}
	return -1;
}

void unlist_group(int slot)
{
	if (slot >= 0)
		sGroups[slot].store(0);
}

} // namespace

ShellCommand::ShellCommand(bool watchEnd)
    : fPid(-1), fEndDescriptor(-1), fWatchEnd(watchEnd), fSlot(-1), fKilled(false)
{
}

ShellCommand::~ShellCommand()
{
	if (!IsRunning())
		return;
	Kill();
	int waitStatus;
	(void)Wait(&waitStatus); // the shell was killed; only the reaping is left
}

status_t ShellCommand::Start(const char* command, const char* errorPath, char* const* environment)
{
	if (command == nullptr)
		return B_BAD_VALUE;

	std::lock_guard<std::mutex> lock(fLock);
	if (fKilled)
		return B_INTERRUPTED;
	if (fPid > 0)
		return B_BUSY;

	std::string shell = shell_path();

	// A group of its own, so that Kill ends the shell and the grep it starts together.
	// Standard input from /dev/null: in a group of its own grep is not in the terminal's
	// foreground, and a read from the terminal would stop it. Only standard output and error
	// are inherited besides: a descriptor of ours left open in grep (a socket, or a settings
	// file whose lock goes with it) would outlive our use of it.
	ProcessLauncher::Options options;
	options.group = ProcessLauncher::Group::kOwn;
	options.standardInput = ProcessLauncher::kNullInput;
	options.standardErrorPath = errorPath;
	options.environment = environment;
	options.closeOthers = true;
	// Nothing of a search outlives the program, however it ends: the shell is killed when the
	// thread that started it ends, and the programs it runs in its own place keep that.
	options.endWithCaller = true;
	// The start returns before the shell has executed, so that one thread can start the
	// commands of a whole machine's processors; the area is ours until Wait has reaped it.
	options.area = &fArea;
	// Close-on-exec, as every pidfd is; without one the waiting thread blocks on this shell.
	int endDescriptor = -1;
	options.endDescriptor = fWatchEnd ? &endDescriptor : nullptr;
	char name[] = "sh";
	char option[] = "-c";
	char* argv[] = {name, option, const_cast<char*>(command), nullptr};
	pid_t pid = -1;
	status_t status = ProcessLauncher::Start(shell.c_str(), argv, options, &pid);
	if (status != B_OK)
		return status;

	// The child has its group when Start returns, so a Kill from now on reaches it.
	fPid = pid;
	fSlot = list_group(pid);
	fEndDescriptor = endDescriptor;
	return B_OK;
}

status_t ShellCommand::Wait(int* waitStatus)
{
	if (waitStatus == nullptr)
		return B_BAD_VALUE;
	pid_t pid;
	{
		std::lock_guard<std::mutex> lock(fLock);
		pid = fPid;
	}
	if (pid <= 0)
		return B_NO_INIT;

	// Waited for without reaping: the shell's pid, and with it the group's id, stays ours
	// until Reap, so a Kill in between cannot reach another process.
	siginfo_t info;
	while (waitid(P_PID, pid, &info, WEXITED | WNOWAIT) < 0) {
		if (errno == EINTR)
			continue;
		status_t status = B_FROM_POSIX_ERROR(errno);
		std::lock_guard<std::mutex> lock(fLock);
		unlist_group(fSlot);
		fSlot = -1;
		fPid = -1;
		CloseEndDescriptor();
		return status;
	}

	std::lock_guard<std::mutex> lock(fLock);
	Reap(waitStatus);
	return fArea.StartError();
}

void ShellCommand::Reap(int* waitStatus)
{
	// Whatever the shell left behind in its group (a command put in the background by a raw
	// search text) ends with it: nothing of a search outlives it.
	(void)kill(-fPid, SIGKILL);
	unlist_group(fSlot);
	fSlot = -1;
	while (waitpid(fPid, waitStatus, 0) < 0 && errno == EINTR) {
	}
	fPid = -1;
	CloseEndDescriptor();
}

void ShellCommand::CloseEndDescriptor()
{
	if (fEndDescriptor >= 0)
		close(fEndDescriptor);
	fEndDescriptor = -1;
}

int ShellCommand::EndDescriptor() const
{
	std::lock_guard<std::mutex> lock(fLock);
	return fEndDescriptor;
}

void ShellCommand::Kill()
{
	std::lock_guard<std::mutex> lock(fLock);
	fKilled = true;
	if (fPid > 0)
		(void)kill(-fPid, SIGKILL);
}

bool ShellCommand::IsRunning() const
{
	std::lock_guard<std::mutex> lock(fLock);
	return fPid > 0;
}

void ShellCommand::KillAll()
{
	for (std::atomic<pid_t>& group : sGroups) {
		pid_t pid = group.load();
		if (pid > 0)
			(void)kill(-pid, SIGKILL);
	}
}

status_t run_shell_command(const char* command, int* waitStatus)
{
	if (command == nullptr || waitStatus == nullptr)
		return B_BAD_VALUE;
	ShellCommand shell;
	status_t status = shell.Start(command);
	if (status != B_OK)
		return status;
	return shell.Wait(waitStatus);
}
