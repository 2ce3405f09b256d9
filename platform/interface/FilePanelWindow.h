#pragma once

// FilePanelWindow: the window of a shown BFilePanel. The display presents it as the desktop's
// file chooser and reports the outcome with B_DISPLAY_PANEL_DONE; the window then posts the
// panel's message with the chosen "refs" and B_CANCEL to the panel's target, and quits. Runs in
// its own thread; shares FilePanelShared (under its mutex) with the BFilePanel that made it.

#include <mutex>
#include <utility>
#include <vector>

#include "platform/app/Message.h"
#include "platform/app/Messenger.h"
#include "platform/interface/Window.h"
#include "platform/storage/EntryRef.h"

// Asks a shown panel's window to come to the front.
constexpr uint32 kFilePanelActivate = four_char_code("_fpA");

struct FilePanelShared {
	std::mutex lock;
	file_panel_mode mode = B_OPEN_PANEL;
	entry_ref directory;
	BMessenger target;
	BMessage message;
	uint32 nodeFlavors = B_FILE_NODE;
	bool allowMultiple = true;
	bool modal = false;
	bool hideWhenDone = true;
	// The title of the panel's window; empty for "Open" or "Save".
	BString title;
	// A save panel's offered name and file types (see BFilePanel::SetFileTypes).
	BString saveText;
	std::vector<std::pair<BString, BString>> fileTypes;
	int32 fileType = 0;
	// The window while the panel is shown.
	BMessenger window;
	BWindow* windowPointer = nullptr;
};

class FilePanelWindow : public BWindow {
public:
	explicit FilePanelWindow(std::shared_ptr<FilePanelShared> shared);
	~FilePanelWindow() override;

	void MessageReceived(BMessage* message) override;
	bool QuitRequested() override;

protected:
	void DescribeWindow(display_op::WindowCreate* create) const override;

private:
	// Posts the choice (if any) and B_CANCEL, and closes when it should.
	void Done(const BMessage* outcome);
	// The save panel's choice as its message, or false after a cancel. Shared state locked.
	bool SaveChoice(const BMessage* outcome, BMessage* choice) const;
	void Close();

	std::shared_ptr<FilePanelShared> fShared;
};
