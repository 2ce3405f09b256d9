#include "platform/kernel/ProcessLauncher.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <initializer_list>
#include <pthread.h>
#include <sched.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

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

// A standard descriptor that is opened anew is closed first, so that the open takes its number:
// a caller at its descriptor limit has no other number free.
int add_standard_input(posix_spawn_file_actions_t* actions, int input)
{
	if (input == ProcessLauncher::kNullInput) {
		int error = posix_spawn_file_actions_addclose(actions, 0);
		return error != 0 ? error
		                  : posix_spawn_file_actions_addopen(actions, 0, "/dev/null", O_RDONLY, 0);
	}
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
	if (error == 0 && options.standardErrorPath != nullptr)
		error = posix_spawn_file_actions_addclose(actions, 2);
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

// The child of the own steps shares our memory and runs on a stack of its own until it
// executes, while the caller waits. It must touch nothing of ours but this record, and calls
// nothing but the kernel: no allocation, no lock, no sanitizer's bookkeeping.
struct ChildSteps {
	const char* path;
	char* const* argv;
	char* const* envp;
	ProcessLauncher::Group group;
	int standardInput;
	const char* standardErrorPath;
	int standardError;
	int passOn;
	bool closeOthers;
	pid_t parent;
	// The reason a step failed, set by the child before it exits; written into `errorPipe`
	// too when that is not -1 (a child that does not share our memory).
	volatile int error;
	int errorPipe;
};

// The kernel's form of a signal action.
struct KernelSignalAction {
	void* handler;
	unsigned long flags;
	void* restorer;
	unsigned long mask;
};

#define CHILD_STEP __attribute__((no_sanitize("address", "thread", "undefined"), noinline))
#define CHILD_FAIL_WITH(reason)                                                                    \
	do {                                                                                           \
		steps->error = (reason);                                                                   \
		if (steps->errorPipe >= 0) {                                                               \
			int failure = steps->error;                                                            \
			(void)syscall(SYS_write, steps->errorPipe, &failure, sizeof(failure));                 \
		}                                                                                          \
		syscall(SYS_exit_group, 127);                                                              \
	} while (0)
#define CHILD_FAIL() CHILD_FAIL_WITH(errno != 0 ? errno : ECHILD)

CHILD_STEP int run_child_steps(void* data)
{
	ChildSteps* steps = static_cast<ChildSteps*>(data);
	// Handlers of ours would run on our memory: every caught signal goes back to its default,
	// and so do the ones a toolkit or watcher may have ignored, as posix_spawn's child does.
	for (int signal = 1; signal <= 64; signal++) {
		if (signal == SIGKILL || signal == SIGSTOP)
			continue;
		KernelSignalAction action;
		if (syscall(SYS_rt_sigaction, signal, nullptr, &action, 8) != 0)
			continue;
		bool backToDefault = signal == SIGPIPE || signal == SIGINT || signal == SIGQUIT ||
		                     signal == SIGCHLD || signal == SIGTERM || signal == SIGHUP ||
		                     signal == SIGTTIN || signal == SIGTTOU;
		if (action.handler == reinterpret_cast<void*>(SIG_DFL) ||
		    (action.handler == reinterpret_cast<void*>(SIG_IGN) && !backToDefault))
			continue;
		KernelSignalAction byDefault = {};
		byDefault.handler = reinterpret_cast<void*>(SIG_DFL);
		(void)syscall(SYS_rt_sigaction, signal, &byDefault, nullptr, 8);
	}

	if (steps->group == ProcessLauncher::Group::kOwn && syscall(SYS_setpgid, 0, 0) != 0)
		CHILD_FAIL();
	if (steps->group == ProcessLauncher::Group::kSession && syscall(SYS_setsid) < 0)
		CHILD_FAIL();

	int input = steps->standardInput;
	// A standard descriptor that is opened anew is closed first, so that the open takes its
	// number: a caller at its descriptor limit has no other number free.
	if (input == ProcessLauncher::kNullInput) {
		(void)syscall(SYS_close, 0);
		long null = syscall(SYS_openat, AT_FDCWD, "/dev/null", O_RDONLY);
		if (null < 0)
			CHILD_FAIL();
		if (null != 0) {
			if (syscall(SYS_dup3, null, 0, 0) < 0)
				CHILD_FAIL();
			(void)syscall(SYS_close, null);
		}
	} else if (input == 0) {
		(void)syscall(SYS_fcntl, 0, F_SETFD, 0);
	} else if (input > 0 && syscall(SYS_dup3, input, 0, 0) < 0) {
		CHILD_FAIL();
	}
	if (steps->standardErrorPath != nullptr) {
		(void)syscall(SYS_close, 2);
		long error = syscall(SYS_openat, AT_FDCWD, steps->standardErrorPath,
		                     O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0600);
		if (error < 0)
			CHILD_FAIL();
		if (error != 2) {
			if (syscall(SYS_dup3, error, 2, 0) < 0)
				CHILD_FAIL();
			(void)syscall(SYS_close, error);
		}
	}
	if (steps->standardError == 2) {
		(void)syscall(SYS_fcntl, 2, F_SETFD, 0);
	} else if (steps->standardError >= 0 && syscall(SYS_dup3, steps->standardError, 2, 0) < 0) {
		CHILD_FAIL();
	}
	if (steps->passOn >= 0 && syscall(SYS_fcntl, steps->passOn, F_SETFD, 0) != 0)
		CHILD_FAIL();
	if (steps->closeOthers) {
		// All but the pipe that tells a failure, which closes itself when we execute.
		unsigned int keep = steps->errorPipe >= 0 ? unsigned(steps->errorPipe) : ~0u;
		bool closed = keep <= 3 || syscall(SYS_close_range, 3, keep - 1, 0) == 0;
		if (keep < ~0u)
			closed = closed && syscall(SYS_close_range, keep + 1, ~0u, 0) == 0;
		for (long fd = 3; !closed && fd < 4096; fd++) {
			if (fd != steps->errorPipe)
				(void)syscall(SYS_close, fd);
		}
	}

	// Killed when the thread that started us ends. Had our parent gone already, nobody would
	// end us: we end here.
	if (syscall(SYS_prctl, PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0) != 0)
		CHILD_FAIL();
	if (syscall(SYS_getppid) != steps->parent)
		CHILD_FAIL_WITH(ESRCH);

	unsigned long none = 0;
	(void)syscall(SYS_rt_sigprocmask, SIG_SETMASK, &none, nullptr, 8);
	syscall(SYS_execve, steps->path, steps->argv, steps->envp);
	CHILD_FAIL();
	return 127;
}

// Starts the child by the own steps: like posix_spawn, the caller waits until the child has
// executed the program or failed to.
void init_steps(ChildSteps* steps, const char* path, char* const* argv, char* const* envp,
                const ProcessLauncher::Options& options)
{
	steps->path = path;
	steps->argv = argv;
	steps->envp = envp;
	steps->group = options.group;
	steps->standardInput = options.standardInput;
	steps->standardErrorPath = options.standardErrorPath;
	steps->standardError = options.standardError;
	steps->passOn = options.passOn;
	steps->closeOthers = options.closeOthers;
	steps->parent = getpid();
	steps->error = 0;
	steps->errorPipe = -1;
}

#if defined(__SANITIZE_THREAD__)
// ThreadSanitizer takes every clone for a fork and resets its bookkeeping in the child, which
// would be ours if the child shared our memory: its child is a fork, which reports a failed
// step through a pipe.
status_t start_ending_with_caller(const char* path, char* const* argv, char* const* envp,
                                  const ProcessLauncher::Options& options, pid_t* pid)
{
	ChildSteps steps;
	init_steps(&steps, path, argv, envp, options);
	int failure[2];
	if (pipe2(failure, O_CLOEXEC) != 0)
		return B_FROM_POSIX_ERROR(errno);
	steps.errorPipe = failure[1];
	pid_t child = fork();
	if (child == 0)
		run_child_steps(&steps);
	int forkError = errno;
	close(failure[1]);
	if (child < 0) {
		close(failure[0]);
		return B_FROM_POSIX_ERROR(forkError);
	}
	int reason = 0;
	ssize_t got;
	while ((got = read(failure[0], &reason, sizeof(reason))) < 0 && errno == EINTR) {
	}
	close(failure[0]);
	if (got == ssize_t(sizeof(reason))) {
		int status;
		while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
		}
		return B_FROM_POSIX_ERROR(reason);
	}
	*pid = child;
	return B_OK;
}
#else
// The stack that the child of the own steps runs on until it executes: one per thread, made at
// its first start and kept until the thread ends. The thread waits for its child, so it never
// lends the stack twice at once; and a stack unmapped after every start cost each start a
// flush of the address translations on every processor that our threads ran on.
class ChildStack {
public:
	static constexpr size_t kSize = 64 * 1024;

