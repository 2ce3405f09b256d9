#include "platform/app/Looper.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include "platform/app/LooperLock.h"
#include "platform/app/MessageDelivery.h"
#include "platform/app/MessageQueue.h"
#include "platform/app/Messenger.h"

namespace {

// Posted by Quit from another thread: ends the loop where it stands in the queue.
constexpr uint32 kQuitNow = four_char_code("_QIT");

// A handler that keeps resolving to another would otherwise loop for ever.
constexpr int32 kMaxResolveSteps = 64;

std::vector<BLooper*>& looper_list()
{
	static std::vector<BLooper*>* sList = new std::vector<BLooper*>;
	return *sList;
}

// Recursive, so that a thread walking the list may still make, check or delete loopers.
std::recursive_mutex& looper_list_lock()
{
	static std::recursive_mutex* sLock = new std::recursive_mutex;
	return *sLock;
}

void remove_from_looper_list(BLooper* looper)
{
	std::lock_guard<std::recursive_mutex> guard(looper_list_lock());
	auto& list = looper_list();
	list.erase(std::remove(list.begin(), list.end(), looper), list.end());
}

} // namespace

// Whether the loop still runs; shared so that a thread waiting for the end of a loop that runs
// in another thread's hands can outlive the looper.
struct BLooper::LoopState {
	std::mutex lock;
	std::condition_variable ended;
	bool running = false;
	bool hasEnded = false;
};

BLooper::BLooper(const char* name, int32 priority)
    : BHandler(name), fLock(std::make_shared<LooperLock>()),
      fQueue(std::make_shared<MessageQueue>(this, fLock)), fPriority(priority),
      fLoopState(std::make_shared<LoopState>())
{
	AddHandler(this);
	std::lock_guard<std::recursive_mutex> guard(looper_list_lock());
	looper_list().push_back(this);
}

BLooper::~BLooper()
{
	remove_from_looper_list(this);
	// From here on posts fail and messengers see the looper as gone.
	fQueue->Close();
	for (BHandler* handler : fHandlers)
		handler->SetLooper(nullptr);
	fHandlers.clear();
	fPreferred = nullptr;
	delete fCurrentMessage;
	fCurrentMessage = nullptr;
	fLock->MarkGone();
	EndLoop();
}

thread_id BLooper::Run()
{
	if (fThread >= 0)
		return B_ALREADY_RUNNING;
	thread_id thread = spawn_thread(ThreadEntry, Name(), fPriority, this);
	if (thread < 0)
		return thread;
	fThread = thread;
	fSpawned = true;
	fQueue->SetThread(thread);
	{
		std::lock_guard<std::mutex> guard(fLoopState->lock);
		fLoopState->running = true;
	}
	resume_thread(thread);
	return thread;
}

status_t BLooper::ThreadEntry(void* data)
{
	auto* looper = static_cast<BLooper*>(data);
	looper->Loop();
	// Locked while it goes, so that nobody holds it half-deleted.
	std::shared_ptr<LooperLock> lock = looper->fLock;
	(void)lock->Lock();
	// The queue stays open and the looper listed until the whole destructor chain has run, so
	// that whoever waits for the looper to be gone sees it gone only once everything of it is.
	delete looper;
	lock->Unlock();
	return B_OK;
}

void BLooper::Loop()
{
	thread_id me = find_thread(nullptr);
	if (fThread < 0) {
		fThread = me;
		fQueue->SetThread(me);
	}
	{
		std::lock_guard<std::mutex> guard(fLoopState->lock);
		fLoopState->running = true;
	}
	while (true) {
		std::unique_ptr<BMessage> message = fQueue->Next(B_INFINITE_TIMEOUT);
		if (message == nullptr)
			break;
		if (!DispatchOne(std::move(message)))
			break;
		if (fQueue->Count() == 0) {
			Lock();
			QueueDrained();
			Unlock();
		}
	}
	EndLoop();
}

bool BLooper::DispatchQueuedMessages()
{
	thread_id me = find_thread(nullptr);
	if (fThread < 0) {
		fThread = me;
		fQueue->SetThread(me);
		std::lock_guard<std::mutex> guard(fLoopState->lock);
		fLoopState->running = true;
	}
	if (fQuitting) {
		EndLoop();
		return false;
	}
	int32 count = fQueue->Count();
	for (int32 i = 0; i < count; i++) {
		std::unique_ptr<BMessage> message = fQueue->Next(0);
		if (message == nullptr)
			break;
		if (!DispatchOne(std::move(message))) {
			EndLoop();
			return false;
		}
	}
	if (count > 0 && fQueue->Count() == 0) {
		Lock();
		QueueDrained();
		Unlock();
	}
	return true;
}

