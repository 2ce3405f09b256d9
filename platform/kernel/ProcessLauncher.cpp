#include "platform/kernel/ProcessLauncher.h"

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstring>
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

#include "platform/kernel/LaunchArea.h"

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
// executes, while the caller waits, or (with an area) goes on. It must touch nothing of ours
// but this record and what it points to, and calls nothing but the kernel: no allocation, no
// lock, no sanitizer's bookkeeping, and not even errno, which is the starting thread's own.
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
	// Where the child leaves the reason a step failed before it exits; the reason is written
	// into `errorPipe` too when that is not -1 (a child that does not share our memory).
	volatile int* error;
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
#define CHILD_CALL __attribute__((no_sanitize("address", "thread", "undefined"), always_inline))

// A system call that returns -errno on failure instead of setting errno. Where it is made
// without the C library, a child may run at the same time as the thread that started it.
#if defined(__x86_64__) && !defined(__SANITIZE_THREAD__)
#define LAUNCH_WITHOUT_WAITING 1
CHILD_CALL inline long child_call(long number, long a = 0, long b = 0, long c = 0, long d = 0,
                                  long e = 0)
{
	register long r10 asm("r10") = d;
	register long r8 asm("r8") = e;
	long result;
	asm volatile("syscall"
	             : "=a"(result)
	             : "a"(number), "D"(a), "S"(b), "d"(c), "r"(r10), "r"(r8)
	             : "rcx", "r11", "memory");
	return result;
}
#elif defined(__aarch64__) && !defined(__SANITIZE_THREAD__)
#define LAUNCH_WITHOUT_WAITING 1
CHILD_CALL inline long child_call(long number, long a = 0, long b = 0, long c = 0, long d = 0,
                                  long e = 0)
{
	register long x8 asm("x8") = number;
	register long x0 asm("x0") = a;
	register long x1 asm("x1") = b;
	register long x2 asm("x2") = c;
	register long x3 asm("x3") = d;
	register long x4 asm("x4") = e;
	asm volatile("svc 0" : "+r"(x0) : "r"(x8), "r"(x1), "r"(x2), "r"(x3), "r"(x4) : "memory");
	return x0;
}
#else
#define LAUNCH_WITHOUT_WAITING 0
// Only for a child its caller waits for (or a forked one), which may use errno.
CHILD_CALL inline long child_call(long number, long a = 0, long b = 0, long c = 0, long d = 0,
                                  long e = 0)
{
	long result = syscall(number, a, b, c, d, e);
	return result < 0 ? -long(errno != 0 ? errno : ECHILD) : result;
}
#endif

template <typename T>
CHILD_CALL inline long word(T value)
{
	return (long)value;
}

[[noreturn]] CHILD_STEP void child_fail(ChildSteps* steps, long result)
{
	int reason = result < 0 ? int(-result) : ECHILD;
	*steps->error = reason;
	if (steps->errorPipe >= 0)
		(void)child_call(SYS_write, steps->errorPipe, word(&reason), sizeof(reason));
	for (;;)
		(void)child_call(SYS_exit_group, 127);
}

// Opens `path` at the standard descriptor `number`, closing that first so that the open takes
// its number: a caller at its descriptor limit has no other number free.
CHILD_STEP void child_open_standard(ChildSteps* steps, int number, const char* path, long flags,
                                    long mode)
{
	(void)child_call(SYS_close, number);
	long opened = child_call(SYS_openat, AT_FDCWD, word(path), flags, mode);
	if (opened < 0)
		child_fail(steps, opened);
	if (opened != number) {
		long moved = child_call(SYS_dup3, opened, number, 0);
		if (moved < 0)
			child_fail(steps, moved);
		(void)child_call(SYS_close, opened);
	}
}

// Makes `from` the child's descriptor `to`, without close-on-exec.
CHILD_STEP void child_hand_over(ChildSteps* steps, int from, int to)
{
	long result =
	    from == to ? child_call(SYS_fcntl, to, F_SETFD, 0) : child_call(SYS_dup3, from, to, 0);
	if (result < 0)
		child_fail(steps, result);
}

