#pragma once

// GrepApp: the application object. It opens a search window for each set of files it is
// started or launched again with (or an empty one), and ends the program once no window is
// left. Created by main; its operations run in the application's (main) thread.

#include "platform/app/Application.h"

class BMessageRunner;

class GrepApp : public BApplication {
public:
	GrepApp();
	~GrepApp() override;

	void MessageReceived(BMessage* message) override;
	void ReadyToRun() override;
	void ArgvReceived(int32 argc, char** argv) override;
	void RefsReceived(BMessage* message) override;

	void TryQuit();
	void NewUnfocusedGrepWindow();

private:
	bool fArgvSeen;
	bool fLaunchRefsSeen;
	BMessageRunner* fQuitPoller;
};
