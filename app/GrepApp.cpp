#include "app/GrepApp.h"

#include <cstdio>
#include <vector>

#include "AppSignatures.h"
#include "app/CommandLine.h"
#include "model/MessageCodes.h"
#include "platform/app/MessageRunner.h"
#include "platform/storage/Entry.h"
#include "window/GrepWindow.h"

namespace {

constexpr const char* kSignature = kRummixfinderSignature;
// How often the application looks for a last window that has gone.
constexpr bigtime_t kQuitPollInterval = 200000;

} // namespace

GrepApp::GrepApp()
    : BApplication(kSignature), fArgvSeen(false), fLaunchRefsSeen(false), fQuitPoller(nullptr)
{
}

GrepApp::~GrepApp()
{
	// The poller runs until the loop has ended; only then does it go, so nothing is left over.
	delete fQuitPoller;
}

void GrepApp::ArgvReceived(int32 argc, char** argv)
{
	// The "--" that ends the options names no path; every other argument is one.
	std::vector<const char*> typedArguments;
	for (int32 i = 0; i < argc; i++)
		typedArguments.push_back(TypedArgument(i) != nullptr ? TypedArgument(i) : argv[i]);
	const int endOfOptions = CommandLine::EndOfOptions(argc, typedArguments.data());

	// Only the "--": started with no path, as a desktop menu starts "rummixfinder -- %F" with no
	// files. That opens an empty window, as a start without arguments does.
	if (endOfOptions == 1 && argc == 2) {
		if (!IsLaunching())
			NewUnfocusedGrepWindow();
		return;
	}
	fArgvSeen = true;

	BMessage message(B_REFS_RECEIVED);
	int32 refCount = 0;
	for (int32 i = 1; i < argc; i++) {
		if (i == endOfOptions)
			continue;
		BEntry entry(argv[i], false);
		entry_ref ref;
		if (entry.Exists() && entry.GetRef(&ref) == B_OK) {
			message.AddRef("refs", &ref);
			refCount++;
		} else {
			// The path as the user typed it, not as it was made absolute for the lookup.
			const char* typed = TypedArgument(i);
			printf("%s: File not found: %s\n", argv[0], typed != nullptr ? typed : argv[i]);
			fflush(stdout);
		}
	}

	if (refCount > 0)
		RefsReceived(&message);
}

void GrepApp::RefsReceived(BMessage* message)
{
	if (IsLaunching())
		fLaunchRefsSeen = true;
	new GrepWindow(message);
}

void GrepApp::ReadyToRun()
{
	if (!fArgvSeen) {
		if (!fLaunchRefsSeen)
			NewUnfocusedGrepWindow();
		return;
	}
	if (!fLaunchRefsSeen)
		(void)PostMessage(B_QUIT_REQUESTED); // refused only while quitting already
}

void GrepApp::MessageReceived(BMessage* message)
{
	switch (message->what) {
	case MSG_TRY_QUIT:
		TryQuit();
		break;
	case B_SILENT_RELAUNCH:
		NewUnfocusedGrepWindow();
		break;
	default:
		BApplication::MessageReceived(message);
		break;
	}
}

void GrepApp::NewUnfocusedGrepWindow()
{
	BMessage empty;
	new GrepWindow(&empty);
}

void GrepApp::TryQuit()
{
	if (CountWindows() == 0)
		(void)PostMessage(B_QUIT_REQUESTED); // refused only while quitting already

	// The last window posts while it still counts; the runner's next look finds it gone.
	if (CountWindows() == 1 && fQuitPoller == nullptr) {
		BMessage poll(MSG_TRY_QUIT);
		fQuitPoller = new BMessageRunner(be_app_messenger, &poll, kQuitPollInterval, -1);
	}
}