void BLooper::EndLoop()
{
	// A waiter may delete the looper as soon as it sees the end; touch only the shared state.
	std::shared_ptr<LoopState> state = fLoopState;
	std::lock_guard<std::mutex> guard(state->lock);
	state->running = false;
	state->hasEnded = true;
	state->ended.notify_all();
}

bool BLooper::DispatchOne(std::unique_ptr<BMessage> message)
{
	Lock();
	if (message->fLooperQuit && message->fHasTargetToken && message->fTargetToken == Token()) {
		fQuitting = true;
		Unlock();
		return false;
	}

	BHandler* handler = ResolveTarget(message.get());
	if (handler != nullptr) {
		fCurrentMessage = message.release();
		// A quit request that still names what it is for (a window of the application, by
		// scripting) is not the looper's own: it goes on to be resolved like any other request.
		if (fCurrentMessage->what == B_QUIT_REQUESTED && handler == this &&
		    !fCurrentMessage->HasSpecifiers())
			HandleQuitRequest(fCurrentMessage);
		else
			DispatchMessage(fCurrentMessage, handler);
		DispatchFinished();
		// Deleting an unanswered message answers a waiting sender with B_NO_REPLY.
		delete fCurrentMessage;
		fCurrentMessage = nullptr;
	}
	message.reset();
	bool goOn = !fQuitting;
	Unlock();
	return goOn;
}

BHandler* BLooper::ResolveTarget(BMessage* message)
{
	BHandler* handler;
	if (message->fHasTargetToken) {
		handler = BHandler::HandlerForToken(message->fTargetToken);
		// Gone, or moved to another looper since it was posted: dropped, never called.
		if (handler == nullptr || handler->Looper() != this)
			return nullptr;
	} else {
		handler = fPreferred != nullptr ? fPreferred : this;
	}

	for (int32 step = 0; step < kMaxResolveSteps && message->HasSpecifiers(); step++) {
		int32 index;
		int32 what;
		const char* property;
		BMessage specifier;
		if (message->GetCurrentSpecifier(&index, &specifier, &what, &property) != B_OK) {
			// A specifier without its property, index or name (another program built it):
			// answered here, so that no handler ever sees it.
			BMessage reply(B_MESSAGE_NOT_UNDERSTOOD);
			(void)reply.AddInt32("error", B_BAD_SCRIPT_SYNTAX);
			(void)reply.AddString("message", "Malformed specifier");
			(void)message->SendReply(&reply); // nobody may be waiting
			return nullptr;
		}
		BHandler* next = handler->ResolveSpecifier(message, index, &specifier, what, property);
		// nullptr: the handler answered the message itself (with an error).
		if (next == nullptr)
			return nullptr;
		if (next == handler)
			break;
		if (next->Looper() != this) {
			if (message->IsSourceWaiting())
				(void)message->SendReply(B_MESSAGE_NOT_UNDERSTOOD);
			return nullptr;
		}
		handler = next;
	}
	return handler;
}

void BLooper::HandleQuitRequest(BMessage* message)
{
	bool quit = QuitRequested();
	if (message->IsSourceWaiting()) {
		BMessage reply(B_REPLY);
		reply.AddBool("result", quit);
		(void)message->SendReply(&reply); // the sender may have stopped waiting
	}
	if (quit)
		Quit();
}

void BLooper::Quit()
{
	if (fThread < 0) {
		// Never ran: nothing else can be using it.
		delete this;
		return;
	}
	if (find_thread(nullptr) == fThread) {
		fQuitting = true;
		return;
	}

	if (!fLock->IsLockedByCaller() && !Lock())
		return;
	std::shared_ptr<LoopState> loopState = fLoopState;
	std::shared_ptr<LooperLock> lock = fLock;
	bool spawned = fSpawned;
	thread_id thread = fThread;
	BMessage quit(kQuitNow);
	quit.fLooperQuit = true;
	(void)MessageDelivery::Post(fQueue, quit, Token(), false, nullptr, nullptr);
	// The looper's thread needs the lock to reach the quit message.
	lock->UnlockAll();
	if (spawned) {
		status_t exitValue;
		if (wait_for_thread(thread, &exitValue) == B_OK)
			return;
	}
	run_blocking_wait_hook();
	std::unique_lock<std::mutex> guard(loopState->lock);
	loopState->ended.wait(guard, [&] { return loopState->hasEnded; });
}

