/*
 * Shows the chooser and turns its outcome into messages for the panel's target. DescribeWindow
 * hands the shared settings to the display; the display's answer and a close request both end in
 * Done. Done picks the permitted entries under the lock, then posts after releasing it: the choice
 * first, then B_CANCEL if the panel closes.
 */
#include "platform/interface/FilePanelWindow.h"

#include <sys/stat.h>

#include "platform/storage/Path.h"

namespace {

constexpr BRect kPanelFrame(0, 0, 599, 399);

// Whether the entry may be chosen with the flavours: files, links, folders.
bool flavor_allows(const entry_ref& ref, uint32 flavors)
{
	BPath path(&ref);
	if (path.InitCheck() != B_OK)
		return false;
	struct stat info;
	// lstat does not follow links, so a link to a folder is judged as a link. An entry that no
	// longer exists is refused.
	if (lstat(path.Path(), &info) != 0)
		return false;
	if (S_ISLNK(info.st_mode))
		return (flavors & B_SYMLINK_NODE) != 0;
	if (S_ISDIR(info.st_mode))
		return (flavors & B_DIRECTORY_NODE) != 0;
	return (flavors & B_FILE_NODE) != 0;
}

BString panel_title(FilePanelShared& shared)
{
	std::lock_guard<std::mutex> guard(shared.lock);
	if (!shared.title.IsEmpty())
		return shared.title;
	return shared.mode == B_SAVE_PANEL ? "Save" : "Open";
}

} // namespace

// The base is initialised before fShared, so the parameter is still set while the title and type
// are read from it.
FilePanelWindow::FilePanelWindow(std::shared_ptr<FilePanelShared> shared)
    : BWindow(kPanelFrame, panel_title(*shared).String(),
              shared->modal ? B_MODAL_WINDOW : B_TITLED_WINDOW, 0),
      fShared(std::move(shared))
{
}

FilePanelWindow::~FilePanelWindow()
{
	std::lock_guard<std::mutex> guard(fShared->lock);
	// After Done has cleared these fields the owner may have shown a new window, whose entries
	// must stay.
	if (fShared->windowPointer == this) {
		fShared->windowPointer = nullptr;
		fShared->window = BMessenger();
	}
}

void FilePanelWindow::MessageReceived(BMessage* message)
{
	if (message->what == B_DISPLAY_PANEL_DONE) {
		Done(message);
		return;
	}
	if (message->what == kFilePanelActivate) {
		Activate();
		return;
	}
	BWindow::MessageReceived(message);
}

bool FilePanelWindow::QuitRequested()
{
	// The close box is a cancel.
	BMessage cancel(B_DISPLAY_PANEL_DONE);
	// Without refs or a name Done finds no choice and closes the window itself, hence the false
	// below.
	Done(&cancel);
	return false;
}

void FilePanelWindow::DescribeWindow(display_op::WindowCreate* create) const
{
	BWindow::DescribeWindow(create);
	std::lock_guard<std::mutex> guard(fShared->lock);
	create->isFilePanel = true;
	create->panel.mode = fShared->mode;
	create->panel.nodeFlavors = fShared->nodeFlavors;
	create->panel.allowMultipleSelection = fShared->allowMultiple;
	create->panel.modal = fShared->modal;
	BPath directory(&fShared->directory);
	create->panel.directory = directory.InitCheck() == B_OK ? directory.Path() : "";
	create->panel.saveText = fShared->saveText;
	create->panel.fileTypes = fShared->fileTypes;
	create->panel.fileType = fShared->fileType;
}

bool FilePanelWindow::SaveChoice(const BMessage* outcome, BMessage* choice) const
{
	// The display reports the folder as the first of "refs"; the target gets it as "directory".
	// Done already holds the lock, so taking it here would deadlock.
	entry_ref folder;
	const char* name = nullptr;
	if (outcome->FindRef("refs", &folder) != B_OK || outcome->FindString("name", &name) != B_OK ||
	    name[0] == '\0')
		return false;
	int32 type = fShared->fileType;
	(void)outcome->FindInt32("file_type", &type); // the first choice when the display has none
	*choice = fShared->message;
	(void)choice->AddRef("directory", &folder);
	(void)choice->AddString("name", name);
	(void)choice->AddInt32("file_type", type);
	return true;
}

void FilePanelWindow::Done(const BMessage* outcome)
{
	BMessenger target;
	BMessage choice;
	bool closes = true;
	{
		std::lock_guard<std::mutex> guard(fShared->lock);
		entry_ref directory;
		if (outcome->FindRef("directory", &directory) == B_OK)
			fShared->directory = directory;
		target = fShared->target;
		choice = fShared->message;
		entry_ref ref;
		int32 chosen = 0;
		if (fShared->mode == B_SAVE_PANEL)
			chosen = SaveChoice(outcome, &choice) ? 1 : 0;
		// Refused entries do not count towards the limit: with files only and single selection, a
		// folder, a.txt and b.txt yield a.txt, and the loop stops at b.txt.
		for (int32 i = 0;
		     fShared->mode != B_SAVE_PANEL && outcome->FindRef("refs", i, &ref) == B_OK; i++) {
			if (!flavor_allows(ref, fShared->nodeFlavors))
				continue;
			if (chosen > 0 && !fShared->allowMultiple)
				break;
			(void)choice.AddRef("refs", &ref);
			chosen++;
		}
		// Without a choice closes stays true, so a cancel ends the panel even when hideWhenDone is
		// false.
		if (chosen == 0)
			choice.what = 0;
		else
			closes = fShared->hideWhenDone;
		// Once these are cleared, Show makes a new window although this one has yet to quit.
		if (closes) {
			// From here on the panel counts as closed, whatever the owner does next.
			fShared->window = BMessenger();
			fShared->windowPointer = nullptr;
		}
	}
	// An owner that has gone meanwhile has no use for the choice, nor for the cancel below.
	if (choice.what != 0 || choice.HasRef("refs"))
		(void)target.SendMessage(&choice, static_cast<BHandler*>(nullptr), B_INFINITE_TIMEOUT);
	if (!closes)
		return;
	BMessage cancel(B_CANCEL);
	(void)cancel.AddInt32("old_what", int32(fShared->message.what));
	(void)target.SendMessage(&cancel, static_cast<BHandler*>(nullptr), B_INFINITE_TIMEOUT);
	// Last, because the window must not be used after it has quit.
	Close();
}

void FilePanelWindow::Close()
{
	Quit();
}
