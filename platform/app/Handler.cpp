/*
 * Keeps a process-wide table from token to live handler, so that other code can hold a number
 * instead of a pointer. The constructor enters the handler, SetLooper records its looper's queue,
 * and the destructor takes the entry out before it leaves the looper. One mutex guards the table.
 * The default message handling answers a suites request and tells a waiting sender when a message
 * was not understood.
 */
#include "platform/app/Handler.h"

#include <atomic>
#include <mutex>
#include <unordered_map>

#include "platform/app/Looper.h"
#include "platform/app/MessageQueue.h"

namespace {

struct HandlerEntry {
	BHandler* handler;
	// The queue of the handler's looper, compared but never used through this pointer.
	const MessageQueue* queue;
};

struct HandlerRegistry {
	std::mutex lock;
	std::unordered_map<uint32, HandlerEntry> handlers;
	std::atomic<uint32> nextToken{1};
};

HandlerRegistry& registry()
{
	// Allocated once and never freed, so handlers with static lifetime can still unregister while
	// the process exits.
	static HandlerRegistry* sRegistry = new HandlerRegistry;
	return *sRegistry;
}

} // namespace

BHandler::BHandler(const char* name) : fName(name != nullptr ? name : "")
{
	HandlerRegistry& reg = registry();
	fToken = reg.nextToken.fetch_add(1);
	std::lock_guard<std::mutex> guard(reg.lock);
	reg.handlers[fToken] = HandlerEntry{this, nullptr};
}

BHandler::~BHandler()
{
	{
		HandlerRegistry& reg = registry();
		std::lock_guard<std::mutex> guard(reg.lock);
		reg.handlers.erase(fToken);
	}
	// A handler deleted while still in a looper leaves it, so the looper never calls it.
	if (fLooper != nullptr && fLooper != this)
		fLooper->RemoveHandler(this);
}

void BHandler::SetLooper(BLooper* looper)
{
	fLooper = looper;
	HandlerRegistry& reg = registry();
	std::lock_guard<std::mutex> guard(reg.lock);
	auto found = reg.handlers.find(fToken);
	// The entry is already gone when this runs after the destructor has erased the token.
	if (found != reg.handlers.end())
		found->second.queue = looper != nullptr ? looper->Queue().get() : nullptr;
}

BHandler* BHandler::HandlerForToken(uint32 token)
{
	HandlerRegistry& reg = registry();
	std::lock_guard<std::mutex> guard(reg.lock);
	auto found = reg.handlers.find(token);
	// The registry's lock ends with this return, so it does not keep the handler alive for the
	// caller.
	return found != reg.handlers.end() ? found->second.handler : nullptr;
}

bool BHandler::IsTokenInQueue(uint32 token, const MessageQueue* queue)
{
	HandlerRegistry& reg = registry();
	std::lock_guard<std::mutex> guard(reg.lock);
	auto found = reg.handlers.find(token);
	// A handler without a looper has a null queue recorded; without the null test, a null argument
	// would match it.
	return found != reg.handlers.end() && queue != nullptr && found->second.queue == queue;
}

void BHandler::MessageReceived(BMessage* message)
{
	if (message->what == B_GET_SUPPORTED_SUITES) {
		BMessage reply(B_REPLY);
		status_t status = GetSupportedSuites(&reply);
		reply.AddInt32("error", status);
		(void)message->SendReply(&reply); // nobody may be waiting
		return;
	}
	if (message->IsSourceWaiting())
		(void)message->SendReply(B_MESSAGE_NOT_UNDERSTOOD);
}

BHandler* BHandler::ResolveSpecifier(BMessage*, int32, BMessage*, int32, const char*)
{
	return this;
}

status_t BHandler::GetSupportedSuites(BMessage* data)
{
	if (data == nullptr)
		return B_BAD_VALUE;
	return data->AddString("suites", "suite/vnd.Be-handler");
}
