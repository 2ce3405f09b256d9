#include "platform/pe/PeApp.h"

#include <cstdio>

#include "platform/app/MessageQueue.h"
#include "platform/app/MessageRunner.h"
#include "platform/app/RosterLauncher.h"
#include "platform/interface/Alert.h"
#include "platform/kernel/OS.h"
#include "platform/pe/EditorChooser.h"
#include "platform/storage/Path.h"

namespace {

constexpr uint32 kMsgIdleCheck = four_char_code("_pIC");
constexpr bigtime_t kIdleCheckInterval = 1000000;

// What was tried and how to set an editor: the same for every file while nothing changes.
std::string failure_reason(const std::vector<std::string>& tried,
                           const std::vector<std::string>& notes)
{
	std::string text;
	for (const std::string& note : notes)
		text += note + "\n";
	for (const std::string& attempt : tried)
		text += attempt + ": it could not be started.\n";
	text += "\nTo choose your text editor, use \"Open With\" in your file manager, or run this "
	        "in a terminal, with the desktop file of your editor:\n\n"
	        "xdg-mime default org.gnome.gedit.desktop text/plain\n\n"
	        "Without a default editor, $VISUAL or $EDITOR is started in a terminal.";
	return text;
}

} // namespace

PeApp::PeApp(bool hasDisplay)
    : BApplication(kSignature), fHasDisplay(hasDisplay), fLastRequest(system_time())
{
}

PeApp::~PeApp() = default;

void PeApp::ReadyToRun()
{
	BMessage check(kMsgIdleCheck);
	fIdleRunner = std::make_unique<BMessageRunner>(BMessenger(this), &check, kIdleCheckInterval);
}

void PeApp::RefsReceived(BMessage* message)
{
	OpenFiles(*message, -1);
}

void PeApp::MessageReceived(BMessage* message)
{
	switch (message->what) {
	case kOpenCommand: {
		int32 line = -1;
		if (message->FindInt32("line", &line) != B_OK)
			line = -1;
		OpenFiles(*message, line);
		break;
	}
	case kMsgIdleCheck:
		CheckIdle();
		break;
	default:
		BApplication::MessageReceived(message);
		break;
	}
}

void PeApp::OpenFiles(const BMessage& message, int32 line)
{
	fLastRequest = system_time();
	entry_ref ref;
	for (int32 i = 0; message.FindRef("refs", i, &ref) == B_OK; i++) {
		BPath path(&ref);
		if (path.Path() != nullptr)
			OpenFile(path.Path(), line);
	}
}

void PeApp::OpenFile(const std::string& path, int32 line)
{
	EditorChooser chooser(EditorEnvironment::FromProcess());
	std::vector<std::string> notes;
	std::vector<std::string> tried;
	for (const editor_attempt& attempt : chooser.Attempts(path, line, &notes)) {
		team_id team = -1;
		if (RosterLauncher::Start(attempt.program, attempt.argv, nullptr, &team) == B_OK)
			return;
		tried.push_back(attempt.description);
	}
	ShowFailure(path, failure_reason(tried, notes));
}

void PeApp::ShowFailure(const std::string& path, const std::string& reason)
{
	std::string text =
	    "Rummixfinder could not open \"" + path + "\" in a text editor.\n\n" + reason;
	fprintf(stderr, "%s\n", text.c_str());
	if (!fHasDisplay)
		return;
	// Opening many rows without an editor would stack up one alert each: an alert that says
	// the same is open already.
	if (fFailureAlert.IsValid() && reason == fFailureReason)
		return;
	auto* alert = new BAlert("Open in Text Editor", text.c_str(), "OK", nullptr, nullptr,
	                         B_WIDTH_AS_USUAL, B_STOP_ALERT);
	fFailureAlert = BMessenger(nullptr, alert);
	fFailureReason = reason;
	(void)alert->Go(nullptr);
}

void PeApp::CheckIdle()
{
	if (CountWindows() != 0 || system_time() - fLastRequest <= kIdleQuit)
		return;
	// Only with nothing queued: a quit request posted now would end the loop before an open
	// command handed over meanwhile, which its sender counts as delivered. Quit refuses
	// further deliveries at once, so their senders learn that this one has gone.
	if (Queue()->Count() > 0)
		return;
	Quit();
}
