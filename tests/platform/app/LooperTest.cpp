/*
 * Checks how a looper queues messages, hands them to handlers and comes to its end. Messages are
 * posted from the test's thread or a helper, the looper's thread handles them, and a MessageRecord
 * on the test's stack notes what arrived. The record outlasts the looper, so it can still tell
 * that the looper was deleted. Where the looper has its own thread, a test waits for the record or
 * for the thread's end before comparing. Gates hold a handler or a destructor at a known point, so
 * that the order under test does not rest on timing.
 */
#include "platform/app/Looper.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "platform/app/MessageQueue.h"
#include "platform/app/Messenger.h"
#include "tests/platform/app/LooperTestSupport.h"
#include "tests/support/WaitUntil.h"

namespace {

// The value in "i" is what the record's Values() gives back, so a test can follow single messages
// through the queue.
BMessage numbered(uint32 what, int32 value)
{
	BMessage message(what);
	message.AddInt32("i", value);
	return message;
}

// Runs body in another thread and reports whether it finished within the patience bound.
bool finishes(std::function<void()> body)
{
	// The answer is settled at the bound, but the future's destructor joins the thread. The body
	// therefore never outlives the locals it captured by reference.
	auto done = std::async(std::launch::async, std::move(body));
	return done.wait_for(kWaitBound) == std::future_status::ready;
}

// Quits a looper that a test started, from the test's thread.
void quit(BLooper* looper)
{
	// Quit must be called with the lock held. The looper has been deleted when it returns if it
	// ran through Run or never ran, so the pointer must not be used again.
	ASSERT_TRUE(looper->Lock());
	looper->Quit();
}

TEST(LooperTest, HandlesMessagesInPostingOrder)
{
	MessageRecord record;
	auto* looper = new RecordingLooper(&record);
	ASSERT_GT(looper->Run(), 0);

	// Two posting threads: each one's messages keep their order.
	auto post = [&](uint32 what) {
		for (int32 i = 0; i < 300; i++) {
			BMessage message = numbered(what, i);
			ASSERT_EQ(looper->PostMessage(&message), B_OK);
		}
	};
	std::thread other(post, uint32('othr'));
	post('main');
	other.join();
	ASSERT_TRUE(record.WaitForCount(600));

	std::vector<uint32> codes = record.Codes();
	std::vector<int32> values = record.Values();
	int32 nextMain = 0;
	int32 nextOther = 0;
	for (size_t i = 0; i < codes.size(); i++) {
		// Each posting thread has its own counter, because the two streams may interleave freely.
		// After a mismatch the counter follows the value seen: if 5 comes where 4 was due, that is
		// one failure and 6 is expected next.
		int32& next = codes[i] == uint32('main') ? nextMain : nextOther;
		EXPECT_EQ(values[i], next) << "out of order at " << i;
		next = values[i] + 1;
	}
	EXPECT_EQ(nextMain, 300);
	EXPECT_EQ(nextOther, 300);
	quit(looper);
}

TEST(LooperTest, PostingCopiesTheMessage)
{
	MessageRecord record;
	auto* looper = new RecordingLooper(&record);
	ASSERT_GT(looper->Run(), 0);
	{
		// The message is altered after the post and destroyed at the end of the block, so a looper
		// that kept a reference would show the value 2 or the code 'chgd'.
		BMessage message = numbered('copy', 1);
		ASSERT_EQ(looper->PostMessage(&message), B_OK);
		message.ReplaceInt32("i", 2);
		message.what = 'chgd';
	}
	ASSERT_EQ(looper->PostMessage('bare'), B_OK);
	ASSERT_TRUE(record.WaitForCount(2));
	EXPECT_EQ(record.Codes(), (std::vector<uint32>{'copy', 'bare'}));
	// Only the first value is compared, since 'bare' was posted without an "i" field.
	EXPECT_EQ(record.Values()[0], 1);
	quit(looper);
}

TEST(LooperTest, PostNeverWaitsForALockedOrBusyLooper)
{
	MessageRecord record;
	Gate busy;
	Gate release;
	auto* looper = new RecordingLooper(&record);
	looper->fOnMessage = [&](BMessage* message) {
		if (message->what == 'busy') {
			busy.Open();
			release.Wait();
		}
	};
	ASSERT_GT(looper->Run(), 0);

	// Busy in a handler: posts from another thread return at once.
	ASSERT_EQ(looper->PostMessage('busy'), B_OK);
	// Waits until the handler is running, which means 'busy' has left the queue. Otherwise the
	// count below could come to 101.
	ASSERT_TRUE(busy.Wait());
	EXPECT_TRUE(finishes([&] {
		for (int32 i = 0; i < 100; i++)
			EXPECT_EQ(looper->PostMessage('wait'), B_OK);
	}));
	EXPECT_EQ(looper->CountQueuedMessages(), 100);
	release.Open();
	// The 'busy' message and the 100 posted behind it.
	ASSERT_TRUE(record.WaitForCount(101));

	// Locked by this thread: another thread's posts still return at once.
	ASSERT_TRUE(looper->Lock());
	// This time the posts go through a messenger. If sending needed the looper's lock, it would be
	// stuck behind this thread and miss the bound.
	EXPECT_TRUE(finishes([&] {
		BMessenger messenger(looper);
		for (int32 i = 0; i < 100; i++)
			EXPECT_EQ(messenger.SendMessage('lckd'), B_OK);
	}));
	looper->Unlock();
	ASSERT_TRUE(record.WaitForCount(201));
	quit(looper);
}

TEST(LooperTest, MessagesReachTheHandlerTheyAreAimedAt)
{
	MessageRecord record;
	auto* looper = new RecordingLooper(&record);
	auto* handler = new RecordingHandler(&record);
	auto* preferred = new RecordingHandler(&record, "preferred");
	// The handlers are added before Run, while no other thread uses the looper. The removals
	// further down happen while it runs and so take the lock.
	looper->AddHandler(handler);
	looper->AddHandler(preferred);
	EXPECT_EQ(looper->CountHandlers(), 3) << "the looper is its own first handler";
	EXPECT_EQ(looper->HandlerAt(0), looper);
	looper->SetPreferredHandler(preferred);
	ASSERT_GT(looper->Run(), 0);

	BMessage message('aim ');
	ASSERT_EQ(looper->PostMessage(&message), B_OK);
	ASSERT_EQ(looper->PostMessage(&message, handler), B_OK);
	// An explicit null handler means the preferred handler, whereas the post without a handler
	// goes to the looper itself. The two messengers below make the same distinction.
	ASSERT_EQ(looper->PostMessage(&message, nullptr), B_OK);
	ASSERT_EQ(BMessenger(handler).SendMessage(&message), B_OK);
	ASSERT_EQ(BMessenger(nullptr, looper).SendMessage(&message), B_OK);
	ASSERT_TRUE(record.WaitForCount(5));
	EXPECT_EQ(record.Handlers(),
	          (std::vector<BHandler*>{looper, handler, preferred, handler, preferred}));

	MessageRecord otherRecord;
	// Never added to the looper, so a post aimed at it is refused at once and nothing is queued.
	RecordingHandler stranger(&otherRecord);
	EXPECT_EQ(looper->PostMessage(&message, &stranger), B_MISMATCHED_VALUES);

	ASSERT_TRUE(looper->Lock());
	EXPECT_TRUE(looper->RemoveHandler(handler));
	EXPECT_FALSE(looper->RemoveHandler(looper));
	looper->Unlock();
	// Once removed, the handler belongs to the test again, which has to delete it.
	delete handler;
	looper->Lock();
	looper->RemoveHandler(preferred);
	looper->Unlock();
	delete preferred;
	quit(looper);
}

TEST(LooperTest, AMessageForAHandlerThatHasGoneIsDropped)
{
	MessageRecord record;
	auto* looper = new RecordingLooper(&record);
	auto* handler = new RecordingHandler(&record);
	looper->AddHandler(handler);
	BMessenger messenger(handler);
	ASSERT_TRUE(messenger.IsValid());

	// Queued before the handler goes, handled after: dropped, never called.
	ASSERT_EQ(messenger.SendMessage('gone'), B_OK);
	ASSERT_TRUE(looper->Lock());
	delete handler; // leaves its looper
	looper->Unlock();
	EXPECT_FALSE(messenger.IsValid());
	EXPECT_EQ(messenger.SendMessage('late'), B_BAD_PORT_ID);
	BLooper* target = nullptr;
	EXPECT_EQ(messenger.Target(&target), nullptr);

	ASSERT_GT(looper->Run(), 0);
	// Serves as a marker: the queue keeps its order, so once 'next' is recorded, 'gone' has
	// already been passed over.
	ASSERT_EQ(looper->PostMessage('next'), B_OK);
	ASSERT_TRUE(record.WaitForCount(1));
	EXPECT_EQ(record.Codes(), (std::vector<uint32>{'next'}));
	quit(looper);
}

TEST(LooperTest, QuitFromAnotherThreadWaitsForTheEndAndDeletes)
{
	MessageRecord record;
	auto* looper = new RecordingLooper(&record);
	thread_id thread = looper->Run();
	ASSERT_GT(thread, 0);
	EXPECT_EQ(looper->Thread(), thread);
	// Made while the looper lives and kept past its deletion, to show that a messenger notices the
	// end of its target.
	BMessenger messenger(looper);
	for (int32 i = 0; i < 10; i++)
		ASSERT_EQ(looper->PostMessage('befr'), B_OK);
	EXPECT_TRUE(BLooper::IsLooperValid(looper));

	ASSERT_TRUE(looper->Lock());
	looper->Quit();
	EXPECT_TRUE(record.IsDeleted()) << "Quit returned before the looper was deleted";
	EXPECT_EQ(record.Count(), 10u) << "messages posted before the quit were not handled";
	// The pointer dangles by now, so this check may look it up in the list but must not follow it.
	EXPECT_FALSE(BLooper::IsLooperValid(looper));
	EXPECT_FALSE(messenger.IsValid());
	EXPECT_EQ(messenger.SendMessage('aftr'), B_BAD_PORT_ID);
	EXPECT_FALSE(messenger.LockTarget());
	BMessage reply;
	// With a reply asked for, sending must fail as well and not wait for an answer that cannot
	// come.
	EXPECT_EQ(messenger.SendMessage('aftr', &reply), B_BAD_PORT_ID);
}

TEST(LooperTest, QuitInAHandlerEndsAfterTheCurrentMessage)
{
	MessageRecord record;
	Gate hold;
	auto* looper = new RecordingLooper(&record);
	// Holding the first message keeps the loop still until all three are queued. So 'drop' is
	// really waiting when Quit runs, and its absence from the record means something.
	looper->fOnMessage = [&](BMessage* message) {
		if (message->what == 'hold')
			hold.Wait();
		if (message->what == 'quit')
			looper->Quit();
	};
	ASSERT_GT(looper->Run(), 0);
	BMessenger messenger(looper);
	(void)looper->PostMessage('hold');
	(void)looper->PostMessage('quit');
	(void)looper->PostMessage('drop');
	// Read before the gate opens, because from then on the looper may delete itself at any moment.
	thread_id thread = looper->Thread();
	hold.Open();
	ASSERT_EQ(wait_for_thread(thread, nullptr), B_OK);
	EXPECT_TRUE(record.IsDeleted());
	EXPECT_EQ(record.Codes(), (std::vector<uint32>{'hold', 'quit'}));
	EXPECT_EQ(messenger.SendMessage('aftr'), B_BAD_PORT_ID);
}

TEST(LooperTest, QuitRequestedDecidesWhetherAQuitRequestEndsTheLooper)
{
	MessageRecord record;
	auto* looper = new RecordingLooper(&record);
	looper->fAllowQuit = false;
	ASSERT_GT(looper->Run(), 0);
	BMessenger messenger(looper);

	BMessage reply;
	// The reply carries the answer of the quit request in "result", so the sender learns of a
	// refusal without having to watch the looper.
	ASSERT_EQ(messenger.SendMessage(B_QUIT_REQUESTED, &reply), B_OK);
	bool result = true;
	ASSERT_EQ(reply.FindBool("result", &result), B_OK);
	EXPECT_FALSE(result);
	EXPECT_TRUE(messenger.IsValid()) << "a refused quit ended the looper";

	// The looper is running, so the flag is changed under its lock. The thread id is taken in the
	// same hold, before the next request can end the looper.
	ASSERT_TRUE(looper->Lock());
	looper->fAllowQuit = true;
	thread_id thread = looper->Thread();
	looper->Unlock();
	ASSERT_EQ(messenger.SendMessage(B_QUIT_REQUESTED), B_OK);
	// The looper's thread ends once the looper is deleted, destructors and all.
	ASSERT_EQ(wait_for_thread(thread, nullptr), B_OK);
	EXPECT_TRUE(record.IsDeleted());
	EXPECT_FALSE(messenger.IsValid());
	EXPECT_TRUE(record.Codes().empty()) << "quit requests must not reach MessageReceived";
}

TEST(LooperTest, AMessageFromOutsideCannotPassForTheLoopersOwnQuit)
{
	MessageRecord record;
	auto* looper = new RecordingLooper(&record);
	ASSERT_GT(looper->Run(), 0);
	BMessenger messenger(looper);

	// The code the looper uses internally for its own quit, sent like any other message:
	// it is an ordinary message, handled and not obeyed.
	ASSERT_EQ(messenger.SendMessage(uint32('_QIT')), B_OK);
	// The same code again, this time as a whole message object. Had the first one been obeyed, the
	// second could not be recorded.
	BMessage flattenedQuit('_QIT');
	ASSERT_EQ(messenger.SendMessage(&flattenedQuit), B_OK);
	ASSERT_TRUE(record.WaitForCount(2));
	EXPECT_EQ(record.Codes(), (std::vector<uint32>{'_QIT', '_QIT'}));
	EXPECT_FALSE(record.IsDeleted());
	EXPECT_TRUE(messenger.IsValid());
	quit(looper);
	EXPECT_TRUE(record.IsDeleted());
}

TEST(LooperTest, HooksRunAfterEachMessageAndWhenTheQueueDrains)
{
	MessageRecord record;
	auto* looper = new RecordingLooper(&record);
	Gate hold;
	looper->fOnMessage = [&](BMessage* message) {
		if (message->what == 'hold')
			hold.Wait();
	};
	ASSERT_GT(looper->Run(), 0);
	(void)looper->PostMessage('hold');
	(void)looper->PostMessage('two ');
	(void)looper->PostMessage('thre');
	// Opened only after all three are queued, so the queue cannot run empty between two posts and
	// the drain hook has one occasion to run.
	hold.Open();
	ASSERT_TRUE(record.WaitForCount(3));
	// The drain hook runs after the last handler; lock to wait for it.
	ASSERT_TRUE(wait_until([&] {
		looper->Lock();
		bool drained = looper->fDrained > 0;
		looper->Unlock();
		return drained;
	}));
	looper->Lock();
	EXPECT_EQ(looper->fDispatched, 3);
	EXPECT_EQ(looper->fDrained, 1) << "the queue drained once, after the third message";
	looper->Unlock();
	quit(looper);
}

TEST(LooperTest, DispatchQueuedMessagesHandlesWhatIsQueuedNow)
{
	MessageRecord record;
	// Run is never called: this thread does the dispatching, and the looper can live on the stack
	// because Quit does not delete it here.
	RecordingLooper looper(&record);
	int32 wakeUps = 0;
	// Each post must wake the owner once: two posts make 2, and the one made inside the 'more'
	// handler makes 3.
	looper.Queue()->SetWakeUp([&] { wakeUps++; });
	looper.fOnMessage = [&](BMessage* message) {
		if (message->what == 'more')
			(void)looper.PostMessage('next');
		if (message->what == 'quit')
			looper.Quit();
	};
	(void)looper.PostMessage('one ');
	(void)looper.PostMessage('more');
	EXPECT_EQ(wakeUps, 2);
	EXPECT_EQ(record.Count(), 0u);

	// The call handles the messages that were queued when it began. 'next' is added while 'more'
	// is being handled, so it stays behind, and a handler that keeps posting cannot trap the
	// caller.
	EXPECT_TRUE(looper.DispatchQueuedMessages());
	EXPECT_EQ(record.Codes(), (std::vector<uint32>{'one ', 'more'}));
	EXPECT_EQ(looper.CountQueuedMessages(), 1) << "a message posted meanwhile waits for next time";
	// Dispatching makes the calling thread the looper's thread.
	EXPECT_EQ(looper.Thread(), find_thread(nullptr));
	EXPECT_EQ(wakeUps, 3);

	(void)looper.PostMessage('quit');
	(void)looper.PostMessage('gone');
	// Handles 'next', left from the last round, and then 'quit'. False says the looper has ended,
	// and 'gone' is never handled, not even by the further call below.
	EXPECT_FALSE(looper.DispatchQueuedMessages());
	EXPECT_EQ(record.Codes(), (std::vector<uint32>{'one ', 'more', 'next', 'quit'}));
	EXPECT_FALSE(looper.DispatchQueuedMessages());
	// The callback refers to wakeUps, which is destroyed before the looper because it was declared
	// after it.
	looper.Queue()->SetWakeUp(nullptr);
}

TEST(LooperTest, LoopRunsInTheCallingThreadAndLeavesTheLooperToItsOwner)
{
	MessageRecord record;
	RecordingLooper* looper = new RecordingLooper(&record);
	std::thread runner([&] { looper->Loop(); });
	BMessenger messenger(looper);
	(void)looper->PostMessage('work');
	// Seeing the message handled proves that the loop has started, so the Quit below ends a
	// running loop.
	ASSERT_TRUE(record.WaitForCount(1));
	// Quit from another thread waits for the loop to end but does not delete.
	ASSERT_TRUE(looper->Lock());
	looper->Quit();
	runner.join();
	EXPECT_FALSE(record.IsDeleted());
	EXPECT_FALSE(looper->IsRunning());
	// With Loop the looper stays the owner's to free. Only this delete makes the record report it
	// gone and the messenger invalid.
	delete looper;
	EXPECT_TRUE(record.IsDeleted());
	EXPECT_FALSE(messenger.IsValid());
}

TEST(LooperTest, LockIsRecursiveAndTimesOutForOthers)
{
	MessageRecord record;
	auto* looper = new RecordingLooper(&record);
	ASSERT_TRUE(looper->Lock());
	ASSERT_TRUE(looper->Lock());
	EXPECT_TRUE(looper->IsLocked());
	EXPECT_EQ(looper->LockingThread(), find_thread(nullptr));

	std::thread other([&] {
		EXPECT_FALSE(looper->IsLocked());
		// The timeout is in microseconds, so each of these attempts gives up after 10 ms.
		EXPECT_EQ(looper->LockWithTimeout(10000), B_TIMED_OUT);
	});
	other.join();
	// Two Locks need two Unlocks: after this one the count is down from 2 to 1, and another thread
	// must still time out.
	looper->Unlock();
	std::thread stillLocked([&] { EXPECT_EQ(looper->LockWithTimeout(10000), B_TIMED_OUT); });
	stillLocked.join();
	looper->Unlock();
	std::thread unlocked([&] {
		EXPECT_EQ(looper->LockWithTimeout(10000), B_OK);
		looper->Unlock();
	});
	unlocked.join();
	EXPECT_FALSE(looper->IsLocked());

	ASSERT_TRUE(looper->Lock());
	looper->Quit(); // never ran: deleted at once
}

TEST(LooperTest, RunFailsCleanlyWhenNoThreadCanBeMade)
{
	MessageRecord record;
	auto* looper = new RecordingLooper(&record);
	// Makes one attempt to create a thread fail. Setting it back to 0 below keeps the failure out
	// of the second Run and of later tests.
	set_spawn_thread_failures_for_testing(1);
	EXPECT_EQ(looper->Run(), B_NO_MORE_THREADS);
	set_spawn_thread_failures_for_testing(0);
	EXPECT_FALSE(looper->IsRunning());
	// A failed Run must leave the looper as it was, so that it can be tried again. Only a Run
	// after a successful one is refused.
	ASSERT_GT(looper->Run(), 0);
	EXPECT_EQ(looper->Run(), B_ALREADY_RUNNING);
	quit(looper);
}

// Resolves the property "Child" to its child handler, the way a window hands scripting on.
class ScriptedLooper : public RecordingLooper {
public:
	ScriptedLooper(MessageRecord* record, BHandler* child) : RecordingLooper(record), fChild(child)
	{
	}
	BHandler* ResolveSpecifier(BMessage* message, int32 index, BMessage* specifier, int32 what,
	                           const char* property) override
	{
		if (property != nullptr && strcmp(property, "Child") == 0) {
			// This specifier has been dealt with, so it is removed before the message goes on to
			// the child.
			message->PopSpecifier();
			return fChild;
		}
		return BLooper::ResolveSpecifier(message, index, specifier, what, property);
	}

private:
	BHandler* fChild;
};

TEST(LooperTest, SpecifiersPickTheHandlerThatAnswers)
{
	MessageRecord record;
	// The child lives on the stack, so it must be taken out of the looper before Quit, and the
	// looper must not be left to delete it.
	RecordingHandler child(&record, "child");
	auto* looper = new ScriptedLooper(&record, &child);
	looper->AddHandler(&child);
	ASSERT_GT(looper->Run(), 0);

	BMessage scripted(B_GET_PROPERTY);
	scripted.AddSpecifier("Child");
	BMessage plain(B_GET_PROPERTY);
	plain.AddSpecifier("Other");
	ASSERT_EQ(looper->PostMessage(&scripted), B_OK);
	ASSERT_EQ(looper->PostMessage(&plain), B_OK);
	ASSERT_TRUE(record.WaitForCount(2));
	// "Child" is resolved by the override. "Other" falls through to the base class, which leaves
	// the message with the looper.
	EXPECT_EQ(record.Handlers(), (std::vector<BHandler*>{&child, looper}));

	ASSERT_TRUE(looper->Lock());
	looper->RemoveHandler(&child);
	looper->Quit();
}

} // namespace

