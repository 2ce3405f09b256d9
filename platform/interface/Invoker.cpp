/*
 * Sends a copy of a message to an explicit target or, without one, to the looper that
 * DefaultTarget names. SetTarget decides between the two through fHasTarget, which Invoke reads.
 */
#include "platform/interface/Invoker.h"

#include "platform/app/Looper.h"

BInvoker::BInvoker() = default;

BInvoker::BInvoker(BMessage* message, const BHandler* handler, const BLooper* looper)
    : fMessage(message)
{
	(void)SetTarget(handler, looper);
}

BInvoker::BInvoker(BMessage* message, BMessenger target)
    : fMessage(message), fTarget(target), fHasTarget(true)
{
}

BInvoker::~BInvoker() = default;

status_t BInvoker::SetMessage(BMessage* message)
{
	// Resetting to the pointer already held would delete the message and keep a dangling pointer.
	if (message == fMessage.get())
		return B_OK;
	fMessage.reset(message);
	return B_OK;
}

status_t BInvoker::SetTarget(const BHandler* handler, const BLooper* looper)
{
	if (handler == nullptr && looper == nullptr) {
		fTarget = BMessenger();
		fHasTarget = false;
		return B_OK;
	}
	status_t result = B_OK;
	fTarget = BMessenger(handler, looper, &result);
	// A target that fails to resolve leaves Invoke on the default looper.
	fHasTarget = result == B_OK;
	return result;
}

status_t BInvoker::SetTarget(BMessenger messenger)
{
	fTarget = messenger;
	// Set even for an invalid messenger: Invoke then returns the send's result and does not fall
	// back.
	fHasTarget = true;
	return B_OK;
}

status_t BInvoker::Invoke(BMessage* message)
{
	BMessage* source = message != nullptr ? message : fMessage.get();
	if (source == nullptr)
		return B_BAD_VALUE;
	BMessage copy(*source);
	if (fHasTarget)
		return fTarget.SendMessage(&copy, static_cast<BHandler*>(nullptr), B_INFINITE_TIMEOUT);
	BLooper* looper = DefaultTarget();
	if (looper == nullptr)
		return B_BAD_PORT_ID;
	return looper->PostMessage(&copy);
}
