#pragma once

// TrackerApp: the file manager's stand-in, an application with the file manager's signature.
// It takes the open request (B_REFS_RECEIVED with folders in "refs", as a launch message or
// while it runs), answers the folder query (B_GET_PROPERTY of "Path" of "Poses" of "Window" n:
// the folder in "result", none past the last window) and the selection command (B_SET_PROPERTY
// of "Selection" of "Poses" of "Window" n, the files in "data"), and shows each folder once on
// the desktop through the FileManagerPresenter: with its files selected when a selection comes
// within 3 s of the request that opened its window, else by itself; once more with the files
// of each later selection after a further request for it. It quits after 30 s without a request; a
// request that reaches it while it quits is still answered, and then it stays.
//
// Everything runs in the application's thread (the main thread); nothing here waits for the
// desktop.

#include <memory>

#include "AppSignatures.h"
#include "platform/app/Application.h"
#include "platform/app/MessageRunner.h"
#include "platform/tracker/TrackerWindowList.h"

class FileManagerBus;
class FileManagerPresenter;

class TrackerApp : public BApplication {
public:
	static constexpr const char* kSignature = kTrackerSignature;
	// How long a folder waits for a selection before it is shown by itself.
	static constexpr bigtime_t kSelectionWait = 3000000;
	// How long the stand-in stays without a request.
	static constexpr bigtime_t kIdleQuit = 30000000;

	// Shows folders through the bus, from a presenter thread of its own.
	explicit TrackerApp(std::unique_ptr<FileManagerBus> bus);
	~TrackerApp() override;

	void ReadyToRun() override;
	void ArgvReceived(int32 argc, char** argv) override;
	void RefsReceived(BMessage* message) override;
	void MessageReceived(BMessage* message) override;
	void DispatchMessage(BMessage* message, BHandler* handler) override;

private:
	void OpenFolder(const entry_ref& ref);
	void OnScripting(BMessage* message);
	void OnGetFolder(BMessage* message, int32 number);
	void OnSetSelection(BMessage* message, int32 number);
	void OnTick();
	void OnQuitDrained();
	void NoteRequest();
	void StopPresenter();

	TrackerWindowList fWindows;
	FileManagerPresenter* fPresenter;
	std::unique_ptr<BMessageRunner> fTicker;
	bigtime_t fLastRequest;
	// Between refusing further deliveries and handling what was queued before.
	bool fDraining = false;
	bool fRequestWhileDraining = false;
};
