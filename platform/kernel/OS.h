#pragma once

// Threads with ids, names and priorities, and time. Every function may be called from any
// thread. A spawned thread waits, suspended, until resume_thread lets it run, so that its
// creator can store the id first.

#include "platform/support/SupportDefs.h"

typedef status_t (*thread_func)(void* data);

enum {
	B_LOW_PRIORITY = 5,
	B_NORMAL_PRIORITY = 10,
	B_DISPLAY_PRIORITY = 15,
	B_URGENT_DISPLAY_PRIORITY = 20,
	B_REAL_TIME_DISPLAY_PRIORITY = 100,
};

constexpr int32 B_OS_NAME_LENGTH = 32;

struct thread_info {
	thread_id thread;
	char name[B_OS_NAME_LENGTH];
	int32 priority;
};

// Creates a suspended thread; returns its id (> 0) or a negative status.
thread_id spawn_thread(thread_func function, const char* name, int32 priority, void* data);
status_t resume_thread(thread_id thread);
// Waits until the thread has ended; its result goes to *exitValue. A suspended thread is
// resumed first. A thread is waited for once: after a wait has returned, its id is unknown.
status_t wait_for_thread(thread_id thread, status_t* exitValue);
status_t get_thread_info(thread_id thread, thread_info* info);
// nullptr: the calling thread's id; threads not made by spawn_thread get an id on first call.
// A name: the id of a living thread of that name, or B_NAME_NOT_FOUND.
thread_id find_thread(const char* name);

status_t snooze(bigtime_t microseconds);
bigtime_t system_time();

// Test seam: makes the next `count` calls of spawn_thread fail with B_NO_MORE_THREADS.
void set_spawn_thread_failures_for_testing(int32 count);

// The calling thread's "before blocking" hook: snooze, wait_for_thread and a messenger's wait
// for a reply call it just before they block, so that a window can hand its pending screen
// update over first. One hook per thread; nullptr removes it. The hook must not block.
void set_blocking_wait_hook(void (*hook)(void* data), void* data);
// Runs the calling thread's hook, if any (for other waits that block the thread).
void run_blocking_wait_hook();
