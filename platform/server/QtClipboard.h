#pragma once

// QtClipboard: the desktop clipboard behind BClipboard. Commits put their "text/plain" data on
// the desktop clipboard as UTF-8 text; reading asks the desktop. Any thread: the work is done on
// the main thread, and readers wait for it with a bound. Owned by the display server.

#include "platform/app/Clipboard.h"

class QtClipboard : public ClipboardHook {
public:
	status_t SetText(const char* text, size_t length) override;
	bool GetText(BString* text) override;
};
