#pragma once

// SdBusFileManager: FileManagerBus over sd-bus on the user's session bus
// ($DBUS_SESSION_BUS_ADDRESS, else $XDG_RUNTIME_DIR/bus). The connection is opened on the first
// call and again after it has broken. Calls wait up to 30 s for their answer: starting a file
// manager on demand can take a while, and the presenter's thread is the only one that waits.
// One thread only.

#include "platform/tracker/FileManagerBus.h"

struct sd_bus;

class SdBusFileManager : public FileManagerBus {
public:
	SdBusFileManager() = default;
	SdBusFileManager(const SdBusFileManager&) = delete;
	SdBusFileManager& operator=(const SdBusFileManager&) = delete;
	~SdBusFileManager() override;

	bus_outcome Call(const char* method, const std::vector<std::string>& uris,
	                 std::string* detail) override;
	// Looks at the program that owns the service's name (none before it has been started on
	// demand): Dolphin selects every item it is given in one window.
	bool SelectsManyInOneWindow() override;

private:
	bool Connect(std::string* detail);
	void Disconnect();

	sd_bus* fBus = nullptr;
};
