#pragma once

// CommandStarter: threads that start the per-file commands of one search run, so that the
// starting is not capped by what one thread can do (a start holds its thread until the child
// has executed, about 0.2 ms). The worker thread makes it, posts to it and destroys it; the
// tasks run in the starter's threads, each once, in no set order. With no threads, Post runs
// the task in the caller at once.
//
// A child started to end with its caller (ProcessLauncher's endWithCaller) is killed when the
// starter's thread that started it ends, so the starter must be destroyed only after every
// command it started has been reaped. The destructor runs what is still posted, then ends the
// threads.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <unordered_set>
#include <vector>

#include "platform/support/SupportDefs.h"

class CommandStarter {
public:
	// With `ranSignal` (an eventfd), the starter counts it up after each task has run, for a
	// thread that waits on descriptors rather than in WaitFor.
	explicit CommandStarter(int32 threads, int ranSignal = -1);
	~CommandStarter();

	CommandStarter(const CommandStarter&) = delete;
	CommandStarter& operator=(const CommandStarter&) = delete;

	// How many threads start the commands of a run `width` commands wide. None where a start
	// returns as soon as the command's process exists (ProcessLauncher::StartsWithoutWaiting):
	// the worker, woken by a command's end, starts the next at once, which a hand-over to
	// another thread only delays. Elsewhere each start holds its thread for a few tenths of a
	// millisecond: none for one (the worker's thread starts it), one more for every two after,
	// so that a command that ends finds a thread free to start the next.
	static int32 ThreadsFor(int32 width);

	// Runs `task` in one of the threads; the ticket to wait for it with.
	uint64 Post(std::function<void()> task);
	// Returns once the task of `ticket` has run. Each ticket is waited for at most once.
	void WaitFor(uint64 ticket);
	// Whether the task of `ticket` has run (and not been waited for yet); WaitFor then returns
	// at once.
	bool HasRun(uint64 ticket);

private:
	void Run();

	std::mutex fLock;
	std::condition_variable fPosted;
	std::condition_variable fRan;
	std::deque<std::pair<uint64, std::function<void()>>> fTasks;
	// The tickets whose task has run and which nobody has waited for yet.
	std::unordered_set<uint64> fFinished;
	uint64 fNextTicket;
	bool fEnding;
	const int fRanSignal;
	std::vector<std::thread> fThreads;
};
