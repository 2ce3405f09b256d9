#pragma once

// A looper that records every message it gets and its own deletion; a test may add behaviour
// per message, refuse to quit and count the looper's hooks.

#include <functional>
#include <memory>

#include "MessageRecord.h"
#include "platform/app/Looper.h"

class RecordingLooper : public BLooper {
public:
	explicit RecordingLooper(MessageRecord* record, const char* name = "recording looper");
	// A looper with a record of its own, read through Received() until the looper goes.
	explicit RecordingLooper(const char* name = "recording looper");
	~RecordingLooper() override;

	MessageRecord& Received() const { return *fRecord; }
	// Locks and quits the looper; a running looper deletes itself.
	void Stop();

	void MessageReceived(BMessage* message) override;
	bool QuitRequested() override { return fAllowQuit; }
	void DispatchFinished() override { fDispatched++; }
	void QueueDrained() override { fDrained++; }

	// Runs in the looper's thread before the message is recorded.
	std::function<void(BMessage*)> fOnMessage;
	bool fAllowQuit = true;
	int32 fDispatched = 0;
	int32 fDrained = 0;

	using BLooper::DispatchQueuedMessages;
	using BLooper::Loop;

private:
	std::unique_ptr<MessageRecord> fOwnRecord;
	MessageRecord* fRecord;
};
