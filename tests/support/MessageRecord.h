#pragma once

// What a recording looper, handler or window saw: a copy of each message with the handler that
// got it, the hooks it ran (as short texts) and whether it has been deleted. A test reads it
// from its own thread, and waits on it with a generous bound, so that a fault fails instead of
// hanging.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "WaitUntil.h"
#include "platform/app/Message.h"

class BHandler;

class MessageRecord {
public:
	void Add(const BMessage& message, BHandler* handler = nullptr);
	void Event(std::string event);
	void MarkDeleted();
	// Counts a message that only serves to learn that what was sent before it has been handled;
	// it is no part of what the record saw.
	void AddSync();
	// Forgets the messages seen so far (events, syncs and the deletion stay).
	void ClearMessages();

	// Whether `count` messages in all, `count` of the code, the deletion or `count` syncs came
	// within the bound.
	bool WaitForCount(size_t count);
	bool WaitFor(uint32 what, int32 count = 1, std::chrono::milliseconds timeout = kWaitBound);
	// Whether a message for which matches() holds came within the bound.
	bool WaitForMessage(const std::function<bool(const BMessage&)>& matches,
	                    std::chrono::milliseconds timeout = kWaitBound);
	bool WaitForDeleted();
	bool WaitForSyncs(int32 count);

	size_t Count();
	int32 Count(uint32 what);
	int32 Syncs();
	bool IsDeleted();
	std::vector<uint32> Codes();
	// Each message's "i" value, -1 where it has none.
	std::vector<int32> Values();
	std::vector<BHandler*> Handlers();
	std::vector<BMessage> Messages();
	std::vector<BMessage> Messages(uint32 what);
	// The first message with the code, copied into *copy.
	bool Find(uint32 what, BMessage* copy);
	std::vector<std::string> Events();

private:
	struct Entry {
		BMessage message;
		BHandler* handler;
	};
	int32 CountLocked(uint32 what) const;
	template <typename Condition>
	bool WaitLocked(Condition condition, std::chrono::milliseconds timeout = kWaitBound);

	std::mutex fLock;
	std::condition_variable fChanged;
	std::vector<Entry> fEntries;
	std::vector<std::string> fEvents;
	int32 fSyncs = 0;
	bool fDeleted = false;
};
