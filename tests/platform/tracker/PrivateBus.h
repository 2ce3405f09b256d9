#pragma once

// PrivateBus: a session bus of the test's own (a dbus-daemon with a private socket folder and
// a private, empty service folder), so that no real file manager on the machine is started by
// a call meant for the test's recorder, and tests running side by side never meet. The daemon
// ends with the object. Test thread only.

#include <string>
#include <sys/types.h>

class PrivateBus {
public:
	// Starts the daemon with its files in folder (which must exist); Address() is empty when
	// that failed.
	explicit PrivateBus(const std::string& folder);
	PrivateBus(const PrivateBus&) = delete;
	PrivateBus& operator=(const PrivateBus&) = delete;
	~PrivateBus();

	const std::string& Address() const { return fAddress; }

private:
	std::string fAddress;
	pid_t fDaemon = -1;
};
