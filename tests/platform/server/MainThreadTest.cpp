// The one way from other threads to the widgets: tasks run on the main thread, in the order
// posted, and a bounded call gives up without losing the task.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/server/MainThread.h"
#include "tests/platform/server/ServerTestSupport.h"

TEST(MainThreadTest, PostedTasksRunOnTheMainThreadInOrder)
{
	auto order = std::make_shared<std::vector<int>>();
	auto onMain = std::make_shared<std::atomic<int>>(0);
	std::thread poster([=] {
		for (int i = 0; i < 100; i++) {
			ASSERT_EQ(MainThread::Post([=] {
				          order->push_back(i);
				          if (MainThread::IsCurrent())
					          (*onMain)++;
			          }),
			          B_OK);
		}
	});
	poster.join();
	ASSERT_TRUE(pump_until([&] { return order->size() == 100; }));
	for (int i = 0; i < 100; i++)
		EXPECT_EQ((*order)[size_t(i)], i);
	EXPECT_EQ(onMain->load(), 100);
}

TEST(MainThreadTest, CallsWaitForTheMainThreadWithABound)
{
	// Called on the main thread, a call runs at once.
	bool ran = false;
	EXPECT_EQ(MainThread::Call([&] { ran = true; }, 0), B_OK);
	EXPECT_TRUE(ran);

	// From another thread it waits until the main thread has run it.
	std::atomic<status_t> status{B_ERROR};
	auto value = std::make_shared<std::atomic<int>>(0);
	std::atomic<bool> finished{false};
	std::thread caller([&] {
		status =
		    MainThread::Call([value] { *value = MainThread::IsCurrent() ? 1 : 2; }, 10 * 1000000);
		finished = true;
	});
	ASSERT_TRUE(pump_until([&] { return finished.load(); }));
	caller.join();
	EXPECT_EQ(status.load(), B_OK);
	EXPECT_EQ(value->load(), 1);

	// While the main thread does not turn its loop, the caller gives up; the task runs later.
	auto late = std::make_shared<std::atomic<bool>>(false);
	std::thread impatient([&] { status = MainThread::Call([late] { *late = true; }, 20000); });
	impatient.join();
	EXPECT_EQ(status.load(), B_TIMED_OUT);
	EXPECT_FALSE(late->load());
	EXPECT_TRUE(pump_until([&] { return late->load(); }));
}
