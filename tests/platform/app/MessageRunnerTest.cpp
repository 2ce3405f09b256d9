/*
 * Checks that a BMessageRunner sends copies of a message at an interval, stops when it should and
 * reports its state. The fixture runs a TimingLooper as the target; the runner sends from outside,
 * the looper notes the arrival time and fRecord collects the messages that the tests wait for.
 * Because threads may be late but must not be early, times are checked against a lower bound, and
 * proof of a stop comes from waiting several intervals and counting again.
 */
#include "platform/app/MessageRunner.h"

#include <gtest/gtest.h>

#include "tests/platform/app/LooperTestSupport.h"
#include "tests/support/WaitUntil.h"

namespace {

// Records when each message arrived.
class TimingLooper : public RecordingLooper {
public:
	using RecordingLooper::RecordingLooper;
	void MessageReceived(BMessage* message) override
	{
		{
			// The time is stored before the base class handles the message, so a test that has
			// waited on the record finds a time for each message. The inner block releases the
			// lock before that call.
			std::lock_guard<std::mutex> guard(fTimesLock);
			fTimes.push_back(system_time());
		}
		RecordingLooper::MessageReceived(message);
	}
	std::vector<bigtime_t> Times()
	{
		std::lock_guard<std::mutex> guard(fTimesLock);
		return fTimes;
	}

private:
	std::mutex fTimesLock;
	std::vector<bigtime_t> fTimes;
};

class MessageRunnerTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		// Not deleted by the fixture: Quit, which needs the looper locked, ends the looper and
		// frees it.
		fLooper = new TimingLooper(&fRecord);
		ASSERT_GT(fLooper->Run(), 0);
	}
	void TearDown() override
	{
		ASSERT_TRUE(fLooper->Lock());
		fLooper->Quit();
	}
	MessageRecord fRecord;
	TimingLooper* fLooper = nullptr;
};

TEST_F(MessageRunnerTest, SendsCountCopiesAtTheInterval)
{
	const bigtime_t interval = 20000;
	BMessage tick('tick');
	tick.AddInt32("i", 9);
	// Taken before the runner exists, so the messages cannot rightly arrive earlier than 20, 40
	// and 60 ms after it.
	bigtime_t start = system_time();
	BMessageRunner runner(BMessenger(fLooper), &tick, interval, 3);
	ASSERT_EQ(runner.InitCheck(), B_OK);
	tick.ReplaceInt32("i", 1); // the runner sends its own copy

	ASSERT_TRUE(fRecord.WaitForCount(3));
	std::vector<bigtime_t> times = fLooper->Times();
	ASSERT_EQ(times.size(), 3u);
	for (size_t i = 0; i < times.size(); i++)
		EXPECT_GE(times[i] - start, bigtime_t(i + 1) * interval)
		    << "message " << i << " came early";
	EXPECT_EQ(fRecord.Values(), (std::vector<int32>{9, 9, 9}));

	// A finished runner sends no more and says so.
	snooze(4 * interval);
	EXPECT_EQ(fRecord.Count(), 3u);
	bigtime_t gotInterval;
	int32 gotCount;
	EXPECT_EQ(runner.GetInfo(&gotInterval, &gotCount), B_BAD_VALUE);
}

TEST_F(MessageRunnerTest, InfoAndChangesWhileRunning)
{
	BMessage tick('tick');
	BMessageRunner runner(BMessenger(fLooper), tick, 10000000, -1);
	ASSERT_EQ(runner.InitCheck(), B_OK);
	bigtime_t interval = 0;
	int32 count = 0;
	ASSERT_EQ(runner.GetInfo(&interval, &count), B_OK);
	EXPECT_EQ(interval, 10000000);
	EXPECT_EQ(count, -1);
	EXPECT_EQ(fRecord.Count(), 0u);

	// A shorter interval takes effect now, and a count stops it after that many.
	ASSERT_EQ(runner.SetCount(2), B_OK);
	ASSERT_EQ(runner.SetInterval(5000), B_OK);
	ASSERT_TRUE(fRecord.WaitForCount(2));
	snooze(30000);
	EXPECT_EQ(fRecord.Count(), 2u);
	EXPECT_EQ(runner.SetInterval(5000), B_BAD_VALUE) << "a finished runner took a new interval";
	EXPECT_EQ(runner.SetCount(5), B_BAD_VALUE);
}

