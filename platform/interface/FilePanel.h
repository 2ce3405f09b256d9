#pragma once

// BFilePanel: the desktop's file chooser, for choosing entries to open or a file to save. While
// shown it is a window of its own (it counts among the application's windows). When the user
// chooses, an open panel posts its message with the chosen entries under "refs" (entry_ref, any
// number) to its target, a save panel its message (B_SAVE_REQUESTED by default) with the folder
// under "directory" (entry_ref), the file's name under "name" and the index of the file type
// chosen under "file_type" (int32); whenever it closes, after a choice or a cancel, it posts
// B_CANCEL to the target. Files,
// links and folders may be chosen together (as the node flavours allow), several at once when
// multiple selection is allowed. Owned by its creator (the panel's window goes with it); call
// from one thread at a time.

#include <memory>
#include <utility>
#include <vector>

#include "platform/app/Message.h"
#include "platform/app/Messenger.h"
#include "platform/interface/InterfaceDefs.h"
#include "platform/storage/EntryRef.h"

class BRefFilter;
class BWindow;
struct FilePanelShared;

class BFilePanel {
public:
	// Without a target the panel posts to the application (be_app_messenger) when there is one.
	// Node flavours 0 mean files only. The message is copied; the caller keeps its own (nullptr:
	// B_REFS_RECEIVED). A ref filter is not supported by the desktop chooser: pass nullptr.
	BFilePanel(file_panel_mode mode = B_OPEN_PANEL, BMessenger* target = nullptr,
	           const entry_ref* directory = nullptr, uint32 nodeFlavors = 0,
	           bool allowMultipleSelection = true, BMessage* message = nullptr,
	           BRefFilter* filter = nullptr, bool modal = false, bool hideWhenDone = true);
	BFilePanel(const BFilePanel&) = delete;
	BFilePanel& operator=(const BFilePanel&) = delete;
	virtual ~BFilePanel();

	void Show();
	void Hide();
	bool IsShowing() const;
	// The panel's window while it is shown, or nullptr.
	BWindow* Window() const;

	// A save panel: the name it offers, from its next Show on.
	void SetSaveText(const char* text);
	// A save panel: the types of file it offers (a label and an extension without its dot,
	// such as {"CSV", "csv"}) and the one chosen at first. Choosing a type in the panel puts its
	// extension on the name.
	void SetFileTypes(std::vector<std::pair<BString, BString>> types, int32 chosen);
	// The title of the panel's window from its next Show on; empty or nullptr for the
	// default, "Open" or "Save".
	void SetTitle(const char* title);
	file_panel_mode PanelMode() const { return fMode; }

	// The folder the panel shows: where it starts, and after it closed, the folder it showed
	// last.
	void GetPanelDirectory(entry_ref* ref) const;
	void SetPanelDirectory(const entry_ref* ref);

private:
	static BMessage DefaultMessage(file_panel_mode mode);

	std::shared_ptr<FilePanelShared> fShared;
	file_panel_mode fMode;
};