bool BLooper::QuitRequested()
{
	return true;
}

status_t BLooper::PostMessage(uint32 command)
{
	BMessage message(command);
	return PostMessage(&message);
}

status_t BLooper::PostMessage(BMessage* message)
{
	if (message == nullptr)
		return B_BAD_VALUE;
	return MessageDelivery::Post(fQueue, *message, Token(), false, nullptr, nullptr);
}

status_t BLooper::PostMessage(uint32 command, BHandler* handler, BHandler* replyTo)
{
	BMessage message(command);
	return PostMessage(&message, handler, replyTo);
}

status_t BLooper::PostMessage(BMessage* message, BHandler* handler, BHandler* replyTo)
{
	if (message == nullptr)
		return B_BAD_VALUE;
	if (handler != nullptr && handler->Looper() != this)
		return B_MISMATCHED_VALUES;
	BMessenger replyMessenger;
	if (replyTo != nullptr)
		replyMessenger = BMessenger(replyTo);
	return MessageDelivery::Post(fQueue, *message, handler != nullptr ? handler->Token() : 0,
	                             handler == nullptr, nullptr,
	                             replyTo != nullptr ? &replyMessenger : nullptr);
}

void BLooper::DispatchMessage(BMessage* message, BHandler* handler)
{
	handler->MessageReceived(message);
}

void BLooper::MessageReceived(BMessage* message)
{
	BHandler::MessageReceived(message);
}

BMessage* BLooper::DetachCurrentMessage()
{
	BMessage* message = fCurrentMessage;
	fCurrentMessage = nullptr;
	return message;
}

void BLooper::AddHandler(BHandler* handler)
{
	if (handler == nullptr || handler->Looper() != nullptr)
		return;
	handler->SetLooper(this);
	fHandlers.push_back(handler);
}

bool BLooper::RemoveHandler(BHandler* handler)
{
	if (handler == nullptr || handler == this || handler->Looper() != this)
		return false;
	fHandlers.erase(std::remove(fHandlers.begin(), fHandlers.end(), handler), fHandlers.end());
	handler->SetLooper(nullptr);
	if (fPreferred == handler)
		fPreferred = nullptr;
	return true;
}

int32 BLooper::CountHandlers() const
{
	return int32(fHandlers.size());
}

BHandler* BLooper::HandlerAt(int32 index) const
{
	if (index < 0 || size_t(index) >= fHandlers.size())
		return nullptr;
	return fHandlers[size_t(index)];
}

bool BLooper::Lock()
{
	return fLock->Lock() == B_OK;
}

void BLooper::Unlock()
{
	fLock->Unlock();
}

status_t BLooper::LockWithTimeout(bigtime_t timeout)
{
	return fLock->Lock(timeout);
}

bool BLooper::IsLocked() const
{
	return fLock->IsLockedByCaller();
}

thread_id BLooper::LockingThread() const
{
	return fLock->Owner();
}

bool BLooper::IsRunning() const
{
	std::lock_guard<std::mutex> guard(fLoopState->lock);
	return fLoopState->running;
}

int32 BLooper::CountQueuedMessages() const
{
	return fQueue->Count();
}

bool BLooper::LockLooperList()
{
	looper_list_lock().lock();
	return true;
}

void BLooper::UnlockLooperList()
{
	looper_list_lock().unlock();
}

int32 BLooper::CountLoopers()
{
	return int32(looper_list().size());
}

BLooper* BLooper::LooperAt(int32 index)
{
	auto& list = looper_list();
	if (index < 0 || size_t(index) >= list.size())
		return nullptr;
	return list[size_t(index)];
}

bool BLooper::IsLooperValid(const BLooper* looper)
{
	std::lock_guard<std::recursive_mutex> guard(looper_list_lock());
	auto& list = looper_list();
	return std::find(list.begin(), list.end(), looper) != list.end();
}
