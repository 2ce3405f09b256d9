/*
 * Runs a timed send loop on a spawned thread, with the settings in a State that the runner object
 * and the thread own jointly. The constructor fills the State before the thread starts; from then
 * on both sides go through its mutex. Setters change the values and, where the loop must react at
 * once, signal the condition variable. The loop ends on stop, on an exhausted count or when a
 * local target has gone.
 */
#include "platform/app/MessageRunner.h"

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/kernel/OS.h"

// Shared by the runner object and its thread.
struct BMessageRunner::State {
	std::mutex lock;
	std::condition_variable changed;
	BMessenger target;
	BMessage message;
	bigtime_t interval = 0;
	int32 count = -1;
	// When the next message is due (system_time).
	bigtime_t next = 0;
	bool stop = false;
	bool finished = false;
	thread_id thread = -1;

	static status_t Run(void* data);
};

status_t BMessageRunner::State::Run(void* data)
{
	// The thread takes its own reference and then frees the heap-allocated handle that the
	// constructor passed through the void pointer.
	std::shared_ptr<State> state = *static_cast<std::shared_ptr<State>*>(data);
	delete static_cast<std::shared_ptr<State>*>(data);

	std::unique_lock<std::mutex> guard(state->lock);
	while (!state->stop) {
		bigtime_t now = system_time();
		if (now < state->next) {
			// The wait releases the mutex. Going round again rereads stop and next, because
			// SetInterval may have moved the due time or the wait may have ended early.
			state->changed.wait_for(guard, std::chrono::microseconds(state->next - now));
			continue;
		}
		// Message and target are copied so that the send runs unlocked and a slow delivery does
		// not hold up the setters.
		BMessage copy(state->message);
		BMessenger target = state->target;
		guard.unlock();
		status_t status = target.SendMessage(&copy);
		guard.lock();
		// A local looper that has gone never comes back.
		if (status == B_BAD_PORT_ID && target.Team() == team_id(getpid())) {
			state->finished = true;
			break;
		}
		// A count of 3 goes 2, 1, 0 and ends after the third send; -1 is never decremented, so it
		// never reaches 0. Sends that failed for other reasons are counted too.
		if (state->count > 0)
			state->count--;
		if (state->count == 0) {
			state->finished = true;
			break;
		}
		// Keep the rhythm; after a stall, start it again from now.
		state->next += state->interval;
		// With interval 100 and a message due at 1000, a send ending at 1030 leaves the next at
		// 1100. One ending at 1250 moves it to 1350, so missed messages are not sent in a burst.
		if (state->next < system_time())
			state->next = system_time() + state->interval;
	}
	return B_OK;
}

BMessageRunner::BMessageRunner(BMessenger target, const BMessage* message, bigtime_t interval,
                               int32 count)
    : fState(std::make_shared<State>()), fStatus(B_OK)
{
	if (message == nullptr || interval <= 0 || count == 0) {
		fStatus = B_BAD_VALUE;
		fState->finished = true;
		return;
	}
	fState->target = target;
	fState->message = *message;
	fState->interval = interval;
	fState->count = count < 0 ? -1 : count;
	fState->next = system_time() + interval;

	auto* argument = new std::shared_ptr<State>(fState);
	thread_id thread = spawn_thread(State::Run, "message runner", B_NORMAL_PRIORITY, argument);
	if (thread < 0) {
		// Run frees the handle only if the thread exists, so a failed spawn must free it here.
		delete argument;
		fStatus = thread;
		fState->finished = true;
		return;
	}
	fState->thread = thread;
	resume_thread(thread);
}

BMessageRunner::BMessageRunner(BMessenger target, const BMessage& message, bigtime_t interval,
                               int32 count)
    : BMessageRunner(target, &message, interval, count)
{
}

BMessageRunner::~BMessageRunner()
{
	thread_id thread;
	{
		std::lock_guard<std::mutex> guard(fState->lock);
		fState->stop = true;
		thread = fState->thread;
	}
	fState->changed.notify_all();
	// Nothing is sent once the destructor has returned.
	if (thread >= 0) {
		status_t exitValue;
		(void)wait_for_thread(thread, &exitValue);
	}
}

status_t BMessageRunner::InitCheck() const
{
	return fStatus;
}

status_t BMessageRunner::SetInterval(bigtime_t interval)
{
	if (interval <= 0)
		return B_BAD_VALUE;
	{
		std::lock_guard<std::mutex> guard(fState->lock);
		if (fStatus != B_OK || fState->finished)
			return B_BAD_VALUE;
		fState->interval = interval;
		// The new interval counts from now, not from the last message; the signal below makes the
		// sleeping thread recompute its wait.
		fState->next = system_time() + interval;
	}
	fState->changed.notify_all();
	return B_OK;
}

status_t BMessageRunner::SetCount(int32 count)
{
	std::lock_guard<std::mutex> guard(fState->lock);
	if (fStatus != B_OK || fState->finished)
		return B_BAD_VALUE;
	if (count == 0) {
		// No more messages: the runner is done.
		fState->stop = true;
		fState->finished = true;
		fState->changed.notify_all();
		return B_OK;
	}
	fState->count = count < 0 ? -1 : count;
	return B_OK;
}

status_t BMessageRunner::GetInfo(bigtime_t* interval, int32* count) const
{
	std::lock_guard<std::mutex> guard(fState->lock);
	if (fStatus != B_OK || fState->finished)
		return B_BAD_VALUE;
	if (interval != nullptr)
		*interval = fState->interval;
	if (count != nullptr)
		*count = fState->count;
	return B_OK;
}
