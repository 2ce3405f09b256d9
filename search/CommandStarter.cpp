/*
 * Runs posted tasks in threads that share one queue. Post queues a task under a ticket, Run takes
 * it and records the ticket in fFinished, and WaitFor removes it again. fLock guards the queue,
 * the tickets and fEnding.
 */
#include "search/CommandStarter.h"

#include <algorithm>
#include <sys/eventfd.h>

#include "platform/kernel/ProcessLauncher.h"

CommandStarter::CommandStarter(int32 threads, int ranSignal)
    : fNextTicket(1), fEnding(false), fRanSignal(ranSignal)
{
	for (int32 i = 0; i < threads; i++)
		fThreads.emplace_back([this] { Run(); });
}

CommandStarter::~CommandStarter()
{
	{
		std::lock_guard<std::mutex> lock(fLock);
		fEnding = true;
	}
	fPosted.notify_all();
	for (std::thread& thread : fThreads)
		thread.join();
}

int32 CommandStarter::ThreadsFor(int32 width)
{
	if (ProcessLauncher::StartsWithoutWaiting())
		return 0;
	// Widths 1, 4 and 5 give 0, 2 and 2 threads.
	return std::max<int32>(0, width / 2);
}

uint64 CommandStarter::Post(std::function<void()> task)
{
	if (fThreads.empty()) {
		task();
		return 0;
	}
	uint64 ticket;
	{
		std::lock_guard<std::mutex> lock(fLock);
		ticket = fNextTicket++;
		fTasks.emplace_back(ticket, std::move(task));
	}
	fPosted.notify_one();
	return ticket;
}

void CommandStarter::WaitFor(uint64 ticket)
{
	if (ticket == 0)
		return;
	std::unique_lock<std::mutex> lock(fLock);
	fRan.wait(lock, [&] { return fFinished.count(ticket) > 0; });
	// A second wait for the same ticket would therefore never return.
	fFinished.erase(ticket);
}

bool CommandStarter::HasRun(uint64 ticket)
{
	if (ticket == 0)
		return true;
	std::lock_guard<std::mutex> lock(fLock);
	return fFinished.count(ticket) > 0;
}

void CommandStarter::Run()
{
	std::unique_lock<std::mutex> lock(fLock);
	for (;;) {
		fPosted.wait(lock, [&] { return fEnding || !fTasks.empty(); });
		// Empty here means fEnding is set, so tasks still queued run before the threads end.
		if (fTasks.empty())
			return;
		std::pair<uint64, std::function<void()>> task = std::move(fTasks.front());
		fTasks.pop_front();
		// Unlocked while the task runs, so that others can post and take tasks.
		lock.unlock();
		task.second();
		lock.lock();
		fFinished.insert(task.first);
		fRan.notify_all();
		if (fRanSignal >= 0)
			(void)eventfd_write(fRanSignal, 1);
	}
}
