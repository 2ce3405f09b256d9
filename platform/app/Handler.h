#pragma once

// BHandler: something that handles messages in a looper's thread. A handler belongs to at most
// one looper; its MessageReceived runs only in that looper's thread, with the looper locked.
// Scripting: ResolveSpecifier picks the handler that answers a specifier (this one by default).

#include "platform/app/Message.h"

class BLooper;
class MessageQueue;

class BHandler {
public:
	explicit BHandler(const char* name = nullptr);
	BHandler(const BHandler&) = delete;
	BHandler& operator=(const BHandler&) = delete;
	virtual ~BHandler();

	virtual void MessageReceived(BMessage* message);
	virtual BHandler* ResolveSpecifier(BMessage* message, int32 index, BMessage* specifier,
	                                   int32 what, const char* property);
	virtual status_t GetSupportedSuites(BMessage* data);

	BLooper* Looper() const { return fLooper; }
	const char* Name() const { return fName.String(); }
	void SetName(const char* name) { fName = name; }

	// A process-wide token that names this handler while it lives; messengers hold it, so a
	// message for a handler that has gone is dropped instead of dereferenced.
	uint32 Token() const { return fToken; }
	// The handler of a token, or nullptr; only valid while the caller holds its looper's lock.
	static BHandler* HandlerForToken(uint32 token);

private:
	friend class BLooper;
	friend class BMessenger;
	void SetLooper(BLooper* looper);
	// True while the handler of token belongs to the looper of queue (no handler is touched).
	static bool IsTokenInQueue(uint32 token, const MessageQueue* queue);

	BString fName;
	BLooper* fLooper = nullptr;
	uint32 fToken;
};
