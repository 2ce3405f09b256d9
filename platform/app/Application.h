#pragma once

// BApplication: the application object, the one looper that runs in the main thread. It
// registers the program with the roster (single launch: a further launch of a running
// application hands its arguments over and exits 0), delivers the start-up messages in order
// (B_ARGV_RECEIVED when there are arguments besides the program name, then the launch refs,
// then B_READY_TO_RUN), counts the windows, and on B_QUIT_REQUESTED asks every window to quit
// before it ends its loop. One per process: be_app; be_app_messenger aims at it.
//
// DO: construct it in main and call Run there; lock it (Lock/Unlock) around counting windows
// or posting to it from a window thread.
// DO NOT: wait for its lock from a window thread while the application waits for that window
// (the quit path does not hold the application's lock while it waits for windows).

#include <atomic>
#include <string>
#include <vector>

#include "platform/app/Looper.h"
#include "platform/app/Messenger.h"
#include "platform/app/Roster.h"

class MainLoop;

class BApplication : public BLooper {
public:
	explicit BApplication(const char* signature);
	BApplication(const char* signature, status_t* error);
	~BApplication() override;

	status_t InitCheck() const { return fInitStatus; }

	// Runs the message loop in the calling thread (with the attached main loop, the desktop's
	// event loop as well) until the application quits; returns the thread's id.
	thread_id Run() override;
	// Ends the loop. The object stays; main deletes it after Run returns.
	void Quit() override;
	// Asks every window to quit, each in its own thread; true when all did.
	bool QuitRequested() override;

	virtual void ReadyToRun();
	// The arguments of this or a further launch. A further launch's relative paths arrive made
	// absolute from the folder it was started in, so they name what the user meant;
	// TypedArgument gives the same argument as the user typed it, for messages about it.
	virtual void ArgvReceived(int32 argc, char** argv);
	virtual void RefsReceived(BMessage* message);
	virtual void AboutRequested();

	void MessageReceived(BMessage* message) override;
	void DispatchMessage(BMessage* message, BHandler* handler) override;
	BHandler* ResolveSpecifier(BMessage* message, int32 index, BMessage* specifier, int32 what,
	                           const char* property) override;
	status_t GetSupportedSuites(BMessage* data) override;

	// True until ReadyToRun has been called.
	bool IsLaunching() const;
	// Every window of the process, of any kind (alerts and file panels too).
	int32 CountWindows() const;
	// The window looper at index (the order of CountWindows), or nullptr.
	BLooper* WindowAt(int32 index) const;

	// During ArgvReceived: argument index (0 is the program) as typed; nullptr otherwise.
	const char* TypedArgument(int32 index) const;

	// Messages from other processes: refused from now on (a launcher then starts a new
	// instance, a messenger's send fails), or taken again. When RefuseDeliveries returns, every
	// delivery taken before is in the queue, so an application that quits on its own can
	// handle those first and lose none. Quit refuses them too.
	void RefuseDeliveries();
	void AcceptDeliveries();

	status_t GetAppInfo(app_info* info) const;
	const char* Signature() const { return fSignature.String(); }

	// The display server attaches its event loop here before Run (nullptr detaches).
	static void SetMainLoop(MainLoop* loop);

private:
	struct Registration;

	void InitObject(const char* signature, status_t* error);
	status_t Register();
	status_t ForwardStartup(const std::string& socketPath);
	void QueueStartupMessages();
	void RunWithMainLoop(MainLoop* loop);
	void AskWindowsToQuit();
	void DispatchArgv(BMessage* message);
	void DispatchScripting(BMessage* message);

	BString fSignature;
	status_t fInitStatus = B_NO_INIT;
	uint32 fLaunchFlags = B_MULTIPLE_LAUNCH;
	std::atomic<bool> fLaunching{true};
	bool fRan = false;
	// Set while a helper waits for the windows to quit.
	std::atomic<bool> fAskingWindows{false};
	std::vector<BMessage> fStartupMessages;
	// The arguments of the ArgvReceived call under way, as typed.
	std::vector<std::string> fTypedArguments;
	std::unique_ptr<Registration> fRegistration;
};

extern BApplication* be_app;
extern BMessenger be_app_messenger;
