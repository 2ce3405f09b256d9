#include "search/ShellCommand.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "search/SearchPaths.h"

extern char** environ;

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

// The process environment, with LC_ALL=C in place of any LC_ALL the user set. The strings stay
// owned by the environment; the vector only points at them.
std::vector<char*> c_locale_environment()
{
	static char cLocale[] = "LC_ALL=C";
	std::vector<char*> envp;
	for (char** entry = environ; entry != nullptr && *entry != nullptr; entry++) {
		if (strncmp(*entry, "LC_ALL=", 7) != 0)
			envp.push_back(*entry);
	}
	envp.push_back(cLocale);
	envp.push_back(nullptr);
	return envp;
}

// The child starts in a process group of its own, with no blocked signals and the default
// actions for the signals that a toolkit or a test runner may have changed, as a shell started
// from a terminal would.
status_t init_spawn_attributes(posix_spawnattr_t* attr)
{
	int error = posix_spawnattr_init(attr);
	if (error != 0)
		return B_FROM_POSIX_ERROR(error);
	sigset_t none;
	sigemptyset(&none);
	sigset_t defaults;
	sigemptyset(&defaults);
	for (int signal : {SIGPIPE, SIGINT, SIGQUIT, SIGCHLD, SIGTERM, SIGHUP, SIGTTIN, SIGTTOU})
		sigaddset(&defaults, signal);
	posix_spawnattr_setsigmask(attr, &none);
	posix_spawnattr_setsigdefault(attr, &defaults);
	posix_spawnattr_setpgroup(attr, 0);
	posix_spawnattr_setflags(attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF |
	                                   POSIX_SPAWN_SETPGROUP);
	return B_OK;
}

// Standard input from /dev/null: in a group of its own grep is not in the terminal's
// foreground, and a read from the terminal would stop it. Only standard output and error are
// inherited besides: a descriptor of ours left open in grep (a socket, or a settings file whose
// lock goes with it) would outlive our use of it.
status_t init_file_actions(posix_spawn_file_actions_t* actions)
{
	int error = posix_spawn_file_actions_init(actions);
	if (error != 0)
		return B_FROM_POSIX_ERROR(error);
	error = posix_spawn_file_actions_addopen(actions, 0, "/dev/null", O_RDONLY, 0);
	if (error != 0) {
		posix_spawn_file_actions_destroy(actions);
		return B_FROM_POSIX_ERROR(error);
	}
	(void)posix_spawn_file_actions_addclosefrom_np(actions, 3); // grep runs well without it
	return B_OK;
}

} // namespace

ShellCommand::ShellCommand() : fPid(-1), fSlot(-1), fKilled(false)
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

status_t ShellCommand::Start(const char* command, bool cLocale)
{
	if (command == nullptr)
		return B_BAD_VALUE;

	std::lock_guard<std::mutex> lock(fLock);
	if (fKilled)
		return B_INTERRUPTED;
	if (fPid > 0)
		return B_BUSY;

	std::string shell = shell_path();
	std::vector<char*> envp;
	if (cLocale)
		envp = c_locale_environment();

	posix_spawnattr_t attr;
	status_t status = init_spawn_attributes(&attr);
	if (status != B_OK)
		return status;
	posix_spawn_file_actions_t actions;
	status = init_file_actions(&actions);
	if (status != B_OK) {
		posix_spawnattr_destroy(&attr);
		return status;
	}

	char name[] = "sh";
	char option[] = "-c";
	char* argv[] = {name, option, const_cast<char*>(command), nullptr};
	pid_t pid = -1;
	int error =
	    posix_spawn(&pid, shell.c_str(), &actions, &attr, argv, cLocale ? envp.data() : environ);
	posix_spawn_file_actions_destroy(&actions);
	posix_spawnattr_destroy(&attr);
	if (error != 0)
		return B_FROM_POSIX_ERROR(error);

	// posix_spawn returns once the child has its group, so a Kill from now on reaches it.
	fPid = pid;
	fSlot = list_group(pid);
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
		return status;
	}

	std::lock_guard<std::mutex> lock(fLock);
	Reap(waitStatus);
	return B_OK;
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

status_t run_shell_command(const char* command, bool cLocale, int* waitStatus)
{
	if (command == nullptr || waitStatus == nullptr)
		return B_BAD_VALUE;
	ShellCommand shell;
	status_t status = shell.Start(command, cLocale);
	if (status != B_OK)
		return status;
	return shell.Wait(waitStatus);
}
