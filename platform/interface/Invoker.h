#pragma once

// BInvoker: a message and a target it is sent to. Controls, menu items and lists are invokers;
// by default they post a copy of their message to their own window. The invoker owns its
// message. Touched only with its window locked (like the view or item it is part of).

#include <memory>

#include "platform/app/Message.h"
#include "platform/app/Messenger.h"

class BLooper;

class BInvoker {
public:
	BInvoker();
	// Takes ownership of the message.
	BInvoker(BMessage* message, const BHandler* handler, const BLooper* looper = nullptr);
	explicit BInvoker(BMessage* message, BMessenger target);
	BInvoker(const BInvoker&) = delete;
	BInvoker& operator=(const BInvoker&) = delete;
	virtual ~BInvoker();

	// Replaces the message (taking ownership; nullptr clears it).
	virtual status_t SetMessage(BMessage* message);
	BMessage* Message() const { return fMessage.get(); }

	// A target given explicitly; without one the invoker's window gets the message.
	virtual status_t SetTarget(const BHandler* handler, const BLooper* looper = nullptr);
	virtual status_t SetTarget(BMessenger messenger);

	// Posts a copy of the message (or of the message given) to the target. B_BAD_VALUE when
	// there is no message, B_BAD_PORT_ID when there is no target.
	virtual status_t Invoke(BMessage* message = nullptr);

protected:
	// The looper that gets the message when no target was given: the owning window.
	virtual BLooper* DefaultTarget() const { return nullptr; }

private:
	std::unique_ptr<BMessage> fMessage;
	BMessenger fTarget;
	bool fHasTarget = false;
};
