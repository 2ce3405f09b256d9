#include "search/ShellCommand.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "search/SearchPaths.h"

extern char** environ;

namespace {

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

// The child starts with no blocked signals and the default actions for the signals that a
// toolkit or a test runner may have changed, as a shell started from a terminal would.
status_t init_spawn_attributes(posix_spawnattr_t* attr)
{
	int error = posix_spawnattr_init(attr);
	if (error != 0)
		return B_FROM_POSIX_ERROR(error);
	sigset_t none;
	sigemptyset(&none);
	sigset_t defaults;
	sigemptyset(&defaults);
	for (int signal : {SIGPIPE, SIGINT, SIGQUIT, SIGCHLD, SIGTERM, SIGHUP})
		sigaddset(&defaults, signal);
	posix_spawnattr_setsigmask(attr, &none);
	posix_spawnattr_setsigdefault(attr, &defaults);
	posix_spawnattr_setflags(attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
	return B_OK;
}

} // namespace

status_t run_shell_command(const char* command, bool cLocale, int* waitStatus)
{
	if (command == nullptr || waitStatus == nullptr)
		return B_BAD_VALUE;

	std::string shell = shell_path();
	std::vector<char*> envp;
	if (cLocale)
		envp = c_locale_environment();

	posix_spawnattr_t attr;
	status_t status = init_spawn_attributes(&attr);
	if (status != B_OK)
		return status;

	// The shell gets standard input, output and error only: a descriptor of ours left open in
	// grep (a socket, or a settings file whose lock goes with it) would outlive our use of it.
	posix_spawn_file_actions_t actions;
	int error = posix_spawn_file_actions_init(&actions);
	if (error != 0) {
		posix_spawnattr_destroy(&attr);
		return B_FROM_POSIX_ERROR(error);
	}
	(void)posix_spawn_file_actions_addclosefrom_np(&actions, 3); // grep runs well without it

	char name[] = "sh";
	char option[] = "-c";
	char* argv[] = {name, option, const_cast<char*>(command), nullptr};
	pid_t pid = -1;
	error =
	    posix_spawn(&pid, shell.c_str(), &actions, &attr, argv, cLocale ? envp.data() : environ);
	posix_spawn_file_actions_destroy(&actions);
	posix_spawnattr_destroy(&attr);
	if (error != 0)
		return B_FROM_POSIX_ERROR(error);

	// Only this child's status is taken, so other children of the process are left alone.
	while (waitpid(pid, waitStatus, 0) < 0) {
		if (errno != EINTR)
			return B_FROM_POSIX_ERROR(errno);
	}
	return B_OK;
}
