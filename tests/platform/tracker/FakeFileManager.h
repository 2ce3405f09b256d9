#pragma once

// FakeFileManager: a FileManager1 service for the tests, on a bus of their own. It owns
// org.freedesktop.FileManager1, answers ShowFolders and ShowItems at once and records each call
// (method and URIs, in arrival order). Serves the bus in a thread of its own; the test thread
// reads the record.

#include <atomic>
#include <condition_variable>
#include <mutex>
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

	// Connects to the bus at address and takes the name; B_OK once calls can arrive.
	status_t Start(const std::string& address);
	void Stop();

	std::vector<file_manager_call> Calls();
	// Waits until at least count calls have come, up to timeout; returns the calls.
	std::vector<file_manager_call> WaitForCalls(size_t count, bigtime_t timeout = 30000000);

private:
	static int OnCall(sd_bus_message* message, void* data, sd_bus_error* error);
	void Serve();

	sd_bus* fBus = nullptr;
	sd_bus_slot* fSlot = nullptr;
	std::thread fThread;
	std::atomic<bool> fStop{false};
	std::mutex fLock;
	std::condition_variable fArrived;
	std::vector<file_manager_call> fCalls;
};

// Prints a call in test failures.
void PrintTo(const file_manager_call& call, std::ostream* out);
