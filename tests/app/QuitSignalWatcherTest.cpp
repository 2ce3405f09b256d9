// The three signals that end a desktop program become the application's own quit request, and
// Stop gives the signals back to whatever handled them before.

#include "app/QuitSignalWatcher.h"

#include <atomic>
#include <csignal>
#include <functional>
#include <iterator>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/app/AppDefs.h"
#include "platform/app/Looper.h"
#include "platform/kernel/OS.h"
#include "tests/support/WaitUntil.h"

namespace {

// Stands for the application: counts the quit requests and refuses them, so it stays.
class QuitCounter : public BLooper {
public:
	QuitCounter() : BLooper("quit counter") {}
	bool QuitRequested() override
	{
		fRequests++;
		return false;
	}
	std::atomic<int32> fRequests{0};
};

std::atomic<int32> sEarlierHandlerCalls{0};

extern "C" void earlier_handler(int)
{
	sEarlierHandlerCalls++;
}

class QuitSignalWatcherTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		fLooper = new QuitCounter();
		fLooper->Run();
		// What a test runner or a shell may have put there before the program started.
		struct sigaction earlier = {};
		earlier.sa_handler = earlier_handler;
		sigemptyset(&earlier.sa_mask);
		for (int signal : QuitSignalWatcher::kSignals)
			ASSERT_EQ(sigaction(signal, &earlier, &fSaved[index_of(signal)]), 0);
	}

	void TearDown() override
	{
		for (int signal : QuitSignalWatcher::kSignals)
			(void)sigaction(signal, &fSaved[index_of(signal)], nullptr);
		if (fLooper->Lock())
			fLooper->Quit();
	}

	static size_t index_of(int signal)
	{
		for (size_t i = 0; i < std::size(QuitSignalWatcher::kSignals); i++) {
			if (QuitSignalWatcher::kSignals[i] == signal)
				return i;
		}
		return 0;
	}

	QuitCounter* fLooper = nullptr;
	struct sigaction fSaved[3] = {};
};

TEST_F(QuitSignalWatcherTest, EachSignalAsksTheApplicationToQuit)
{
	QuitSignalWatcher watcher;
	ASSERT_EQ(watcher.Start(BMessenger(fLooper)), B_OK);
	EXPECT_NE(watcher.Start(BMessenger(fLooper)), B_OK) << "one watcher per process";

	struct Row {
		const char* name;
		int signal;
		bool fromAnotherThread;
	};
	const Row rows[] = {
	    {"SIGTERM", SIGTERM, false},
	    {"SIGINT", SIGINT, false},
	    {"SIGHUP", SIGHUP, false},
	    {"SIGTERM to the process, any thread may take it", SIGTERM, true},
	};
	int32 expected = 0;
	for (const Row& row : rows) {
		SCOPED_TRACE(row.name);
		if (row.fromAnotherThread)
			std::thread([&] { ASSERT_EQ(kill(getpid(), row.signal), 0); }).join();
		else
			ASSERT_EQ(raise(row.signal), 0);
		expected++;
		ASSERT_TRUE(wait_until([&] { return fLooper->fRequests >= expected; }));
		EXPECT_EQ(sEarlierHandlerCalls, 0) << "the earlier handler is not called as well";
	}

	// A burst of signals: the process lives on, and each one's request reaches the
	// application (a raised signal is handled before raise returns, so none merge).
	const int32 kBurst = 200;
	for (int i = 0; i < kBurst; i++)
		ASSERT_EQ(raise(SIGINT), 0);
	expected += kBurst;
	EXPECT_TRUE(wait_until([&] { return fLooper->fRequests == expected; }));

	watcher.Stop();
	int32 requests = fLooper->fRequests;
	for (int signal : QuitSignalWatcher::kSignals) {
		struct sigaction now = {};
		ASSERT_EQ(sigaction(signal, nullptr, &now), 0);
		EXPECT_EQ(now.sa_handler, earlier_handler) << signal;
	}
	ASSERT_EQ(raise(SIGHUP), 0);
	EXPECT_EQ(sEarlierHandlerCalls, 1);
	snooze(50000);
	EXPECT_EQ(fLooper->fRequests, requests) << "nothing is posted after Stop";

	// A watcher can be started again once the first has stopped.
	QuitSignalWatcher second;
	ASSERT_EQ(second.Start(BMessenger(fLooper)), B_OK);
	ASSERT_EQ(raise(SIGTERM), 0);
	EXPECT_TRUE(wait_until([&] { return fLooper->fRequests > requests; }));
}

} // namespace
