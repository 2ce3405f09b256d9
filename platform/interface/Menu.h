#pragma once

// BMenu: an ordered list of menu items (owned) laid out in a column, or in a row for a menu
// bar. A menu is a view; a submenu belongs to the item that opens it, and through the chain of
// menus to the menu bar and window it is attached to. In radio mode exactly the item last
// chosen or marked carries the mark. A disabled menu's items cannot be chosen, and their
// shortcuts do nothing. Touched only with its window locked; before the window's thread runs,
// the creating thread may build freely.

#include <vector>

#include "platform/interface/MenuItem.h"
#include "platform/interface/View.h"

class BMenu : public BView {
public:
	explicit BMenu(const char* name, menu_layout layout = B_ITEMS_IN_COLUMN);
	~BMenu() override;

	// The menu takes ownership of added items. A position beyond the end appends.
	bool AddItem(BMenuItem* item);
	bool AddItem(BMenuItem* item, int32 index);
	// Adds an item that opens the submenu; the item takes ownership of it.
	bool AddItem(BMenu* submenu);
	bool AddItem(BMenu* submenu, int32 index);
	bool AddSeparatorItem();
	// Removing gives the item (and its submenu) back to the caller.
	BMenuItem* RemoveItem(int32 index);
	bool RemoveItem(BMenuItem* item);
	bool RemoveItem(BMenu* submenu);
	// Removes count items from index, deleting them when asked to.
	bool RemoveItems(int32 index, int32 count, bool deleteItems = false);

	int32 CountItems() const { return int32(fItems.size()); }
	BMenuItem* ItemAt(int32 index) const;
	BMenu* SubmenuAt(int32 index) const;
	int32 IndexOf(const BMenuItem* item) const;
	int32 IndexOf(const BMenu* submenu) const;
	// The first item with the label, or the message code, searching submenus too.
	BMenuItem* FindItem(const char* label) const;
	BMenuItem* FindItem(uint32 command) const;
	// The first marked item of this menu, or nullptr.
	BMenuItem* FindMarked() const;

	void SetRadioMode(bool radio);
	bool IsRadioMode() const { return fRadioMode; }
	void SetEnabled(bool enabled);
	// False when this menu, or one it is a submenu of, is disabled.
	bool IsEnabled() const;
	menu_layout Layout() const { return fLayout; }

	// The menu this one is a submenu of.
	BMenu* Supermenu() const;
	// The window of the menu bar the menu hangs from (for a menu bar: its own window).
	BWindow* OwnerWindow() const;

	// The item that a shortcut chooses, looking through enabled menus only; nullptr when none.
	BMenuItem* FindShortcut(char key, uint32 modifiers) const;
	// The item or submenu's item with the display id, searching submenus too.
	BMenuItem* FindItemById(display_id id) const;

	void MessageReceived(BMessage* message) override;
	BHandler* ResolveSpecifier(BMessage* message, int32 index, BMessage* specifier, int32 what,
	                           const char* property) override;

	// Announces the menu's items (and submenus) to the display.
	void DescribeItems(std::vector<DisplayOp>* ops) const;

protected:
	// For menu bars: a menu with a frame and resizing mode of its own.
	BMenu(BRect frame, const char* name, uint32 resizingMode, uint32 flags, menu_layout layout);
	void AttachedToWindow() override;
	void DetachedFromWindow() override;
	bool HandleScripting(BMessage* message, const char* property) override;

private:
	friend class BMenuItem;
	friend class BWindow;
	void ItemMarked(BMenuItem* item);
	void RecordMenuOp(DisplayOp op) const;
	bool IsMenuAnnounced() const;
	void AssertMenuLocked() const;
	void RegisterHandlers(BLooper* looper);
	void UnregisterHandlers(BLooper* looper);
	void DescribeItem(const BMenuItem* item, int32 index, std::vector<DisplayOp>* ops) const;
	bool HandleItemScripting(BMessage* message, BMenuItem* item, const char* property);

	std::vector<BMenuItem*> fItems;
	menu_layout fLayout;
	bool fRadioMode = false;
	bool fEnabled = true;
	BMenuItem* fSuperitem = nullptr;
};
