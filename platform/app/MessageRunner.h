#pragma once

// BMessageRunner: sends a copy of a message to a target at a fixed interval, count times
// (-1: without end), from a platform thread of its own. Deleting the runner stops it.

#include <memory>

#include "platform/app/Messenger.h"

class BMessageRunner {
public:
	BMessageRunner(BMessenger target, const BMessage* message, bigtime_t interval,
	               int32 count = -1);
	BMessageRunner(BMessenger target, const BMessage& message, bigtime_t interval,
	               int32 count = -1);
	BMessageRunner(const BMessageRunner&) = delete;
	BMessageRunner& operator=(const BMessageRunner&) = delete;
	virtual ~BMessageRunner();

	status_t InitCheck() const;
	status_t SetInterval(bigtime_t interval);
	status_t SetCount(int32 count);
	status_t GetInfo(bigtime_t* interval, int32* count) const;

private:
	struct State;
	std::shared_ptr<State> fState;
	status_t fStatus;
};