	ChildStack() = default;
	~ChildStack()
	{
		if (fBase != nullptr)
			munmap(fBase, kSize);
	}
	ChildStack(const ChildStack&) = delete;
	ChildStack& operator=(const ChildStack&) = delete;

	// The stack's top, or nullptr when no memory could be had.
	char* Top()
	{
		if (fBase == nullptr) {
			void* stack = mmap(nullptr, kSize, PROT_READ | PROT_WRITE,
			                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
			if (stack == MAP_FAILED)
				return nullptr;
			fBase = static_cast<char*>(stack);
		}
		return fBase + kSize;
	}

private:
	char* fBase = nullptr;
};

thread_local ChildStack tChildStack;

status_t start_ending_with_caller(const char* path, char* const* argv, char* const* envp,
                                  const ProcessLauncher::Options& options, pid_t* pid)
{
	char* stackTop = tChildStack.Top();
	if (stackTop == nullptr)
		return B_NO_MEMORY;
	ChildSteps steps;
	init_steps(&steps, path, argv, envp, options);

	// No handler of ours may run in the child before it has put them aside.
	sigset_t all, old;
	sigfillset(&all);
	pthread_sigmask(SIG_SETMASK, &all, &old);
	pid_t child = clone(run_child_steps, stackTop, CLONE_VM | CLONE_VFORK | SIGCHLD, &steps);
	int cloneError = errno;
	pthread_sigmask(SIG_SETMASK, &old, nullptr);
	if (child < 0)
		return B_FROM_POSIX_ERROR(cloneError);
	if (steps.error != 0) {
		int status;
		while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
		}
		return B_FROM_POSIX_ERROR(steps.error);
	}
	*pid = child;
	return B_OK;
}
#endif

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
	if (options.endWithCaller) {
		if (options.reapWhenDone)
			return B_BAD_VALUE;
		pid_t child = -1;
		status_t status = start_ending_with_caller(
		    path, argv, options.environment != nullptr ? options.environment : environ, options,
		    &child);
		if (status == B_OK && pid != nullptr)
			*pid = child;
		return status;
	}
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
