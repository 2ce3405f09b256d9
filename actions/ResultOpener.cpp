/*
 * Hands a result file to the editor or to the file's preferred application, and tells the user
 * when the latter fails. Open falls back to the preferred application when OpenInPe returns false,
 * so a failure of the editor shows no alert. The preferred application can fail at once, through a
 * returned status, or later, through a message given to ShowOpenerFailure. Both ways end in
 * ShowOpenFailure, which remembers its last alert and reason to hold back repeats.
 */
#include "actions/ResultOpener.h"

#include <cstdio>
#include <cstring>

#include "AppSignatures.h"
#include "model/MessageCodes.h"
#include "platform/app/DocumentOpener.h"
#include "platform/app/Roster.h"
#include "platform/interface/Alert.h"
#include "platform/storage/Entry.h"
#include "platform/storage/Node.h"
#include "platform/storage/NodeInfo.h"
#include "platform/storage/Path.h"

namespace {

constexpr uint32 kPeOpenCommand = 'Cmdl';

// The file's MIME type as the desktop sees it, for the command that sets its application.
BString document_type(const entry_ref& ref)
{
	BNode node(&ref);
	BNodeInfo info(&node);
	char type[B_MIME_TYPE_LENGTH];
	// A file whose type cannot be read counts as plain text, so that the command in the alert
	// still has a type to name.
	if (info.InitCheck() != B_OK || info.GetType(type) != B_OK)
		return BString("text/plain");
	return BString(type);
}

} // namespace

ResultOpener::ResultOpener(const BMessenger& replyTo) : fReplyTo(replyTo)
{
}

void ResultOpener::Open(const entry_ref& ref, int32 lineNumber, bool inPe)
{
	if (!inPe || !OpenInPe(ref, lineNumber))
		OpenInPreferredApplication(ref);
}

bool ResultOpener::OpenInPe(const entry_ref& ref, int32 lineNumber)
{
	BMessage message(kPeOpenCommand);
	message.AddRef("refs", &ref);
	// For -1 the field is left out, so the editor never receives -1 as a line.
	if (lineNumber != -1)
		message.AddInt32("line", lineNumber);

	entry_ref pe;
	if (be_roster->FindApp(kPeSignature, &pe) != B_OK)
		return false;

	if (be_roster->IsRunning(&pe)) {
		BMessenger messenger(static_cast<const char*>(nullptr), be_roster->TeamFor(&pe), nullptr);
		// B_OK here tells that the message was delivered, not that the editor has opened the file.
		return messenger.SendMessage(&message, static_cast<BHandler*>(nullptr),
		                             B_INFINITE_TIMEOUT) == B_OK;
	}
	return be_roster->Launch(&pe, &message, nullptr) == B_OK;
}

void ResultOpener::OpenInPreferredApplication(const entry_ref& ref)
{
	BPath path(&ref);
	if (path.Path() == nullptr)
		return;
	status_t status = DocumentOpener::Open(path.Path(), fReplyTo, MSG_OPEN_FAILED);
	if (status == B_OK)
		return;
	BString what;
	if (status == B_LAUNCH_FAILED_APP_NOT_FOUND)
		what << DocumentOpener::kOpener << ", which opens files in their preferred applications, "
		     << "is not installed (it comes with the package xdg-utils).";
	else if (status == B_ENTRY_NOT_FOUND)
		what << "The file is no longer there.";
	else
		what << DocumentOpener::kOpener << " could not be started: " << strerror_status(status)
		     << ".";
	ShowOpenFailure(path.Path(), what);
}

void ResultOpener::ShowOpenerFailure(const BMessage& message)
{
	const char* path = nullptr;
	const char* opener = DocumentOpener::kOpener;
	const char* diagnostic = "";
	int32 status = 0;
	if (message.FindString("path", &path) != B_OK)
		return;
	(void)message.FindString("opener", &opener);
	(void)message.FindString("diagnostic", &diagnostic);
	(void)message.FindInt32("status", &status);
	BString what;
	// A negative status carries a signal number: -9 reads as "signal 9", while 3 reads as "exit
	// status 3".
	if (status < 0)
		what << opener << " was ended by signal " << -status;
	else
		what << opener << " ended with an error (exit status " << status << ")";
	if (diagnostic[0] != '\0')
		what << ":\n\n" << diagnostic;
	else
		what << ".";
	if (strstr(diagnostic, "terminal") != nullptr) {
		what << "\n\nThe application chosen for this file runs in a terminal, and no terminal "
		        "emulator was found.";
	}
	ShowOpenFailure(path, what);
}

void ResultOpener::ShowOpenFailure(const char* path, const BString& what)
{
	entry_ref ref;
	BString type =
	    get_ref_for_path(path, &ref) == B_OK ? document_type(ref) : BString("text/plain");
	// The path is not added to the reason, only to the full text, because the reason is what gets
	// compared: two files of one type that fail alike give equal reasons.
	BString reason;
	reason << what << "\n\nTo choose the application for such files, use \"Open With\" in your "
	       << "file manager, or run this in a terminal, with the desktop file of the "
	       << "application:\n\nxdg-mime default org.gnome.gedit.desktop " << type
	       << "\n\nWith Preferences > \"Open files in Pe\" on, results open in your text "
	          "editor instead.";
	BString text;
	text << "Rummixfinder could not open \"" << path << "\" in its preferred application.\n\n"
	     << reason;
	// This comes before the check for a repeat, so failures without an alert of their own are
	// still printed.
	fprintf(stderr, "%s\n", text.String());
	if (fOpenFailureAlert.IsValid() && reason == fOpenFailureReason)
		return;
	auto* alert =
	    new BAlert("Open", text.String(), "OK", nullptr, nullptr, B_WIDTH_AS_USUAL, B_STOP_ALERT);
	// The messenger is taken before Go: from then on the alert runs in its own thread and deletes
	// itself when closed, so its pointer must not be used later.
	fOpenFailureAlert = BMessenger(nullptr, alert);
	fOpenFailureReason = reason;
	(void)alert->Go(nullptr);
}
