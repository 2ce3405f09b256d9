/*
 * Keeps a log that one thread fills while another reads it or waits on it. The adding methods
 * change the state under fLock and wake the waiters through fChanged; the waiting methods all go
 * through WaitLocked, which tests its condition under the same lock, so that no change slips in
 * between the test and the sleep. The reading methods give out copies, so a caller can walk
 * through a result while more messages arrive.
 */
#include "MessageRecord.h"

void MessageRecord::Add(const BMessage& message, BHandler* handler)
{
	std::lock_guard<std::mutex> guard(fLock);
	fEntries.push_back({message, handler});
	fChanged.notify_all();
}

void MessageRecord::Event(std::string event)
{
	std::lock_guard<std::mutex> guard(fLock);
	fEvents.push_back(std::move(event));
	fChanged.notify_all();
}

void MessageRecord::MarkDeleted()
{
	// Notifies under the lock: the waiter may destroy the record as soon as it sees the mark.
	std::lock_guard<std::mutex> guard(fLock);
	fDeleted = true;
	fChanged.notify_all();
}

void MessageRecord::AddSync()
{
	std::lock_guard<std::mutex> guard(fLock);
	fSyncs++;
	fChanged.notify_all();
}

// Wakes no waiter, since having fewer messages cannot make a waiting condition true. Counts waited
// for afterwards start again from zero.
void MessageRecord::ClearMessages()
{
	std::lock_guard<std::mutex> guard(fLock);
	fEntries.clear();
}

// The condition is tested with fLock held, before the first sleep and after each wake-up, so what
// has already happened counts at once. It must not call a method that takes fLock, which is not
// recursive; hence CountLocked in WaitFor rather than Count.
template <typename Condition>
bool MessageRecord::WaitLocked(Condition condition, std::chrono::milliseconds timeout)
{
	std::unique_lock<std::mutex> guard(fLock);
	return fChanged.wait_for(guard, timeout, condition);
}

// Counts from the last ClearMessages, not from this call: with three messages already there, a
// wait for two returns at once.
bool MessageRecord::WaitForCount(size_t count)
{
	return WaitLocked([&] { return fEntries.size() >= count; });
}

bool MessageRecord::WaitFor(uint32 what, int32 count, std::chrono::milliseconds timeout)
{
	return WaitLocked([&] { return CountLocked(what) >= count; }, timeout);
}

// matches runs with fLock held, on the oldest message first, so it must not call back into the
// record.
bool MessageRecord::WaitForMessage(const std::function<bool(const BMessage&)>& matches,
                                   std::chrono::milliseconds timeout)
{
	return WaitLocked(
	    [&] {
		    for (const Entry& entry : fEntries) {
			    if (matches(entry.message))
				    return true;
		    }
		    return false;
	    },
	    timeout);
}

bool MessageRecord::WaitForDeleted()
{
	return WaitLocked([&] { return fDeleted; });
}

bool MessageRecord::WaitForSyncs(int32 count)
{
	return WaitLocked([&] { return fSyncs >= count; });
}

size_t MessageRecord::Count()
{
	std::lock_guard<std::mutex> guard(fLock);
	return fEntries.size();
}

int32 MessageRecord::Count(uint32 what)
{
	std::lock_guard<std::mutex> guard(fLock);
	return CountLocked(what);
}

int32 MessageRecord::Syncs()
{
	std::lock_guard<std::mutex> guard(fLock);
	return fSyncs;
}

bool MessageRecord::IsDeleted()
{
	std::lock_guard<std::mutex> guard(fLock);
	return fDeleted;
}

std::vector<uint32> MessageRecord::Codes()
{
	std::lock_guard<std::mutex> guard(fLock);
	std::vector<uint32> codes;
	for (const Entry& entry : fEntries)
		codes.push_back(entry.message.what);
	return codes;
}

// Gives one value per message, in order of arrival; a message that really carries -1 looks the
// same as one without a value.
std::vector<int32> MessageRecord::Values()
{
	std::lock_guard<std::mutex> guard(fLock);
	std::vector<int32> values;
	for (const Entry& entry : fEntries) {
		int32 value = -1;
		(void)entry.message.FindInt32("i", &value); // absent in most messages
		values.push_back(value);
	}
	return values;
}

std::vector<BHandler*> MessageRecord::Handlers()
{
	std::lock_guard<std::mutex> guard(fLock);
	std::vector<BHandler*> handlers;
	for (const Entry& entry : fEntries)
		handlers.push_back(entry.handler);
	return handlers;
}

std::vector<BMessage> MessageRecord::Messages()
{
	std::lock_guard<std::mutex> guard(fLock);
	std::vector<BMessage> messages;
	for (const Entry& entry : fEntries)
		messages.push_back(entry.message);
	return messages;
}

std::vector<BMessage> MessageRecord::Messages(uint32 what)
{
	std::lock_guard<std::mutex> guard(fLock);
	std::vector<BMessage> messages;
	for (const Entry& entry : fEntries) {
		if (entry.message.what == what)
			messages.push_back(entry.message);
	}
	return messages;
}

// *copy is left as it was when no message has the code.
bool MessageRecord::Find(uint32 what, BMessage* copy)
{
	std::lock_guard<std::mutex> guard(fLock);
	for (const Entry& entry : fEntries) {
		if (entry.message.what == what) {
			*copy = entry.message;
			return true;
		}
	}
	return false;
}

std::vector<std::string> MessageRecord::Events()
{
	std::lock_guard<std::mutex> guard(fLock);
	return fEvents;
}

// The caller must hold fLock.
int32 MessageRecord::CountLocked(uint32 what) const
{
	int32 count = 0;
	for (const Entry& entry : fEntries)
		count += entry.message.what == what ? 1 : 0;
	return count;
}