CHILD_STEP int run_child_steps(void* data)
{
	ChildSteps* steps = static_cast<ChildSteps*>(data);
	// Handlers of ours would run on our memory: every caught signal goes back to its default,
	// and so do the ones a toolkit or watcher may have ignored, as posix_spawn's child does.
	for (int signal = 1; signal <= 64; signal++) {
		if (signal == SIGKILL || signal == SIGSTOP)
			continue;
		KernelSignalAction action;
		if (child_call(SYS_rt_sigaction, signal, 0, word(&action), 8) != 0)
			continue;
		bool backToDefault = signal == SIGPIPE || signal == SIGINT || signal == SIGQUIT ||
		                     signal == SIGCHLD || signal == SIGTERM || signal == SIGHUP ||
		                     signal == SIGTTIN || signal == SIGTTOU;
		if (action.handler == reinterpret_cast<void*>(SIG_DFL) ||
		    (action.handler == reinterpret_cast<void*>(SIG_IGN) && !backToDefault))
			continue;
		KernelSignalAction byDefault = {};
		byDefault.handler = reinterpret_cast<void*>(SIG_DFL);
		(void)child_call(SYS_rt_sigaction, signal, word(&byDefault), 0, 8);
	}

	long result = 0;
	if (steps->group == ProcessLauncher::Group::kOwn)
		result = child_call(SYS_setpgid, 0, 0);
	else if (steps->group == ProcessLauncher::Group::kSession)
		result = child_call(SYS_setsid);
	if (result < 0)
		child_fail(steps, result);

	if (steps->standardInput == ProcessLauncher::kNullInput)
		child_open_standard(steps, 0, "/dev/null", O_RDONLY, 0);
	else if (steps->standardInput >= 0)
		child_hand_over(steps, steps->standardInput, 0);
	if (steps->standardErrorPath != nullptr) {
		child_open_standard(steps, 2, steps->standardErrorPath,
		                    O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0600);
	}
	if (steps->standardError >= 0)
		child_hand_over(steps, steps->standardError, 2);
	if (steps->passOn >= 0)
		child_hand_over(steps, steps->passOn, steps->passOn);
	if (steps->closeOthers) {
		// All but the pipe that tells a failure, which closes itself when we execute.
		unsigned int keep = steps->errorPipe >= 0 ? unsigned(steps->errorPipe) : ~0u;
		bool closed = keep <= 3 || child_call(SYS_close_range, 3, keep - 1, 0) == 0;
		if (keep < ~0u)
			closed = closed && child_call(SYS_close_range, keep + 1, ~0u, 0) == 0;
		for (long fd = 3; !closed && fd < 4096; fd++) {
			if (fd != steps->errorPipe)
				(void)child_call(SYS_close, fd);
		}
	}

	// Killed when the thread that started us ends. Had our parent process gone already, nobody
	// would end us: we end here. (A starting thread that did not wait for us must itself outlive
	// us: had it ended before this step, another thread of the process would be our parent.)
	result = child_call(SYS_prctl, PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
	if (result != 0)
		child_fail(steps, result);
	if (child_call(SYS_getppid) != steps->parent)
		child_fail(steps, -ESRCH);

	unsigned long none = 0;
	(void)child_call(SYS_rt_sigprocmask, SIG_SETMASK, word(&none), 0, 8);
	result = child_call(SYS_execve, word(steps->path), word(steps->argv), word(steps->envp));
	child_fail(steps, result);
}

// The record of the child's steps, for a caller that waits until the child has executed.
void init_steps(ChildSteps* steps, const char* path, char* const* argv, char* const* envp,
                const ProcessLauncher::Options& options, volatile int* error)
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
	*error = 0;
	steps->error = error;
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
	volatile int stepError;
	init_steps(&steps, path, argv, envp, options, &stepError);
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
	// This start already takes two descriptors for a while; a caller near its limit would run
	// out sooner with a third.
	if (options.endDescriptor != nullptr)
		*options.endDescriptor = -1;
	return B_OK;
}
#else
// The stack that the child of the own steps runs on until it executes, when its caller waits:
// one per thread, made at its first start and kept until the thread ends. The thread waits for
// its child, so it never lends the stack twice at once; and a stack unmapped after every start
// cost each start a flush of the address translations on every processor that our threads ran
// on.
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

// Runs the child's steps on `stackTop`, sharing our memory; with `waits`, returns once the child
// has executed its program or failed to. With `endDescriptor`, a pidfd of the child goes there
// (-1 where the kernel gives none).
status_t clone_child(ChildSteps* steps, char* stackTop, bool waits, pid_t* pid, int* endDescriptor)
{
	// No handler of ours may run in the child before it has put them aside.
	sigset_t all, old;
	sigfillset(&all);
	pthread_sigmask(SIG_SETMASK, &all, &old);
	const int flags = CLONE_VM | (waits ? CLONE_VFORK : 0) | SIGCHLD;
	int descriptor = -1;
	pid_t child = clone(run_child_steps, stackTop,
	                    flags | (endDescriptor != nullptr ? CLONE_PIDFD : 0), steps, &descriptor);
	// A caller at its descriptor limit has no number for a pidfd: the child is started without.
	// (A kernel without pidfds, before Linux 5.2, ignores the flag and gives none; one that
	// refuses it is met the same way.)
	if (child < 0 && (errno == EINVAL || errno == EMFILE || errno == ENFILE) &&
	    endDescriptor != nullptr)
		child = clone(run_child_steps, stackTop, flags, steps);
	int cloneError = errno;
	pthread_sigmask(SIG_SETMASK, &old, nullptr);
	if (child < 0)
		return B_FROM_POSIX_ERROR(cloneError);
	if (waits && *steps->error != 0) {
		if (descriptor >= 0)
			close(descriptor);
		int status;
		while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
		}
		return B_FROM_POSIX_ERROR(*steps->error);
	}
	*pid = child;
	if (endDescriptor != nullptr)
		*endDescriptor = descriptor;
	return B_OK;
}

