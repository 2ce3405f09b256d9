/*
 * Exercises the thread, snooze and clock calls of the kernel kit with real threads. Most thread
 * tests pass a Probe to spawn_thread with record_run as the entry function; the new thread writes
 * what it saw into the Probe, and the test reads it once wait_for_thread has returned. The Probe
 * is a local of the test, so its thread has to be waited for before the Probe goes out of scope.
 * The hook test works alike with HookCalls, which counts how often blocking calls ran the hook.
 */
#include "platform/kernel/OS.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

namespace {

struct Probe {
	std::atomic<bool> ran{false};
	// Starts at -1, which can never equal a spawned id because those are checked to be above 0.
	std::atomic<thread_id> seenId{-1};
	status_t result = 0;
};

status_t record_run(void* data)
{
	auto* probe = static_cast<Probe*>(data);
	// Stored before ran, so whoever sees ran as true also sees the id.
	probe->seenId = find_thread(nullptr);
	probe->ran = true;
	return probe->result;
}

// Spawn failures are process-wide; leave none behind for the next test.
class ThreadTest : public ::testing::Test {
protected:
	void TearDown() override { set_spawn_thread_failures_for_testing(0); }
};

TEST_F(ThreadTest, SpawnedThreadWaitsUntilResumed)
{
	Probe probe;
	probe.result = 42;
	thread_id thread = spawn_thread(record_run, "suspended one", B_NORMAL_PRIORITY, &probe);
	ASSERT_GT(thread, 0);

	// Gives a thread that started too early 20 ms to show itself.
	snooze(20000);
	EXPECT_FALSE(probe.ran) << "the thread ran before resume_thread";
	thread_info info;
	ASSERT_EQ(get_thread_info(thread, &info), B_OK);

	ASSERT_EQ(resume_thread(thread), B_OK);
	status_t exitValue = 0;
	ASSERT_EQ(wait_for_thread(thread, &exitValue), B_OK);
	EXPECT_TRUE(probe.ran);
	EXPECT_EQ(exitValue, 42);
	EXPECT_EQ(probe.seenId, thread) << "find_thread(nullptr) inside differs from the spawned id";
}

TEST_F(ThreadTest, WaitingResumesSuspendedThreadAndEndsItsId)
{
	Probe probe;
	// A negative exit value must arrive through exitValue while wait_for_thread itself still
	// returns B_OK.
	probe.result = -7;
	thread_id thread = spawn_thread(record_run, "never resumed", B_LOW_PRIORITY, &probe);
	ASSERT_GT(thread, 0);
	status_t exitValue = 0;
	ASSERT_EQ(wait_for_thread(thread, &exitValue), B_OK);
	EXPECT_TRUE(probe.ran);
	EXPECT_EQ(exitValue, -7);

	thread_info info;
	// The first wait used the id up, so asking for info, waiting again and resuming must all fail
	// alike.
	EXPECT_EQ(get_thread_info(thread, &info), B_BAD_THREAD_ID);
	EXPECT_EQ(wait_for_thread(thread, &exitValue), B_BAD_THREAD_ID);
	EXPECT_EQ(resume_thread(thread), B_BAD_THREAD_ID);
}

TEST_F(ThreadTest, InfoCarriesNameAndPriority)
{
	struct Case {
		const char* name;
		int32 priority;
		std::string expectedName;
	};
	// Meant to be longer than a stored name can be: the expected name is cut to B_OS_NAME_LENGTH -
	// 1 characters, leaving room for the terminating null.
	const std::string longName(60, 'x');
	const Case cases[] = {
	    {"GrepperThread", B_NORMAL_PRIORITY, "GrepperThread"},
	    {"display", B_DISPLAY_PRIORITY, "display"},
	    {nullptr, B_LOW_PRIORITY, ""},
	    {longName.c_str(), B_NORMAL_PRIORITY, std::string(B_OS_NAME_LENGTH - 1, 'x')},
	};
	for (const Case& row : cases) {
		SCOPED_TRACE(row.expectedName);
		Probe probe;
		thread_id thread = spawn_thread(record_run, row.name, row.priority, &probe);
		ASSERT_GT(thread, 0);
		thread_info info;
		ASSERT_EQ(get_thread_info(thread, &info), B_OK);
		EXPECT_EQ(info.thread, thread);
		EXPECT_EQ(std::string(info.name), row.expectedName);
		EXPECT_EQ(info.priority, row.priority);
		// Lookup by name is tried only where the name is stored whole; a null or cut name would
		// not match what was passed in.
		if (row.name != nullptr && strlen(row.name) < size_t(B_OS_NAME_LENGTH)) {
			EXPECT_EQ(find_thread(row.name), thread);
		}
		// Resumed only now, so the thread could not end while its info was being read.
		ASSERT_EQ(resume_thread(thread), B_OK);
		ASSERT_EQ(wait_for_thread(thread, nullptr), B_OK);
	}
	EXPECT_EQ(find_thread("no thread has this name"), B_NAME_NOT_FOUND);
}

TEST_F(ThreadTest, IdsAreDistinctForSpawnedAndForeignThreads)
{
	thread_id mine = find_thread(nullptr);
	EXPECT_GT(mine, 0);
	EXPECT_EQ(find_thread(nullptr), mine) << "the id of a thread changed between calls";

	thread_id foreign = -1;
	std::thread other([&] { foreign = find_thread(nullptr); });
	// foreign is a plain variable; the join orders the other thread's write before the reads
	// below.
	other.join();
	EXPECT_GT(foreign, 0);
	EXPECT_NE(foreign, mine);

	Probe probe;
	thread_id spawned = spawn_thread(record_run, "third", B_NORMAL_PRIORITY, &probe);
	ASSERT_GT(spawned, 0);
	EXPECT_NE(spawned, mine);
	EXPECT_NE(spawned, foreign);
	ASSERT_EQ(wait_for_thread(spawned, nullptr), B_OK);
}

TEST_F(ThreadTest, SpawnFailureSeamFailsExactlyTheRequestedCalls)
{
	// Calls "a" and "b" use up the two failures, so "c" must succeed.
	set_spawn_thread_failures_for_testing(2);
	Probe probe;
	EXPECT_EQ(spawn_thread(record_run, "a", B_NORMAL_PRIORITY, &probe), B_NO_MORE_THREADS);
	EXPECT_EQ(spawn_thread(record_run, "b", B_NORMAL_PRIORITY, &probe), B_NO_MORE_THREADS);
	thread_id thread = spawn_thread(record_run, "c", B_NORMAL_PRIORITY, &probe);
	ASSERT_GT(thread, 0);
	ASSERT_EQ(wait_for_thread(thread, nullptr), B_OK);
	EXPECT_TRUE(probe.ran);
}

TEST_F(ThreadTest, BadArgumentsAreRefused)
{
	thread_info info;
	EXPECT_EQ(spawn_thread(nullptr, "none", B_NORMAL_PRIORITY, nullptr), B_BAD_VALUE);
	EXPECT_EQ(resume_thread(-5), B_BAD_THREAD_ID);
	EXPECT_EQ(wait_for_thread(123456789, nullptr), B_BAD_THREAD_ID);
	EXPECT_EQ(get_thread_info(123456789, &info), B_BAD_THREAD_ID);
	// The caller's own id is valid, so only the null info pointer can cause B_BAD_VALUE.
	EXPECT_EQ(get_thread_info(find_thread(nullptr), nullptr), B_BAD_VALUE);
}

struct HookCalls {
	std::atomic<int> count{0};
};

void count_hook(void* data)
{
	static_cast<HookCalls*>(data)->count++;
}

status_t snooze_briefly(void*)
{
	snooze(1000);
	return B_OK;
}

TEST_F(ThreadTest, BlockingWaitsRunTheCallingThreadsHookOnly)
{
	HookCalls calls;
	set_blocking_wait_hook(count_hook, &calls);

	snooze(100);
	EXPECT_EQ(calls.count, 1) << "snooze did not run the hook";

	// Another thread's snooze must not run this thread's hook.
	thread_id thread = spawn_thread(snooze_briefly, "snoozer", B_NORMAL_PRIORITY, nullptr);
	ASSERT_GT(thread, 0);
	ASSERT_EQ(resume_thread(thread), B_OK);
	ASSERT_EQ(wait_for_thread(thread, nullptr), B_OK);
	// The count was 1 after the first snooze; this wait brings it to 2, and a 3 would mean that
	// the snoozer ran this thread's hook.
	EXPECT_EQ(calls.count, 2) << "wait_for_thread should run the hook once, the other snooze never";

	// calls is a local, so the hook must be removed before the test returns.
	set_blocking_wait_hook(nullptr, nullptr);
	snooze(100);
	EXPECT_EQ(calls.count, 2) << "a removed hook still ran";
}

TEST(TimeTest, SnoozeSleepsAtLeastItsTimeOnAMonotonicClock)
{
	bigtime_t before = system_time();
	ASSERT_EQ(snooze(5000), B_OK);
	bigtime_t after = system_time();
	// Only the lower bound is checked, since a loaded machine may wake the thread late.
	EXPECT_GE(after - before, 5000);
	EXPECT_EQ(snooze(0), B_OK);
	EXPECT_EQ(snooze(-10), B_OK);
}

} // namespace
