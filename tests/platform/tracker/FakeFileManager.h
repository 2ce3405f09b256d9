#pragma once

// FakeFileManager: a FileManager1 service for the tests, on a bus of their own. It owns
// org.freedesktop.FileManager1, answers ShowFolders and ShowItems at once and records each call
// (method and URIs, in arrival order) in a file, one line each (see read_file_manager_calls).
// Serves the bus in a thread of its own.

#include <atomic>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <systemd/sd-bus.h>

#include "platform/support/SupportDefs.h"

struct file_manager_call {
	std::string method;
	std::vector<std::string> uris;

	bool operator==(const file_manager_call& other) const
	{
		return method == other.method && uris == other.uris;
	}
};

class FakeFileManager {
public:
	FakeFileManager() = default;
	FakeFileManager(const FakeFileManager&) = delete;
	FakeFileManager& operator=(const FakeFileManager&) = delete;
	~FakeFileManager();

	// Connects to the bus at address and takes the name; creates the record file once calls
	// can arrive.
	status_t Start(const std::string& address, const std::string& record);
	void Stop();

private:
	static int OnCall(sd_bus_message* message, void* data, sd_bus_error* error);
	void Serve();

	sd_bus* fBus = nullptr;
	sd_bus_slot* fSlot = nullptr;
	std::thread fThread;
	std::atomic<bool> fStop{false};
	std::string fRecord;
};

// The calls recorded in the file so far.
std::vector<file_manager_call> read_file_manager_calls(const std::string& record);

// Prints a call in test failures.
void PrintTo(const file_manager_call& call, std::ostream* out);
