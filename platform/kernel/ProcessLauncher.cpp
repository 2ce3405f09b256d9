#include "platform/kernel/ProcessLauncher.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <initializer_list>
#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace {

status_t init_attributes(posix_spawnattr_t* attr, ProcessLauncher::Group group)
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
	short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
	if (group == ProcessLauncher::Group::kOwn) {
		posix_spawnattr_setpgroup(attr, 0);
		flags |= POSIX_SPAWN_SETPGROUP;
	} else if (group == ProcessLauncher::Group::kSession) {
		flags |= POSIX_SPAWN_SETSID;
	}
	posix_spawnattr_setflags(attr, flags);
	return B_OK;
}

int add_standard_input(posix_spawn_file_actions_t* actions, int input)
{
	if (input == ProcessLauncher::kNullInput)
		return posix_spawn_file_actions_addopen(actions, 0, "/dev/null", O_RDONLY, 0);
	if (input >= 0)
		return posix_spawn_file_actions_adddup2(actions, input, 0);
	return 0;
}

status_t init_file_actions(posix_spawn_file_actions_t* actions,
                           const ProcessLauncher::Options& options)
{
	int error = posix_spawn_file_actions_init(actions);
	if (error != 0)
		return B_FROM_POSIX_ERROR(error);
	error = add_standard_input(actions, options.standardInput);
	if (error == 0 && options.standardErrorPath != nullptr) {
		error = posix_spawn_file_actions_addopen(actions, 2, options.standardErrorPath,
		                                         O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0600);
	}
	if (error == 0 && options.standardError >= 0)
		error = posix_spawn_file_actions_adddup2(actions, options.standardError, 2);
	// A descriptor duplicated onto itself loses its close-on-exec in the child only.
	if (error == 0 && options.passOn >= 0)
		error = posix_spawn_file_actions_adddup2(actions, options.passOn, options.passOn);
	if (error != 0) {
		posix_spawn_file_actions_destroy(actions);
		return B_FROM_POSIX_ERROR(error);
	}
	if (options.closeOthers) {
		// Close-on-exec still guards the descriptors opened that way; the child runs without.
		(void)posix_spawn_file_actions_addclosefrom_np(actions, 3);
	}
	return B_OK;
}

void* reap(void* child)
{
	const pid_t pid = pid_t(reinterpret_cast<intptr_t>(child));
	int status;
	while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
	}
	return nullptr;
}

// A small detached thread waits for the child. Without one (no threads left) the child stays a
// zombie until the program ends, which harms nothing else.
void reap_when_done(pid_t pid)
{
	pthread_attr_t attr;
	if (pthread_attr_init(&attr) != 0)
		return;
	pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
	pthread_attr_setstacksize(&attr, 64 * 1024);
	pthread_t thread;
	(void)pthread_create(&thread, &attr, reap, reinterpret_cast<void*>(intptr_t(pid)));
	pthread_attr_destroy(&attr);
}

} // namespace

status_t ProcessLauncher::Start(const char* path, char* const* argv, const Options& options,
                                pid_t* pid)
{
	if (path == nullptr || argv == nullptr || argv[0] == nullptr)
		return B_BAD_VALUE;
	if (options.closeOthers && options.passOn >= 0)
		return B_BAD_VALUE;
	if (options.standardErrorPath != nullptr && options.standardError >= 0)
		return B_BAD_VALUE;
	posix_spawnattr_t attr;
	status_t status = init_attributes(&attr, options.group);
	if (status != B_OK)
		return status;
	posix_spawn_file_actions_t actions;
	status = init_file_actions(&actions, options);
	if (status != B_OK) {
		posix_spawnattr_destroy(&attr);
		return status;
	}
	char* const* envp = options.environment != nullptr ? options.environment : environ;
	pid_t child = -1;
	// Returns once the child has executed the program, or with the reason it could not.
	int error = posix_spawn(&child, path, &actions, &attr, argv, envp);
	posix_spawn_file_actions_destroy(&actions);
	posix_spawnattr_destroy(&attr);
	if (error != 0)
		return B_FROM_POSIX_ERROR(error);
	if (options.reapWhenDone)
		reap_when_done(child);
	if (pid != nullptr)
		*pid = child;
	return B_OK;
}
