#pragma once

// ResultOpener: opens a file of the results, in the text editor at a line of it or in the
// file's preferred application, and tells the user when that fails. The editor is the
// application with the editor's signature: a running one gets a 'Cmdl' message, else it is
// started with that message as its first. A failure shows one alert for each reason, so that
// opening many rows that fail alike shows it once. Made, used and destroyed in the search
// window's thread.

#include "platform/app/Messenger.h"
#include "platform/storage/EntryRef.h"
#include "platform/support/String.h"

class BMessage;

class ResultOpener {
public:
	// `replyTo` gets MSG_OPEN_FAILED when an opener started for a file ends with an error; it
	// hands that message back to ShowOpenerFailure.
	explicit ResultOpener(const BMessenger& replyTo);

	// In the editor at `lineNumber` (-1: at none) when `inPe` is set and the editor can be
	// reached, else in the file's preferred application.
	void Open(const entry_ref& ref, int32 lineNumber, bool inPe);
	// False when the editor cannot be found, started or reached.
	bool OpenInPe(const entry_ref& ref, int32 lineNumber);
	// A failure shows an alert, at once or when the opener has ended (MSG_OPEN_FAILED).
	void OpenInPreferredApplication(const entry_ref& ref);
	// The alert for an opener that ended with an error, from its MSG_OPEN_FAILED ("path",
	// "opener", "diagnostic", "status").
	void ShowOpenerFailure(const BMessage& message);

private:
	// One alert for each reason: opening many rows that fail alike shows it once.
	void ShowOpenFailure(const char* path, const BString& what);

	BMessenger fReplyTo;
	// The open failure alert, and what it says besides the file's name.
	BMessenger fOpenFailureAlert;
	BString fOpenFailureReason;
};
