#pragma once

// DocumentOpener: opens a document in the desktop's preferred application for it, as the
// desktop's own tools do (xdg-open, started detached, in a session of its own, from an argument
// vector, never a shell), and tells whoever asked when that fails. The opener's standard error
// goes into an anonymous memory file rather than a pipe, so that the application it starts,
// which inherits it, can never block on it or die of a closed pipe; the file cannot grow past
// what the diagnostic reads, so what the application prints later holds no memory. A small
// detached thread waits for the opener; when it ends with an error (no application, one that
// needs a terminal and none is installed, an application that failed), the target gets a
// message with what failed. Any thread.

#include "platform/app/Messenger.h"
#include "platform/support/String.h"

class DocumentOpener {
public:
	// The message posted to the target when the opener fails after it was started:
	//   "path"       string  the document
	//   "opener"     string  the program that was to open it ("xdg-open")
	//   "status"     int32   its exit status, or minus the signal that ended it
	//   "diagnostic" string  the first lines it (or what it ran) wrote on standard error, maybe ""
	static constexpr const char* kOpener = "xdg-open";

	// Starts the opener for path (an absolute path). On failure to start it, returns the reason
	// (B_LAUNCH_FAILED_APP_NOT_FOUND when there is no opener, B_ENTRY_NOT_FOUND when the
	// document has gone) and posts nothing; otherwise a failure arrives later as `what`.
	[[nodiscard]] static status_t Open(const char* path, const BMessenger& target, uint32 what);

	// The first lines of an opener's standard error worth showing: at most three lines, blank
	// ones left out, each cut at 200 bytes.
	static BString Diagnostic(const char* output, size_t length);
};