#if LAUNCH_WITHOUT_WAITING
size_t round_up(size_t bytes)
{
	return (bytes + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) *
	       alignof(std::max_align_t);
}

size_t count_of(char* const* list)
{
	size_t count = 0;
	while (list[count] != nullptr)
		count++;
	return count;
}

// Copies strings into the area, one after the other.
class AreaWriter {
public:
	explicit AreaWriter(char* at) : fAt(at) {}

	const char* Copy(const char* text)
	{
		if (text == nullptr)
			return nullptr;
		char* copy = fAt;
		size_t length = strlen(text) + 1;
		memcpy(fAt, text, length);
		fAt += length;
		return copy;
	}
	// `list` copied, with its strings, into `pointers` (count_of(list) + 1 of them).
	char* const* CopyList(char* const* list, char** pointers)
	{
		size_t count = count_of(list);
		for (size_t i = 0; i < count; i++)
			pointers[i] = const_cast<char*>(Copy(list[i]));
		pointers[count] = nullptr;
		return pointers;
	}

private:
	char* fAt;
};

size_t list_bytes(char* const* list)
{
	size_t bytes = 0;
	for (size_t i = 0; list[i] != nullptr; i++)
		bytes += strlen(list[i]) + 1;
	return bytes;
}

// Starts the child on `area`, with its own copies of all it reads, and returns as soon as it
// exists: it executes meanwhile, and a step that fails is told by the area once it has ended.
status_t start_on_area(LaunchArea* area, const char* path, char* const* argv, char* const* envp,
                       const ProcessLauncher::Options& options, pid_t* pid)
{
	const size_t argc = count_of(argv);
	const size_t envc = count_of(envp);
	const char* errorPath = options.standardErrorPath;
	const size_t pointers = round_up(sizeof(ChildSteps)) + (argc + 1 + envc + 1) * sizeof(char*);
	const size_t bytes = pointers + strlen(path) + 1 + list_bytes(argv) + list_bytes(envp) +
	                     (errorPath != nullptr ? strlen(errorPath) + 1 : 0);
	status_t status = area->Reserve(bytes);
	if (status != B_OK)
		return status;

	char* base = area->Copies();
	ChildSteps* steps = reinterpret_cast<ChildSteps*>(base);
	char** argvCopy = reinterpret_cast<char**>(base + round_up(sizeof(ChildSteps)));
	char** envpCopy = argvCopy + argc + 1;
	AreaWriter writer(base + pointers);
	const char* pathCopy = writer.Copy(path);
	char* const* argvCopied = writer.CopyList(argv, argvCopy);
	char* const* envpCopied = writer.CopyList(envp, envpCopy);
	init_steps(steps, pathCopy, argvCopied, envpCopied, options, area->StepErrorWord());
	steps->standardErrorPath = writer.Copy(errorPath);
	status = clone_child(steps, area->StackTop(), false, pid, options.endDescriptor);
	// The child puts itself in its group too, but maybe only after we return: set here as well,
	// a kill of the group from now on reaches it. Once it has executed it refuses (EACCES), by
	// then in its group.
	if (status == B_OK && options.group == ProcessLauncher::Group::kOwn)
		(void)setpgid(*pid, *pid);
	return status;
}
#endif

status_t start_ending_with_caller(const char* path, char* const* argv, char* const* envp,
                                  const ProcessLauncher::Options& options, pid_t* pid)
{
#if LAUNCH_WITHOUT_WAITING
	if (options.area != nullptr)
		return start_on_area(options.area, path, argv, envp, options, pid);
#endif
	char* stackTop = tChildStack.Top();
	if (stackTop == nullptr)
		return B_NO_MEMORY;
	ChildSteps steps;
	volatile int stepError;
	init_steps(&steps, path, argv, envp, options, &stepError);
	return clone_child(&steps, stackTop, true, pid, options.endDescriptor);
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
	// A session's group would exist only once the child has made it, after Start returned.
	if (options.area != nullptr && (!options.endWithCaller || options.group == Group::kSession))
		return B_BAD_VALUE;
	if (options.endDescriptor != nullptr && !options.endWithCaller)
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

bool ProcessLauncher::GivesEndDescriptors()
{
#if defined(__SANITIZE_THREAD__)
	return false;
#else
	return true;
#endif
}

bool ProcessLauncher::StartsWithoutWaiting()
{
	return LAUNCH_WITHOUT_WAITING != 0;
}