namespace {

TEST(LooperListTest, ListsLivingLoopersAndMayBeHeldWhileLoopersComeAndGo)
{
	MessageRecord record;
	ASSERT_TRUE(finishes([&] {
		// The list stays locked while this thread creates and ends a looper, so both must work
		// under a list lock that their own thread already holds.
		ASSERT_TRUE(BLooper::LockLooperList());
		int32 before = BLooper::CountLoopers();
		auto* looper = new RecordingLooper(&record);
		EXPECT_EQ(BLooper::CountLoopers(), before + 1);
		// A new looper goes to the end of the list: with 3 loopers before, it is at index 3, and
		// index 4 gives null.
		EXPECT_EQ(BLooper::LooperAt(before), looper);
		EXPECT_TRUE(BLooper::IsLooperValid(looper));
		EXPECT_EQ(BLooper::LooperAt(before + 1), nullptr);
		ASSERT_TRUE(looper->Lock());
		looper->Quit();
		EXPECT_EQ(BLooper::CountLoopers(), before);
		EXPECT_FALSE(BLooper::IsLooperValid(looper));
		BLooper::UnlockLooperList();
	}));
}

} // namespace

namespace {

// Its destructor waits, the way a window's waits for its search worker.
class SlowToGoLooper : public RecordingLooper {
public:
	SlowToGoLooper(MessageRecord* record, Gate* entered, Gate* release)
	    : RecordingLooper(record), fEntered(entered), fRelease(release)
	{
	}
	// A derived destructor runs before those of its bases, so while it waits here the BLooper part
	// is still whole.
	~SlowToGoLooper() override
	{
		fEntered->Open();
		fRelease->Wait();
	}

private:
	Gate* fEntered;
	Gate* fRelease;
};

TEST(LooperTest, ALooperIsSeenGoneOnlyOnceItsWholeDestructorHasRun)
{
	MessageRecord record;
	Gate entered;
	Gate release;
	auto* looper = new SlowToGoLooper(&record, &entered, &release);
	thread_id thread = looper->Run();
	ASSERT_GT(thread, 0);
	BMessenger messenger(looper);
	ASSERT_EQ(looper->PostMessage(B_QUIT_REQUESTED), B_OK);
	// From here on the destructor is known to be running and held, so the checks below cannot come
	// too early or too late.
	ASSERT_TRUE(entered.Wait());
	EXPECT_TRUE(messenger.IsValid()) << "seen gone while its destructor still runs";
	EXPECT_TRUE(BLooper::IsLooperValid(looper));
	release.Open();
	// The looper's thread deletes it and then ends, so after this wait every destructor has
	// finished.
	ASSERT_EQ(wait_for_thread(thread, nullptr), B_OK);
	EXPECT_FALSE(messenger.IsValid());
	EXPECT_FALSE(BLooper::IsLooperValid(looper));
}

} // namespace
