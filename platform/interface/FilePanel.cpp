/*
 * Keeps the owner's side of a file chooser: the settings live in a FilePanelShared held jointly
 * with the window, so either side may go first. Show makes a window that reads them, while Hide
 * and a repeated Show only post to the existing one. After construction the shared fields are
 * touched under the lock, which is released before a message is sent or a window made.
 */
#include "platform/interface/FilePanel.h"

#include "platform/app/Application.h"
#include "platform/interface/FilePanelWindow.h"

BFilePanel::BFilePanel(file_panel_mode mode, BMessenger* target, const entry_ref* directory,
                       uint32 nodeFlavors, bool allowMultipleSelection, BMessage* message,
                       BRefFilter*, bool modal, bool hideWhenDone)
    : fShared(std::make_shared<FilePanelShared>()), fMode(mode)
{
	// No lock is needed here, as no window shares the state yet.
	fShared->mode = mode;
	fShared->target = target != nullptr ? *target : be_app_messenger;
	if (directory != nullptr)
		fShared->directory = *directory;
	fShared->nodeFlavors = nodeFlavors != 0 ? nodeFlavors : uint32(B_FILE_NODE);
	fShared->allowMultiple = allowMultipleSelection;
	fShared->message = message != nullptr ? *message : DefaultMessage(mode);
	fShared->modal = modal;
	fShared->hideWhenDone = hideWhenDone;
}

BFilePanel::~BFilePanel()
{
	// Hide only posts a request, so the window may outlive this object on its own share of the
	// state.
	Hide();
}

void BFilePanel::Show()
{
	BMessenger window;
	{
		std::lock_guard<std::mutex> guard(fShared->lock);
		window = fShared->window;
	}
	if (window.IsValid()) {
		// Already shown: bring it to the front, without waiting for its lock.
		(void)window.SendMessage(kFilePanelActivate);
		return;
	}
	// Made without the lock held, because the window's constructor takes the same non-recursive
	// mutex to read the title.
	auto* panelWindow = new FilePanelWindow(fShared);
	{
		std::lock_guard<std::mutex> guard(fShared->lock);
		// Recorded before Show, so that an early close cannot clear these fields first and have
		// them filled again with a closed window.
		fShared->window = BMessenger(panelWindow);
		fShared->windowPointer = panelWindow;
	}
	panelWindow->Show();
}

void BFilePanel::Hide()
{
	BMessenger window;
	{
		// The send below may wait without limit and the window needs this lock in Done, so only
		// the copying is locked.
		std::lock_guard<std::mutex> guard(fShared->lock);
		window = fShared->window;
	}
	if (!window.IsValid())
		return;
	// Closing counts as a cancel: the target hears B_CANCEL as after any close.
	BMessage cancel(B_DISPLAY_PANEL_DONE);
	// A panel window that has gone meanwhile is closed already.
	(void)window.SendMessage(&cancel, static_cast<BHandler*>(nullptr), B_INFINITE_TIMEOUT);
}

bool BFilePanel::IsShowing() const
{
	std::lock_guard<std::mutex> guard(fShared->lock);
	return fShared->window.IsValid();
}

BWindow* BFilePanel::Window() const
{
	std::lock_guard<std::mutex> guard(fShared->lock);
	return fShared->window.IsValid() ? fShared->windowPointer : nullptr;
}

BMessage BFilePanel::DefaultMessage(file_panel_mode mode)
{
	return BMessage(mode == B_SAVE_PANEL ? uint32(B_SAVE_REQUESTED) : uint32(B_REFS_RECEIVED));
}

void BFilePanel::SetSaveText(const char* text)
{
	std::lock_guard<std::mutex> guard(fShared->lock);
	fShared->saveText = text != nullptr ? text : "";
}

void BFilePanel::SetFileTypes(std::vector<std::pair<BString, BString>> types, int32 chosen)
{
	std::lock_guard<std::mutex> guard(fShared->lock);
	fShared->fileTypes = std::move(types);
	// Kept as given; SaveChoice falls back on it when the outcome names no type.
	fShared->fileType = chosen;
}

void BFilePanel::SetTitle(const char* title)
{
	std::lock_guard<std::mutex> guard(fShared->lock);
	fShared->title = title != nullptr ? title : "";
}

void BFilePanel::GetPanelDirectory(entry_ref* ref) const
{
	if (ref == nullptr)
		return;
	std::lock_guard<std::mutex> guard(fShared->lock);
	*ref = fShared->directory;
}

void BFilePanel::SetPanelDirectory(const entry_ref* ref)
{
	std::lock_guard<std::mutex> guard(fShared->lock);
	fShared->directory = ref != nullptr ? *ref : entry_ref();
}
