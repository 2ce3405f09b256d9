/*
 * Checks BMessenger against loopers running in this process and against a fake transport standing
 * for a remote application. A test starts a looper, sends through a messenger, and learns the
 * outcome from the returned status, from the reply, or from a MessageRecord filled on the looper's
 * thread. Synchronous sends block the test thread, so whatever must happen meanwhile runs in the
 * looper or in an extra std::thread. Fields written by the looper are read with its lock held,
 * which also waits for the message in progress to be finished. The remote test swaps the
 * process-wide resolver and puts it back to null.
 */
#include "platform/app/Messenger.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

#include <thread>

#include "platform/app/RemoteTarget.h"
#include "tests/platform/app/LooperTestSupport.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WaitUntil.h"

namespace {

// Quit() must be called with the looper locked and deletes a looper that was run, so the pointer
// is dead afterwards and no Unlock() follows.
void quit(BLooper* looper)
{
	ASSERT_TRUE(looper->Lock());
	looper->Quit();
}

// A looper that answers 'ask?' with the double of its "i", ignores 'mute' and may hold a
// message until the test opens a gate.
class AnsweringLooper : public RecordingLooper {
public:
	explicit AnsweringLooper(MessageRecord* record) : RecordingLooper(record) {}
	// Runs on the looper's thread. The base class is called last, so a test that waits on the
	// record finds the reply statuses already stored.
	void MessageReceived(BMessage* message) override
	{
		// Once true it stays true: a later message without a waiting sender does not clear it.
		fSawWaitingSource = fSawWaitingSource || message->IsSourceWaiting();
		if (message->what == 'slow')
			fRelease.Wait();
		if (message->what == 'ask?' || message->what == 'slow') {
			// Stays 0 when the message carries no "i"; the 'slow' question does not, and is
			// answered with 0.
			int32 value = 0;
			message->FindInt32("i", &value);
			BMessage reply('answ');
			reply.AddInt32("i", value * 2);
			fReplyStatus = message->SendReply(&reply);
			// Tries a second answer to the same message, so that tests can see how it is refused.
			fSecondReplyStatus = message->SendReply('agan');
		}
		RecordingLooper::MessageReceived(message);
	}
	Gate fRelease;
	bool fSawWaitingSource = false;
	// 1 is not B_OK, so an expected success fails if no reply was ever attempted.
	status_t fReplyStatus = 1;
	status_t fSecondReplyStatus = 1;
};

TEST(MessengerTest, SendWithReplyWaitsForTheAnswer)
{
	MessageRecord record;
	auto* looper = new AnsweringLooper(&record);
	ASSERT_GT(looper->Run(), 0);
	BMessenger messenger(looper);
	ASSERT_TRUE(messenger.IsValid());
	EXPECT_TRUE(messenger.IsTargetLocal());
	EXPECT_EQ(messenger.Team(), team_id(getpid()));

	BMessage question('ask?');
	question.AddInt32("i", 21);
	BMessage reply;
	ASSERT_EQ(messenger.SendMessage(&question, &reply), B_OK);
	EXPECT_EQ(reply.what, uint32('answ'));
	EXPECT_TRUE(reply.IsReply());
	int32 value = 0;
	ASSERT_EQ(reply.FindInt32("i", &value), B_OK);
	EXPECT_EQ(value, 42);

	// The first reply wakes the sender while the looper may still be trying its second one. A
	// looper holds its lock while it handles a message, so getting the lock means both statuses
	// are set.
	looper->Lock();
	EXPECT_TRUE(looper->fSawWaitingSource);
	EXPECT_EQ(looper->fReplyStatus, B_OK);
	EXPECT_EQ(looper->fSecondReplyStatus, B_DUPLICATE_REPLY);
	looper->Unlock();
	quit(looper);
}

TEST(MessengerTest, AnUnansweredMessageRepliesNoReply)
{
	MessageRecord record;
	auto* looper = new AnsweringLooper(&record);
	ASSERT_GT(looper->Run(), 0);
	// Starts with another code, so that B_NO_REPLY must have been written by the send.
	BMessage reply('none');
	// The status speaks of the delivery alone: the message arrived, hence B_OK, and the missing
	// answer shows in the reply's code.
	ASSERT_EQ(BMessenger(looper).SendMessage('mute', &reply), B_OK);
	EXPECT_EQ(reply.what, uint32(B_NO_REPLY));
	quit(looper);
}

TEST(MessengerTest, AReplyThatComesTooLateTimesOut)
{
	MessageRecord record;
	auto* looper = new AnsweringLooper(&record);
	ASSERT_GT(looper->Run(), 0);
	BMessage question('slow');
	BMessage reply;
	// Delivery may take forever, but the reply gets 20000 microseconds, that is 20 ms. The gate is
	// still closed then, so the time has to run out.
	EXPECT_EQ(BMessenger(looper).SendMessage(&question, &reply, B_INFINITE_TIMEOUT, 20000),
	          B_TIMED_OUT);
	EXPECT_EQ(reply.what, uint32(B_NO_REPLY));
	looper->fRelease.Open();
	ASSERT_TRUE(record.WaitForCount(1));
	// The late reply goes nowhere and harms nothing.
	looper->Lock();
	EXPECT_EQ(looper->fReplyStatus, B_OK);
	looper->Unlock();
	quit(looper);
}

TEST(MessengerTest, ADetachedMessageCanBeAnsweredLater)
{
	MessageRecord record;
	auto* looper = new RecordingLooper(&record);
	BMessage* kept = nullptr;
	// Detaching takes the message from the looper, which would otherwise delete it after handling.
	// The answering thread becomes its owner and deletes it.
	looper->fOnMessage = [&](BMessage*) { kept = looper->DetachCurrentMessage(); };
	ASSERT_GT(looper->Run(), 0);

	// The answer needs its own thread, since the send below blocks this one until the reply
	// arrives.
	std::thread answer([&] {
		ASSERT_TRUE(record.WaitForCount(1));
		// Waits until the looper has left the handling in which the hook sets the pointer.
		looper->Lock();
		BMessage* message = kept;
		looper->Unlock();
		EXPECT_TRUE(message->IsSourceWaiting());
		BMessage copy(*message);
		EXPECT_FALSE(copy.IsSourceWaiting()) << "a copy must not answer for the original";
		EXPECT_EQ(message->SendReply('late'), B_OK);
		delete message;
	});
	BMessage reply;
	EXPECT_EQ(BMessenger(looper).SendMessage('keep', &reply), B_OK);
	EXPECT_EQ(reply.what, uint32('late'));
	answer.join();
	quit(looper);
}

TEST(MessengerTest, WaitingForItselfIsRefusedInsteadOfDeadlocking)
{
	MessageRecord record;
	auto* looper = new RecordingLooper(&record);
	status_t fromOwnThread = 1;
	looper->fOnMessage = [&](BMessage* message) {
		// The hook may see other messages too; without this check, a delivered 'loop' would send
		// itself again.
		if (message->what != 'self')
			return;
		BMessage reply;
		// The looper's thread would wait for an answer that it alone could give, so the send has
		// to refuse at once.
		fromOwnThread = BMessenger(looper).SendMessage('loop', &reply);
	};
	ASSERT_GT(looper->Run(), 0);
	(void)looper->PostMessage('self');
	ASSERT_TRUE(record.WaitForCount(1));
	looper->Lock();
	EXPECT_EQ(fromOwnThread, B_WOULD_BLOCK);
	// Holding the target's lock would deadlock too.
	BMessage reply;
	EXPECT_EQ(BMessenger(looper).SendMessage('lock', &reply), B_WOULD_BLOCK);
	looper->Unlock();
	quit(looper);
}

TEST(MessengerTest, AsynchronousRepliesGoToTheReplyHandler)
{
	MessageRecord askedRecord;
	MessageRecord answersRecord;
	auto* asked = new AnsweringLooper(&askedRecord);
	auto* answers = new RecordingLooper(&answersRecord);
	ASSERT_GT(asked->Run(), 0);
	ASSERT_GT(answers->Run(), 0);

	BMessage question('ask?');
	question.AddInt32("i", 4);
	ASSERT_EQ(BMessenger(asked).SendMessage(&question, answers), B_OK);
	// Changes the message while the first send may still be queued. The expected 8 (2 * 4) beside
	// 10 (2 * 5) shows that the send took a copy.
	question.ReplaceInt32("i", 5);
	ASSERT_EQ(asked->PostMessage(&question, nullptr, answers), B_OK);
	ASSERT_TRUE(answersRecord.WaitForCount(2));
	EXPECT_EQ(answersRecord.Codes(), (std::vector<uint32>{'answ', 'answ'}));
	EXPECT_EQ(answersRecord.Values(), (std::vector<int32>{8, 10}));

	// No reply handler and nobody waiting: the receiver learns that there is no one to tell.
	ASSERT_EQ(BMessenger(asked).SendMessage(&question), B_OK);
	// Three counts the two earlier questions and this one, so the status read below belongs to the
	// last.
	ASSERT_TRUE(askedRecord.WaitForCount(3));
	asked->Lock();
	EXPECT_EQ(asked->fReplyStatus, B_BAD_REPLY);
	asked->Unlock();
	quit(asked);
	quit(answers);
}

TEST(MessengerTest, SendersWaitingOnALooperThatQuitsGetNoReply)
{
	MessageRecord record;
	auto* looper = new AnsweringLooper(&record);
	Gate entered;
	Gate release;
	looper->fOnMessage = [&](BMessage* message) {
		if (message->what == 'hold') {
			entered.Open();
			release.Wait();
		}
		if (message->what == 'stop')
			looper->Quit();
	};
	ASSERT_GT(looper->Run(), 0);
	BMessenger messenger(looper);
	// The quit comes first; the question stays queued and goes with the looper.
	(void)looper->PostMessage('hold');
	// Once the looper is inside 'hold', whatever is sent next stays queued until the gate opens.
	ASSERT_TRUE(entered.Wait());
	(void)looper->PostMessage('stop');
	status_t sent = 1;
	BMessage reply;
	std::thread asker([&] { sent = messenger.SendMessage('mute', &reply); });
	// The two are 'stop' and 'mute'; 'hold' has already left the queue. 'stop' was posted before
	// the asker started, so it is handled first.
	wait_until([&] { return looper->CountQueuedMessages() >= 2; });
	release.Open();
	asker.join();
	// The looper has quit and deleted itself by now, so quit() must not be called on it.
	EXPECT_EQ(sent, B_OK);
	EXPECT_EQ(reply.what, uint32(B_NO_REPLY));
}

TEST(MessengerTest, InvalidMessengersFailEverySend)
{
	BMessenger empty;
	EXPECT_FALSE(empty.IsValid());
	BMessage reply;
	EXPECT_EQ(empty.SendMessage('none'), B_BAD_PORT_ID);
	EXPECT_EQ(empty.SendMessage('none', &reply), B_BAD_PORT_ID);
	EXPECT_FALSE(empty.LockTarget());
	// The messenger is empty as well, yet the result is not B_BAD_PORT_ID: the null message is
	// checked first. The cast selects the pointer overload.
	EXPECT_EQ(empty.SendMessage(static_cast<BMessage*>(nullptr)), B_BAD_VALUE);

	MessageRecord record;
	// These loopers are never run, so they can live on the stack; a messenger to them is valid all
	// the same.
	RecordingLooper looper(&record);
	RecordingLooper other(&record);
	RecordingHandler loose(&record);
	status_t result = B_OK;
	BMessenger noLooper(&loose, nullptr, &result);
	EXPECT_EQ(result, B_BAD_HANDLER);
	EXPECT_FALSE(noLooper.IsValid());
	// A looper used as handler belongs to itself, so naming another looper contradicts it.
	BMessenger mismatched(&looper, &other, &result);
	EXPECT_EQ(result, B_MISMATCHED_VALUES);
	BMessenger nothing(static_cast<BHandler*>(nullptr), nullptr, &result);
	EXPECT_EQ(result, B_BAD_VALUE);
	BMessenger fine(&looper, &looper, &result);
	EXPECT_EQ(result, B_OK);
	EXPECT_TRUE(fine.IsValid());
	// A lookup by signature may read the roster's folder: a private one, so that the test
	// makes and reads none of the user's.
	TempFolder runtime;
	ASSERT_TRUE(runtime.Make("messenger-test")) << runtime.Error();
	const char* saved = getenv("XDG_RUNTIME_DIR");
	// Copies the text, because setenv() may invalidate what getenv() returned. Afterwards the old
	// pointer is just compared with null.
	const std::string savedRuntime = saved != nullptr ? saved : "";
	setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
	BMessenger bySignature("application/x-vnd.nobody", -1, &result);
	EXPECT_NE(result, B_OK) << "no resolver is installed, so no signature resolves";
	EXPECT_FALSE(bySignature.IsValid());
	if (saved != nullptr)
		setenv("XDG_RUNTIME_DIR", savedRuntime.c_str(), 1);
	else
		unsetenv("XDG_RUNTIME_DIR");
}

TEST(MessengerTest, EqualityFollowsTheTarget)
{
	MessageRecord record;
	RecordingLooper looper(&record);
	RecordingLooper other(&record);
	RecordingHandler handler(&record);
	looper.AddHandler(&handler);

	EXPECT_EQ(BMessenger(&handler), BMessenger(&handler, &looper));
	EXPECT_EQ(BMessenger(&looper), BMessenger(&looper));
	EXPECT_NE(BMessenger(&looper), BMessenger(&handler));
	EXPECT_NE(BMessenger(&looper), BMessenger(nullptr, &looper))
	    << "the looper itself and its preferred handler are different targets";
	EXPECT_NE(BMessenger(&looper), BMessenger(&other));
	BMessenger copy = BMessenger(&handler);
	EXPECT_EQ(copy, BMessenger(&handler));

	BLooper* found = nullptr;
	EXPECT_EQ(copy.Target(&found), &handler);
	EXPECT_EQ(found, &looper);
	EXPECT_TRUE(copy.LockTarget());
	EXPECT_TRUE(looper.IsLocked());
	looper.Unlock();
	// The handler is declared after the looper and is destroyed first, so it must be detached
	// before that.
	looper.RemoveHandler(&handler);
}

// Records what the messenger hands to the transport.
class RecordingRemote : public RemoteTarget {
public:
	team_id Team() const override { return 4242; }
	bool IsValid() const override { return true; }
	status_t Deliver(const BMessage& message, const BMessenger&, bigtime_t timeout) override
	{
		fDelivered = message.what;
		fDeliveryTimeout = timeout;
		return B_OK;
	}
	status_t DeliverWithReply(const BMessage& message, BMessage* reply, bigtime_t,
	                          bigtime_t replyTimeout) override
	{
		fDelivered = message.what;
		fReplyTimeout = replyTimeout;
		*reply = BMessage('rmte');
		return B_OK;
	}
	uint32 fDelivered = 0;
	bigtime_t fDeliveryTimeout = 0;
	bigtime_t fReplyTimeout = 0;
};

std::shared_ptr<RecordingRemote> sRemote;

std::shared_ptr<RemoteTarget> resolve(const char* signature, team_id)
{
	// The signature may be null, as when a messenger names a team alone, and strcmp() must not see
	// that.
	if (signature != nullptr && strcmp(signature, "application/x-vnd.known") == 0)
		return sRemote;
	return nullptr;
}

TEST(MessengerTest, RemoteTargetsGoThroughTheInstalledResolver)
{
	sRemote = std::make_shared<RecordingRemote>();
	BMessenger::SetRemoteResolver(resolve);
	status_t result = B_ERROR;
	BMessenger known("application/x-vnd.known", -1, &result);
	BMessenger unknown("application/x-vnd.unknown", -1, &result);
	// Both constructors wrote to the same variable, so this is the outcome of the second; the
	// first is judged by IsValid() below.
	EXPECT_NE(result, B_OK);
	// Removed before the checks: a messenger already made keeps its target, and later tests find
	// no resolver.
	BMessenger::SetRemoteResolver(nullptr);

	EXPECT_TRUE(known.IsValid());
	EXPECT_FALSE(known.IsTargetLocal());
	EXPECT_EQ(known.Team(), 4242);
	EXPECT_FALSE(unknown.IsValid());

	BMessage message('rmt?');
	// The cast picks the overload with a reply handler over the one with a reply message; 5000 is
	// then the delivery timeout.
	EXPECT_EQ(known.SendMessage(&message, static_cast<BHandler*>(nullptr), 5000), B_OK);
	EXPECT_EQ(sRemote->fDelivered, uint32('rmt?'));
	EXPECT_EQ(sRemote->fDeliveryTimeout, 5000);
	BMessage reply;
	EXPECT_EQ(known.SendMessage(&message, &reply, B_INFINITE_TIMEOUT, 7000), B_OK);
	EXPECT_EQ(reply.what, uint32('rmte'));
	EXPECT_EQ(sRemote->fReplyTimeout, 7000);
	EXPECT_EQ(known, BMessenger::ForRemote(sRemote, 4242));
	sRemote.reset();
}

} // namespace
