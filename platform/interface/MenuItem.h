#pragma once

// BMenuItem: one entry of a menu: a label, a message (owned), an optional shortcut (a capital
// letter typed with the Command key, i.e. Ctrl, plus any extra modifiers), a mark and an
// enabled state; or an entry that opens a submenu, which it owns. Choosing the item, or typing
// its shortcut while its window is active, invokes it: in a radio-mode menu it becomes the
// marked item, then a copy of its message is posted to the window (or the target). Touched only
// with its window locked; before the window's thread runs, the creating thread may build freely.

#include "platform/interface/DisplayConnection.h"
#include "platform/interface/Invoker.h"

class BMenu;
class BWindow;

class BMenuItem : public BInvoker {
public:
	// Takes ownership of the message. A lower-case shortcut is stored as a capital letter.
	BMenuItem(const char* label, BMessage* message, char shortcut = 0, uint32 modifiers = 0);
	// An item that opens the submenu (taking ownership); its label is the menu's name.
	explicit BMenuItem(BMenu* submenu, BMessage* message = nullptr);
	~BMenuItem() override;

	const char* Label() const { return fLabel.String(); }
	virtual void SetMarked(bool marked);
	bool IsMarked() const { return fMarked; }
	// An item's own enabled flag; see IsEnabled for what a user can choose.
	virtual void SetEnabled(bool enabled);
	// False when the item, or the menu it is in (or one above), is disabled.
	bool IsEnabled() const;
	char Shortcut(uint32* modifiers = nullptr) const;

	// What the item does, for a tooltip and for assistive technologies ("" for nothing).
	void SetToolTip(const char* text);
	const char* ToolTip() const { return fToolTip.String(); }

	BMenu* Submenu() const { return fSubmenu; }
	// The menu the item is in, or nullptr.
	BMenu* Menu() const { return fMenu; }
	// The window the item's menus are attached to, or nullptr.
	BWindow* Window() const;

	// Posts a copy of the message (or of the one given) to the target or the window. Does
	// nothing (B_NOT_ALLOWED) while the item is not enabled. In a radio-mode menu the item
	// becomes the marked one first.
	status_t Invoke(BMessage* message = nullptr) override;

	display_id DisplayId() const { return fId; }
	virtual bool IsSeparator() const { return false; }
	void DescribeState(MenuItemState* state) const;

protected:
	BLooper* DefaultTarget() const override;

private:
	friend class BMenu;
	void RecordChange() const;

	display_id fId;
	BString fLabel;
	BString fToolTip;
	char fShortcut = 0;
	uint32 fModifiers = 0;
	bool fMarked = false;
	bool fEnabled = true;
	BMenu* fSubmenu = nullptr;
	BMenu* fMenu = nullptr;
};
