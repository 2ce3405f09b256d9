#pragma once

// ProcessLauncher: the program's one way of starting another program -- an application the
// roster launches, the shell of a search's grep, the grep of the file decoder. It is posix_spawn
// of a path with an argument vector (never a shell of its own making), so the child runs nothing
// but posix_spawn's own steps before it executes (safe in a program with many threads), and a
// program that cannot be executed is reported to the caller. What differs per caller is an
// option of the call. A child that must end with its caller is started the same way (a child
// that shares our memory until it executes) by steps of our own, which set the parent-death
// signal that posix_spawn cannot. Such a child may also be started without waiting for its
// exec, on an area of the caller's (a search's grep, which would otherwise hold its starting
// thread for a few tenths of a millisecond each time): a program it cannot execute is then told
// by the area once the child has ended, not by Start.
//
// Every child starts with no blocked signals and the default actions for the signals that a
// toolkit, a test runner or a signal watcher may have changed, as a program started from a
// terminal would. Any thread.

#include <sys/types.h>

#include "platform/support/SupportDefs.h"

class LaunchArea;

class ProcessLauncher {
public:
	enum class Group {
		// The caller's process group: the child ends with whatever ends the caller's group.
		kCallers,
		// A process group of its own, whose id is the child's pid, so that a kill of -pid ends
		// the child and everything it starts (a search's Cancel). It exists when Start returns.
		kOwn,
		// A session of its own: away from our terminal and groups, so that an application that
		// must outlive the program is reached by nothing meant for it.
		kSession,
	};

	// Standard input values besides a descriptor of ours.
	static constexpr int kInheritInput = -2;
	static constexpr int kNullInput = -1; // /dev/null

	struct Options {
		Group group = Group::kCallers;
		// The environment; nullptr for the caller's.
		char* const* environment = nullptr;
		// kInheritInput, kNullInput or a descriptor that becomes the child's standard input.
		int standardInput = kInheritInput;
		// A file that becomes the child's standard error, created (mode 0600) or emptied;
		// nullptr to inherit ours.
		const char* standardErrorPath = nullptr;
		// A descriptor of ours that becomes the child's standard error; -1 for none. Not
		// together with standardErrorPath.
		int standardError = -1;
		// A descriptor handed to the child at its own number although it is close-on-exec for
		// everyone else (the roster's launch message); -1 for none.
		int passOn = -1;
		// The child inherits no descriptor of ours but standard input, output and error, even
		// where one was left without close-on-exec. Not together with passOn.
		bool closeOthers = false;
		// Nobody will wait for the child: a thread of ours reaps it when it ends, so that it
		// never lingers as a zombie. Without it the caller must wait for it (waitpid).
		bool reapWhenDone = false;
		// The child is killed (SIGKILL) when the calling thread ends, and so when the program
		// dies however it dies; it keeps that through the programs it executes. The calling
		// thread must outlive the child it means to keep. Not together with reapWhenDone.
		bool endWithCaller = false;
		// Only with endWithCaller, and not in a session of its own: the start does not wait for the
		// child to execute its program. The child runs on this area, with its own copies of what it
		// reads, and Start returns as soon as it exists; a program it cannot execute is told by the
		// area's StartError once the child has ended (exit status 127). The area must stay
		// untouched, and the starting thread alive, until the child has been reaped. Ignored
		// where StartsWithoutWaiting is false: the start then waits, as without it.
		LaunchArea* area = nullptr;
		// Only with endWithCaller: receives a descriptor of ours that polls readable once the
		// child has ended (a pidfd, close-on-exec), or -1 where the system gives none. Set
		// when Start succeeds; the caller closes it.
		int* endDescriptor = nullptr;
	};

	// Starts path with argv (argv[0] included, nullptr last); *pid gets the child's pid. Fails
	// with the reason when the program cannot be executed (B_ENTRY_NOT_FOUND,
	// B_PERMISSION_DENIED, ...), B_BAD_VALUE for options that do not go together.
	[[nodiscard]] static status_t Start(const char* path, char* const* argv, const Options& options,
	                                    pid_t* pid);
	// Whether a start with an area returns before the child has executed (on processors whose
	// system calls the child can make without the C library); otherwise it waits.
	static bool StartsWithoutWaiting();
	// Whether a start can give an end descriptor (not in ThreadSanitizer builds, whose forked
	// child takes a pipe for a while instead).
	static bool GivesEndDescriptors();
};