TEST_F(MessageRunnerTest, DeletingTheRunnerStopsIt)
{
	BMessage tick('tick');
	auto runner = std::make_unique<BMessageRunner>(BMessenger(fLooper), &tick, 2000);
	ASSERT_TRUE(fRecord.WaitForCount(2));
	runner.reset();
	// The queue keeps its order: every tick sent before the runner was gone is handled before
	// a mark posted now, and any tick after the mark was sent after the runner was deleted.
	auto ticks_before_mark = [&](size_t marks) {
		EXPECT_EQ(fLooper->PostMessage('mark'), B_OK);
		size_t ticks = 0;
		size_t seen = 0;
		wait_until([&] {
			// Each poll counts again from the first code, so both counters restart. With tick,
			// tick, mark, tick, mark the first mark gives 2 and the second gives 3, and the
			// difference would betray a live runner.
			ticks = seen = 0;
			for (uint32 what : fRecord.Codes()) {
				if (what == 'mark' && ++seen == marks)
					break;
				if (what != 'mark')
					ticks++;
			}
			return seen >= marks;
		});
		EXPECT_EQ(seen, marks) << "the mark never arrived";
		return ticks;
	};
	size_t sent = ticks_before_mark(1);
	// Ten intervals for a runner that failed to stop to show itself.
	snooze(20000);
	EXPECT_EQ(ticks_before_mark(2), sent) << "the runner went on after it was deleted";
}

TEST_F(MessageRunnerTest, BadArgumentsAreReportedByInitCheck)
{
	BMessage tick('tick');
	struct Case {
		const char* label;
		const BMessage* message;
		bigtime_t interval;
		int32 count;
		status_t expected;
	};
	const Case cases[] = {
	    {"no message", nullptr, 1000, 1, B_BAD_VALUE},
	    {"zero interval", &tick, 0, 1, B_BAD_VALUE},
	    {"negative interval", &tick, -5, 1, B_BAD_VALUE},
	    {"zero count", &tick, 1000, 0, B_BAD_VALUE},
	};
	for (const Case& row : cases) {
		SCOPED_TRACE(row.label);
		BMessageRunner runner(BMessenger(fLooper), row.message, row.interval, row.count);
		EXPECT_EQ(runner.InitCheck(), row.expected);
		EXPECT_EQ(runner.GetInfo(nullptr, nullptr), B_BAD_VALUE);
	}
	// Makes one thread start fail, for the runner built next; the 0 afterwards clears the setting
	// so that later tests are not affected.
	set_spawn_thread_failures_for_testing(1);
	BMessageRunner noThread(BMessenger(fLooper), &tick, 1000, 1);
	set_spawn_thread_failures_for_testing(0);
	EXPECT_EQ(noThread.InitCheck(), B_NO_MORE_THREADS);
}

TEST_F(MessageRunnerTest, ARunnerWhoseLooperHasGoneStops)
{
	MessageRecord record;
	auto* target = new RecordingLooper(&record);
	ASSERT_GT(target->Run(), 0);
	BMessage tick('tick');
	BMessageRunner runner(BMessenger(target), &tick, 2000);
	// One tick must arrive first, so that the runner is known to be working before its target goes
	// away.
	ASSERT_TRUE(record.WaitForCount(1));
	ASSERT_TRUE(target->Lock());
	target->Quit();
	ASSERT_TRUE(record.IsDeleted());
	// Within a few intervals the runner notices and finishes.
	EXPECT_TRUE(wait_until([&] { return runner.GetInfo(nullptr, nullptr) == B_BAD_VALUE; }));
}

} // namespace
