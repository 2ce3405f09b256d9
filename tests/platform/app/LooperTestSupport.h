#pragma once

// Shared pieces of the looper, messenger and runner tests: a looper that records what it
// handles and lets a test wait for it with a bound, so that a fault fails instead of hanging.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/app/Looper.h"

// The longest any test waits for something that should happen at once.
constexpr auto kPatience = std::chrono::seconds(30);

// A one-shot latch that a handler can block on.
class Gate {
public:
	// Notifies under the lock: the waiter may destroy the gate as soon as it sees it open.
	void Open()
	{
		std::lock_guard<std::mutex> guard(fLock);
		fOpen = true;
		fChanged.notify_all();
	}
	bool IsOpen()
	{
		std::lock_guard<std::mutex> guard(fLock);
		return fOpen;
	}
	bool Wait()
	{
		std::unique_lock<std::mutex> guard(fLock);
		return fChanged.wait_for(guard, kPatience, [&] { return fOpen; });
	}

private:
	std::mutex fLock;
	std::condition_variable fChanged;
	bool fOpen = false;
};

// What a looper saw: message codes, their "i" values and the handler that got each.
class Record {
public:
	void Add(uint32 what, int32 value, BHandler* handler)
	{
		std::lock_guard<std::mutex> guard(fLock);
		fCodes.push_back(what);
		fValues.push_back(value);
		fHandlers.push_back(handler);
		fChanged.notify_all();
	}
	bool WaitFor(size_t count)
	{
		std::unique_lock<std::mutex> guard(fLock);
		return fChanged.wait_for(guard, kPatience, [&] { return fCodes.size() >= count; });
	}
	std::vector<uint32> Codes()
	{
		std::lock_guard<std::mutex> guard(fLock);
		return fCodes;
	}
	std::vector<int32> Values()
	{
		std::lock_guard<std::mutex> guard(fLock);
		return fValues;
	}
	std::vector<BHandler*> Handlers()
	{
		std::lock_guard<std::mutex> guard(fLock);
		return fHandlers;
	}
	size_t Count()
	{
		std::lock_guard<std::mutex> guard(fLock);
		return fCodes.size();
	}

private:
	std::mutex fLock;
	std::condition_variable fChanged;
	std::vector<uint32> fCodes;
	std::vector<int32> fValues;
	std::vector<BHandler*> fHandlers;
};

// Records every message; a test may add behaviour per message through fOnMessage.
class RecordingHandler : public BHandler {
public:
	RecordingHandler(Record* record, const char* name = "recording handler")
	    : BHandler(name), fRecord(record)
	{
	}
	void MessageReceived(BMessage* message) override
	{
		if (fOnMessage)
			fOnMessage(message);
		int32 value = -1;
		(void)message->FindInt32("i", &value); // absent in most messages
		fRecord->Add(message->what, value, this);
	}
	std::function<void(BMessage*)> fOnMessage;

private:
	Record* fRecord;
};

class RecordingLooper : public BLooper {
public:
	RecordingLooper(Record* record, Gate* deleted = nullptr, const char* name = "recording looper")
	    : BLooper(name), fRecord(record), fDeleted(deleted)
	{
	}
	~RecordingLooper() override
	{
		if (fDeleted != nullptr)
			fDeleted->Open();
	}
	void MessageReceived(BMessage* message) override
	{
		if (fOnMessage)
			fOnMessage(message);
		int32 value = -1;
		(void)message->FindInt32("i", &value);
		fRecord->Add(message->what, value, this);
	}
	bool QuitRequested() override { return fAllowQuit; }
	void DispatchFinished() override { fDispatched++; }
	void QueueDrained() override { fDrained++; }

	std::function<void(BMessage*)> fOnMessage;
	bool fAllowQuit = true;
	int32 fDispatched = 0;
	int32 fDrained = 0;

	using BLooper::DispatchQueuedMessages;
	using BLooper::Loop;

private:
	Record* fRecord;
	Gate* fDeleted;
};
