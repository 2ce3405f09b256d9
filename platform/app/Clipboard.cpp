#include "platform/app/Clipboard.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/app/AppDefs.h"

namespace {

std::atomic<ClipboardHook*> sHook{nullptr};

BClipboard sSystemClipboard("system");

} // namespace

BClipboard* be_clipboard = &sSystemClipboard;

// The data being written, the data last committed, and who holds the lock.
struct BClipboard::State {
	BString name;
	std::mutex mutex;
	std::condition_variable released;
	std::thread::id owner;
	int32 depth = 0;
	BMessage committed;
	// What this process last handed to the desktop, so that Lock can tell the desktop's own
	// newer text from our commit.
	BString committedText;
	bool hasCommittedText = false;
	BMessage data;
	uint32 count = 0;
};

BClipboard::BClipboard(const char* name, bool) : fState(std::make_unique<State>())
{
	fState->name = name != nullptr ? name : "system";
}

BClipboard::~BClipboard() = default;

const char* BClipboard::Name() const
{
	return fState->name.String();
}

bool BClipboard::Lock()
{
	std::unique_lock<std::mutex> guard(fState->mutex);
	std::thread::id self = std::this_thread::get_id();
	if (fState->depth > 0 && fState->owner == self) {
		fState->depth++;
		return true;
	}
	fState->released.wait(guard, [this] { return fState->depth == 0; });
	fState->owner = self;
	fState->depth = 1;
	guard.unlock();
	// The desktop may hold newer text than our last commit (the user copied elsewhere). The
	// hook may wait for the display's thread, so it is asked without our mutex held; the lock
	// is ours already.
	ClipboardHook* hook = sHook.load();
	BString text;
	if (hook != nullptr && hook->GetText(&text) &&
	    (!fState->hasCommittedText || text != fState->committedText)) {
		fState->committed.MakeEmpty();
		fState->committed.AddData("text/plain", B_MIME_TYPE, text.String(), text.Length());
		fState->committedText = text;
		fState->hasCommittedText = true;
	}
	fState->data = fState->committed;
	return true;
}

void BClipboard::Unlock()
{
	std::lock_guard<std::mutex> guard(fState->mutex);
	if (fState->depth == 0 || fState->owner != std::this_thread::get_id())
		return;
	if (--fState->depth == 0) {
		fState->owner = std::thread::id();
		fState->released.notify_one();
	}
}

bool BClipboard::IsLocked() const
{
	std::lock_guard<std::mutex> guard(fState->mutex);
	return fState->depth > 0 && fState->owner == std::this_thread::get_id();
}

status_t BClipboard::Clear()
{
	if (!IsLocked())
		return B_NOT_ALLOWED;
	fState->data.MakeEmpty();
	return B_OK;
}

status_t BClipboard::Commit()
{
	if (!IsLocked())
		return B_NOT_ALLOWED;
	fState->committed = fState->data;
	{
		std::lock_guard<std::mutex> guard(fState->mutex);
		fState->count++;
	}
	const void* bytes = nullptr;
	ssize_t size = 0;
	if (fState->data.FindData("text/plain", B_MIME_TYPE, &bytes, &size) != B_OK) {
		bytes = "";
		size = 0;
	}
	BString text;
	text.SetTo(static_cast<const char*>(bytes), int32(size));
	fState->committedText = text;
	fState->hasCommittedText = true;
	ClipboardHook* hook = sHook.load();
	if (hook == nullptr)
		return B_OK;
	return hook->SetText(static_cast<const char*>(bytes), size_t(size));
}

status_t BClipboard::Revert()
{
	if (!IsLocked())
		return B_NOT_ALLOWED;
	fState->data = fState->committed;
	return B_OK;
}

BMessage* BClipboard::Data() const
{
	return IsLocked() ? &fState->data : nullptr;
}

uint32 BClipboard::LocalCount() const
{
	std::lock_guard<std::mutex> guard(fState->mutex);
	return fState->count;
}

void BClipboard::SetHook(ClipboardHook* hook)
{
	sHook.store(hook);
}
