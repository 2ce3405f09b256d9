/*
 * Keeps a process-wide registry of thread records by id and holds each spawned thread at a gate
 * until it may run. spawn_thread files a record and starts a detached pthread, which sleeps in
 * thread_start until resume_thread or wait_for_thread marks the record running. When its function
 * returns, the result goes into the record and waiters are woken. Threads made elsewhere get a
 * record when they first ask find_thread for their own id, and lose it when they end. Where both
 * locks are held at once, the registry's is taken before the record's.
 */
#include "platform/kernel/OS.h"

#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace {

enum class ThreadState { kSuspended, kRunning, kEnded };

// What the process knows of one thread. Shared by the registry, the thread itself and waiters,
// so that each may outlive the others.
struct ThreadRecord {
	thread_id id = -1;
	std::string name;
	int32 priority = B_NORMAL_PRIORITY;
	thread_func function = nullptr;
	void* data = nullptr;
	// False for threads adopted by find_thread; resume_thread and wait_for_thread refuse those.
	bool spawned = false;

	// Guards state and exitValue. The fields above are set before the record enters the registry
	// and do not change afterwards, so they are read without it.
	std::mutex lock;
	std::condition_variable changed;
	ThreadState state = ThreadState::kSuspended;
	status_t exitValue = B_OK;
};

// Threads that ended but were never waited for keep their record for a later wait; only the
// most recent ones, so that a long run does not collect them without end.
constexpr size_t kKeptEndedThreads = 1024;

struct Registry {
	std::mutex lock;
	std::unordered_map<thread_id, std::shared_ptr<ThreadRecord>> threads;
	std::deque<thread_id> ended;
	std::atomic<thread_id> nextId{1};
	std::atomic<int32> spawnFailures{0};
};

Registry& registry()
{
	// Never destroyed: threads may still end while the process exits.
	static Registry* sRegistry = new Registry;
	return *sRegistry;
}

struct BlockingHook {
	void (*hook)(void*) = nullptr;
	void* data = nullptr;
};

thread_local BlockingHook tBlockingHook;

// Removes a thread that was not made by spawn_thread from the registry when it ends.
struct ForeignThread {
	thread_id id = -1;
	// Runs at thread exit. The id stays -1 in spawned threads, whose records must outlive them for
	// a later wait.
	~ForeignThread()
	{
		if (id < 0)
			return;
		Registry& reg = registry();
		std::lock_guard<std::mutex> guard(reg.lock);
		reg.threads.erase(id);
	}
};

thread_local thread_id tThreadId = -1;
thread_local ForeignThread tForeignThread;

std::shared_ptr<ThreadRecord> find_record(thread_id id)
{
	Registry& reg = registry();
	std::lock_guard<std::mutex> guard(reg.lock);
	auto found = reg.threads.find(id);
	return found != reg.threads.end() ? found->second : nullptr;
}

// Drops the oldest ended record once the limit is passed: when a 1025th unwaited thread ends, the
// first one's id becomes unknown to wait_for_thread.
void note_ended(thread_id id)
{
	Registry& reg = registry();
	std::lock_guard<std::mutex> guard(reg.lock);
	reg.ended.push_back(id);
	while (reg.ended.size() > kKeptEndedThreads) {
		reg.threads.erase(reg.ended.front());
		reg.ended.pop_front();
	}
}

void* thread_start(void* argument)
{
	// The record is owned by the registry; this reference keeps it for the thread's lifetime.
	std::shared_ptr<ThreadRecord> record(
	    std::move(*static_cast<std::shared_ptr<ThreadRecord>*>(argument)));
	delete static_cast<std::shared_ptr<ThreadRecord>*>(argument);
	tThreadId = record->id;

	{
		// The predicate also covers a resume that came before this thread got here: the state is
		// already kRunning and the wait returns at once.
		std::unique_lock<std::mutex> guard(record->lock);
		record->changed.wait(guard, [&] { return record->state != ThreadState::kSuspended; });
	}

	status_t result = record->function(record->data);

	{
		// Result and state change under one lock, so a waiter that sees kEnded also sees the exit
		// value.
		std::lock_guard<std::mutex> guard(record->lock);
		record->exitValue = result;
		record->state = ThreadState::kEnded;
	}
	record->changed.notify_all();
	note_ended(record->id);
	return nullptr;
}

} // namespace

thread_id spawn_thread(thread_func function, const char* name, int32 priority, void* data)
{
	if (function == nullptr)
		return B_BAD_VALUE;
	Registry& reg = registry();
	int32 failures = reg.spawnFailures.load();
	// Each call takes one failure from the count. A failed exchange reloads failures, so
	// concurrent callers cannot take it below zero: with a count of 2, two calls fail and the
	// third goes on.
	while (failures > 0) {
		if (reg.spawnFailures.compare_exchange_weak(failures, failures - 1))
			return B_NO_MORE_THREADS;
	}

	auto record = std::make_shared<ThreadRecord>();
	record->id = reg.nextId.fetch_add(1);
	record->name = name != nullptr ? name : "";
	// Leaves room for the terminator in thread_info: a 40-byte name is cut to 31 bytes.
	if (record->name.size() >= size_t(B_OS_NAME_LENGTH))
		record->name.resize(B_OS_NAME_LENGTH - 1);
	record->priority = priority;
	record->function = function;
	record->data = data;
	record->spawned = true;

	{
		std::lock_guard<std::mutex> guard(reg.lock);
		reg.threads[record->id] = record;
	}

	pthread_attr_t attributes;
	pthread_attr_init(&attributes);
	// Nothing joins the pthread; wait_for_thread waits on the record's condition variable instead.
	pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
	// A heap copy, since record goes out of scope when this function returns. thread_start takes
	// it over and deletes it; if the pthread was not created, it is deleted here.
	auto* argument = new std::shared_ptr<ThreadRecord>(record);
	pthread_t handle;
	int error = pthread_create(&handle, &attributes, thread_start, argument);
	pthread_attr_destroy(&attributes);
	if (error != 0) {
		delete argument;
		std::lock_guard<std::mutex> guard(reg.lock);
		reg.threads.erase(record->id);
		return B_NO_MORE_THREADS;
	}
	// The kernel keeps 15 characters of a thread's name; debuggers show them.
	std::string shortName = record->name.substr(0, 15);
	pthread_setname_np(handle, shortName.c_str());
	return record->id;
}

