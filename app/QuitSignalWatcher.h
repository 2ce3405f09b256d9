#pragma once

// QuitSignalWatcher: ends the program on SIGTERM, SIGINT and SIGHUP the way "Quit" does, by
// posting B_QUIT_REQUESTED to the application: every window then saves its settings and stops
// its search, and each search removes its temporary folder, before the loop ends. The signal
// handler only writes one byte to a pipe (async-signal-safe); a thread of the watcher's own
// reads it and posts. Owned by main; Start and Stop from one thread, one watcher per process.
//
// DO: Start it once the application object exists, Stop it after Run has returned (Stop puts
// the earlier signal actions back, so a later signal ends the process at once).
// DO NOT: post or lock anything in the handler; it may run in any thread, at any moment.

#include <csignal>
#include <thread>

#include "platform/app/Messenger.h"

class QuitSignalWatcher {
public:
	QuitSignalWatcher();
	~QuitSignalWatcher();
	QuitSignalWatcher(const QuitSignalWatcher&) = delete;
	QuitSignalWatcher& operator=(const QuitSignalWatcher&) = delete;

	// Catches the three signals from now on; each one posts B_QUIT_REQUESTED to target.
	[[nodiscard]] status_t Start(const BMessenger& target);
	// Restores the signal actions that were in place before Start and ends the thread.
	void Stop();

	static constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

private:
	void Watch(BMessenger target);

	int fReadFd;
	int fWriteFd;
	std::thread fThread;
	struct sigaction fPrevious[3];
	bool fRunning;
};
