#pragma once

// BClipboard: a named clipboard whose data is a message. A writer locks it, clears it, adds
// fields to Data() and commits; Commit hands "text/plain" (B_MIME_TYPE, UTF-8 bytes) to the
// desktop's clipboard through the hook that the display server attaches; without a hook the
// data stays in this process. be_clipboard is the "system" clipboard. The lock is recursive per
// thread; Data() may only be touched while the clipboard is locked.

#include <memory>

#include "platform/app/Message.h"

// What the display server implements so that a commit reaches the desktop. May be called from
// any thread; the implementation marshals to its own thread and never blocks for long.
class ClipboardHook {
public:
	virtual ~ClipboardHook() = default;
	// Puts UTF-8 text on the desktop clipboard.
	virtual status_t SetText(const char* text, size_t length) = 0;
	// The desktop clipboard's text, when it holds text; false otherwise.
	virtual bool GetText(BString* text) = 0;
};

class BClipboard {
public:
	explicit BClipboard(const char* name, bool transient = false);
	BClipboard(const BClipboard&) = delete;
	BClipboard& operator=(const BClipboard&) = delete;
	virtual ~BClipboard();

	const char* Name() const;

	bool Lock();
	void Unlock();
	bool IsLocked() const;

	// These need the lock; they fail with B_NOT_ALLOWED without it.
	status_t Clear();
	status_t Commit();
	status_t Revert();
	// The clipboard's message, or nullptr when this thread does not hold the lock.
	BMessage* Data() const;

	// How many commits the clipboard has seen.
	uint32 LocalCount() const;

	// Attaches the desktop clipboard for every BClipboard (nullptr detaches). Not owned.
	static void SetHook(ClipboardHook* hook);

private:
	struct State;
	std::unique_ptr<State> fState;
};

extern BClipboard* be_clipboard;
