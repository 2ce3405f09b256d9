#pragma once

// A handler that records every message it gets; a test may add behaviour per message.

#include <functional>

#include "MessageRecord.h"
#include "platform/app/Handler.h"

class RecordingHandler : public BHandler {
public:
	explicit RecordingHandler(MessageRecord* record, const char* name = "recording handler");

	void MessageReceived(BMessage* message) override;

	// Runs in the looper's thread before the message is recorded.
	std::function<void(BMessage*)> fOnMessage;

private:
	MessageRecord* fRecord;
};