status_t resume_thread(thread_id thread)
{
	std::shared_ptr<ThreadRecord> record = find_record(thread);
	if (record == nullptr || !record->spawned)
		return B_BAD_THREAD_ID;
	{
		// Check and change share one lock, so of two simultaneous resumes one gets B_OK and the
		// other B_BAD_VALUE, or B_BAD_THREAD_ID if the thread has ended by then.
		std::lock_guard<std::mutex> guard(record->lock);
		if (record->state == ThreadState::kEnded)
			return B_BAD_THREAD_ID;
		if (record->state == ThreadState::kRunning)
			return B_BAD_VALUE;
		record->state = ThreadState::kRunning;
	}
	record->changed.notify_all();
	return B_OK;
}

status_t wait_for_thread(thread_id thread, status_t* exitValue)
{
	std::shared_ptr<ThreadRecord> record = find_record(thread);
	if (record == nullptr || !record->spawned)
		return B_BAD_THREAD_ID;
	// A thread waiting for its own end would block forever.
	if (record->id == tThreadId)
		return B_BAD_THREAD_ID;

	// Runs before the record's lock is taken, so the hook may itself use functions that need that
	// lock.
	run_blocking_wait_hook();
	{
		std::unique_lock<std::mutex> guard(record->lock);
		if (record->state == ThreadState::kSuspended) {
			record->state = ThreadState::kRunning;
			record->changed.notify_all();
		}
		record->changed.wait(guard, [&] { return record->state == ThreadState::kEnded; });
		if (exitValue != nullptr)
			*exitValue = record->exitValue;
	}

	Registry& reg = registry();
	std::lock_guard<std::mutex> guard(reg.lock);
	reg.threads.erase(thread);
	// The id can be absent: the thread wakes its waiters before note_ended lists it.
	auto ended = std::find(reg.ended.begin(), reg.ended.end(), thread);
	if (ended != reg.ended.end())
		reg.ended.erase(ended);
	return B_OK;
}

status_t get_thread_info(thread_id thread, thread_info* info)
{
	if (info == nullptr)
		return B_BAD_VALUE;
	std::shared_ptr<ThreadRecord> record = find_record(thread);
	if (record == nullptr)
		return B_BAD_THREAD_ID;
	std::lock_guard<std::mutex> guard(record->lock);
	if (record->state == ThreadState::kEnded)
		return B_BAD_THREAD_ID;
	memset(info, 0, sizeof(*info));
	info->thread = record->id;
	strncpy(info->name, record->name.c_str(), sizeof(info->name) - 1);
	info->priority = record->priority;
	return B_OK;
}

thread_id find_thread(const char* name)
{
	if (name == nullptr) {
		if (tThreadId >= 0)
			return tThreadId;
		auto record = std::make_shared<ThreadRecord>();
		Registry& reg = registry();
		record->id = reg.nextId.fetch_add(1);
		char threadName[16] = {};
		if (pthread_getname_np(pthread_self(), threadName, sizeof(threadName)) == 0)
			record->name = threadName;
		record->state = ThreadState::kRunning;
		{
			std::lock_guard<std::mutex> guard(reg.lock);
			reg.threads[record->id] = record;
		}
		tThreadId = record->id;
		// Arms the thread-local destructor that takes this record out of the registry at thread
		// exit.
		tForeignThread.id = record->id;
		return tThreadId;
	}

	Registry& reg = registry();
	std::lock_guard<std::mutex> guard(reg.lock);
	// The map has no order, so among living threads that share a name any one may be returned.
	for (const auto& [id, record] : reg.threads) {
		std::lock_guard<std::mutex> recordGuard(record->lock);
		if (record->state != ThreadState::kEnded && record->name == name)
			return id;
	}
	return B_NAME_NOT_FOUND;
}

status_t snooze(bigtime_t microseconds)
{
	// The hook runs even when the time is zero or negative and nothing blocks.
	run_blocking_wait_hook();
	if (microseconds <= 0)
		return B_OK;
	timespec request;
	request.tv_sec = time_t(microseconds / 1000000);
	request.tv_nsec = long(microseconds % 1000000) * 1000;
	// An interrupted nanosleep writes the remaining time back into request, so the loop sleeps
	// only the rest.
	while (nanosleep(&request, &request) != 0 && errno == EINTR) {
	}
	return B_OK;
}

// Microseconds on a clock that setting the wall time does not move; use it for differences, not
// for dates.
bigtime_t system_time()
{
	timespec now;
	clock_gettime(CLOCK_MONOTONIC, &now);
	return bigtime_t(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

void set_spawn_thread_failures_for_testing(int32 count)
{
	registry().spawnFailures.store(std::max<int32>(count, 0));
}

void set_blocking_wait_hook(void (*hook)(void* data), void* data)
{
	tBlockingHook.hook = hook;
	tBlockingHook.data = hook != nullptr ? data : nullptr;
}

void run_blocking_wait_hook()
{
	// A copy, so that a hook may replace itself.
	BlockingHook current = tBlockingHook;
	if (current.hook != nullptr)
		current.hook(current.data);
}
