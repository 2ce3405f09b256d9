/*
 * Keeps the items of a menu and, through items that hold a submenu, a tree of menus. Only the
 * topmost menu is asked for its window, so locking checks, display ops and handler registration
 * climb there through OwnerWindow. Adding or removing an item updates the tree, registers or
 * unregisters the submenu's handlers and, once the window is announced, records ops for the
 * display. Searches walk the tree depth first, in item order. Scripting messages are resolved from
 * menu to submenu, one specifier at a time, until a menu answers for itself or for one of its
 * items.
 */
#include "platform/interface/Menu.h"

#include <cassert>
#include <cctype>
#include <cstring>

#include "platform/app/Looper.h"
#include "platform/interface/SeparatorItem.h"
#include "platform/interface/Window.h"

namespace {

// The modifiers that tell shortcuts apart.
constexpr uint32 kShortcutModifiers = B_SHIFT_KEY | B_COMMAND_KEY | B_CONTROL_KEY | B_OPTION_KEY;

} // namespace

BMenu::BMenu(const char* name, menu_layout layout)
    : BView(BRect(0, 0, 0, 0), name, B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW), fLayout(layout)
{
}

BMenu::BMenu(BRect frame, const char* name, uint32 resizingMode, uint32 flags, menu_layout layout)
    : BView(frame, name, resizingMode, flags), fLayout(layout)
{
}

BMenu::~BMenu()
{
	for (BMenuItem* item : fItems) {
		// Cleared first, so that the item being destroyed no longer refers to a menu that is
		// itself going away.
		item->fMenu = nullptr;
		delete item;
	}
	fItems.clear();
}

bool BMenu::AddItem(BMenuItem* item)
{
	return AddItem(item, CountItems());
}

// An index past the end is clamped to the end, a negative one is refused. On false the item still
// belongs to the caller.
bool BMenu::AddItem(BMenuItem* item, int32 index)
{
	AssertMenuLocked();
	if (item == nullptr || item->fMenu != nullptr)
		return false;
	if (index < 0)
		return false;
	if (index > CountItems())
		index = CountItems();
	fItems.insert(fItems.begin() + index, item);
	item->fMenu = this;
	// A submenu may have been built before it had a window; its whole subtree becomes known to the
	// looper now, which scripting needs to reach it.
	if (BMenu* submenu = item->fSubmenu) {
		if (BWindow* window = OwnerWindow())
			submenu->RegisterHandlers(window);
	}
	// A marked item added to a radio menu wins: the marks of the others are removed.
	if (fRadioMode && item->fMarked)
		ItemMarked(item);
	if (IsMenuAnnounced()) {
		std::vector<DisplayOp> ops;
		DescribeItem(item, index, &ops);
		for (DisplayOp& op : ops)
			RecordMenuOp(std::move(op));
	}
	return true;
}

bool BMenu::AddItem(BMenu* submenu)
{
	return AddItem(submenu, CountItems());
}

bool BMenu::AddItem(BMenu* submenu, int32 index)
{
	if (submenu == nullptr || submenu->fSuperitem != nullptr)
		return false;
	auto* item = new BMenuItem(submenu);
	if (!AddItem(item, index)) {
		// Both links are cut before the wrapper item is deleted, so the caller keeps the submenu
		// and can add it elsewhere; with fSuperitem still set it would be refused.
		item->fSubmenu = nullptr;
		submenu->fSuperitem = nullptr;
		delete item;
		return false;
	}
	return true;
}

bool BMenu::AddSeparatorItem()
{
	return AddItem(new BSeparatorItem());
}

// The item is handed to the caller, who then owns it, together with its submenu if it has one.
BMenuItem* BMenu::RemoveItem(int32 index)
{
	AssertMenuLocked();
	if (index < 0 || index >= CountItems())
		return nullptr;
	BMenuItem* item = fItems[size_t(index)];
	bool announced = IsMenuAnnounced();
	if (BMenu* submenu = item->fSubmenu) {
		if (BWindow* window = OwnerWindow())
			submenu->UnregisterHandlers(window);
	}
	if (announced) {
		// The display knows an item with a submenu by the submenu's id, as DescribeItem announces
		// it with MenuCreate; a plain item goes by its own id.
		display_id id = item->fSubmenu != nullptr ? item->fSubmenu->DisplayId() : item->fId;
		RecordMenuOp(display_op::MenuItemRemove{id});
	}
	fItems.erase(fItems.begin() + index);
	item->fMenu = nullptr;
	return item;
}

bool BMenu::RemoveItem(BMenuItem* item)
{
	int32 index = IndexOf(item);
	return index >= 0 && RemoveItem(index) == item;
}

// Looks among the direct items only; a menu nested deeper is not found and gives false.
bool BMenu::RemoveItem(BMenu* submenu)
{
	int32 index = IndexOf(submenu);
	if (index < 0)
		return false;
	BMenuItem* item = RemoveItem(index);
	// The caller gets the menu back; the item that held it goes.
	item->fSubmenu = nullptr;
	submenu->fSuperitem = nullptr;
	delete item;
	return true;
}

bool BMenu::RemoveItems(int32 index, int32 count, bool deleteItems)
{
	if (index < 0 || count < 0 || index + count > CountItems())
		return false;
	// Backwards, so that the remaining indices stay right. Without deleteItems the items are only
	// detached and not returned, so the caller must already have pointers to them.
	for (int32 i = index + count - 1; i >= index; i--) {
		BMenuItem* item = RemoveItem(i);
		if (deleteItems)
			delete item;
	}
	return true;
}

BMenuItem* BMenu::ItemAt(int32 index) const
{
	if (index < 0 || index >= CountItems())
		return nullptr;
	return fItems[size_t(index)];
}

BMenu* BMenu::SubmenuAt(int32 index) const
{
	BMenuItem* item = ItemAt(index);
	return item != nullptr ? item->Submenu() : nullptr;
}

int32 BMenu::IndexOf(const BMenuItem* item) const
{
	for (size_t i = 0; i < fItems.size(); i++) {
		if (fItems[i] == item)
			return int32(i);
	}
	return -1;
}

int32 BMenu::IndexOf(const BMenu* submenu) const
{
	for (size_t i = 0; i < fItems.size(); i++) {
		// Without the null test, nullptr would match the first item that has no submenu.
		if (submenu != nullptr && fItems[i]->fSubmenu == submenu)
			return int32(i);
	}
	return -1;
}

// Checks an item before the contents of its submenu, so with duplicate labels the first in that
// order is returned. The label of an item that holds a submenu counts as well.
BMenuItem* BMenu::FindItem(const char* label) const
{
	if (label == nullptr)
		return nullptr;
	for (BMenuItem* item : fItems) {
		if (item->fLabel == label)
			return item;
		if (item->fSubmenu != nullptr) {
			if (BMenuItem* found = item->fSubmenu->FindItem(label))
				return found;
		}
	}
	return nullptr;
}

BMenuItem* BMenu::FindItem(uint32 command) const
{
	for (BMenuItem* item : fItems) {
		if (item->Message() != nullptr && item->Message()->what == command)
			return item;
		if (item->fSubmenu != nullptr) {
			if (BMenuItem* found = item->fSubmenu->FindItem(command))
				return found;
		}
	}
	return nullptr;
}

// Looks at this menu only, not at submenus.
BMenuItem* BMenu::FindMarked() const
{
	for (BMenuItem* item : fItems) {
		if (item->fMarked)
			return item;
	}
	return nullptr;
}

// Turning radio mode off leaves the marks as they are.
void BMenu::SetRadioMode(bool radio)
{
	AssertMenuLocked();
	if (fRadioMode == radio)
		return;
	fRadioMode = radio;
	if (fRadioMode) {
		// Keep only the first mark.
		if (BMenuItem* marked = FindMarked())
			ItemMarked(marked);
	}
	RecordMenuOp(display_op::MenuChange{DisplayId(), Name(), fEnabled, fRadioMode});
}

void BMenu::SetEnabled(bool enabled)
{
	AssertMenuLocked();
	if (fEnabled == enabled)
		return;
	fEnabled = enabled;
	// Sends the menu's own flag, not the result of IsEnabled(), which also depends on the menus
	// above.
	RecordMenuOp(display_op::MenuChange{DisplayId(), Name(), fEnabled, fRadioMode});
}

// A menu counts as enabled only if it and all the menus above it are, so disabling one menu
// disables the whole subtree without touching the flags in it.
bool BMenu::IsEnabled() const
{
	if (!fEnabled)
		return false;
	BMenu* super = Supermenu();
	return super == nullptr || super->IsEnabled();
}

BMenu* BMenu::Supermenu() const
{
	return fSuperitem != nullptr ? fSuperitem->fMenu : nullptr;
}

BWindow* BMenu::OwnerWindow() const
{
	const BMenu* top = this;
	while (BMenu* super = top->Supermenu())
		top = super;
	return top->Window();
}

BMenuItem* BMenu::FindShortcut(char key, uint32 modifiers) const
{
	if (key == 0 || !IsEnabled())
		return nullptr;
	// The cast to uint8 matters: toupper is undefined for negative values, which a plain char can
	// hold. Shortcuts are compared with the capital, so 'c' and 'C' find the same item.
	char capital = char(toupper(uint8(key)));
	// Modifier bits outside the four are masked off on both sides and so cannot prevent a match.
	modifiers &= kShortcutModifiers;
	for (BMenuItem* item : fItems) {
		if (item->fSubmenu != nullptr) {
			if (BMenuItem* found = item->fSubmenu->FindShortcut(key, modifiers))
				return found;
			// An item that holds a submenu is not a candidate itself; only the contents of the
			// submenu are.
			continue;
		}
		if (item->fShortcut != capital || (item->fModifiers & kShortcutModifiers) != modifiers)
			continue;
		// A disabled match does not end the search: a later enabled item with the same shortcut
		// can still be found.
		if (item->IsEnabled() && !item->IsSeparator())
			return item;
	}
	return nullptr;
}

BMenuItem* BMenu::FindItemById(display_id id) const
{
	for (BMenuItem* item : fItems) {
		if (item->fId == id)
			return item;
		if (item->fSubmenu != nullptr) {
			if (BMenuItem* found = item->fSubmenu->FindItemById(id))
				return found;
		}
	}
	return nullptr;
}

void BMenu::DescribeItems(std::vector<DisplayOp>* ops) const
{
	for (size_t i = 0; i < fItems.size(); i++)
		DescribeItem(fItems[i], int32(i), ops);
}

void BMenu::DescribeItem(const BMenuItem* item, int32 index, std::vector<DisplayOp>* ops) const
{
	if (BMenu* submenu = item->fSubmenu) {
		// The submenu is announced before its contents, because menus nested in it name it as
		// their parent.
		ops->push_back(display_op::MenuCreate{DisplayId(), submenu->DisplayId(), index,
		                                      item->fLabel, submenu->fEnabled,
		                                      submenu->fRadioMode});
		submenu->DescribeItems(ops);
		return;
	}
	display_op::MenuItemCreate create;
	item->DescribeState(&create.state);
	create.state.index = index;
	ops->push_back(std::move(create));
}

// Unmarks the others without setting the mark of the item itself, and records a change for just
// those that lose theirs. Outside radio mode it does nothing.
void BMenu::ItemMarked(BMenuItem* item)
{
	if (!fRadioMode)
		return;
	for (BMenuItem* other : fItems) {
		if (other == item || !other->fMarked)
			continue;
		other->fMarked = false;
		other->RecordChange();
	}
}

void BMenu::RecordMenuOp(DisplayOp op) const
{
	// This test also guarantees that OwnerWindow() is not null below.
	if (!IsMenuAnnounced())
		return;
	OwnerWindow()->RecordOp(std::move(op));
}

bool BMenu::IsMenuAnnounced() const
{
	BWindow* window = OwnerWindow();
	return window != nullptr && window->IsAnnounced();
}

void BMenu::AssertMenuLocked() const
{
#ifndef NDEBUG
	// A menu that belongs to no window yet may be built without a lock. The check exists in debug
	// builds only.
	BWindow* window = OwnerWindow();
	assert(window == nullptr || window->IsLockedByCaller());
#endif
}

// A menu that already has a looper is not added again, but its submenus are still visited, so
// repeated calls do no harm.
void BMenu::RegisterHandlers(BLooper* looper)
{
	if (Looper() == nullptr)
		looper->AddHandler(this);
	for (BMenuItem* item : fItems) {
		if (item->fSubmenu != nullptr)
			item->fSubmenu->RegisterHandlers(looper);
	}
}

void BMenu::UnregisterHandlers(BLooper* looper)
{
	for (BMenuItem* item : fItems) {
		if (item->fSubmenu != nullptr)
			item->fSubmenu->UnregisterHandlers(looper);
	}
	// A menu attached to a window as a view is left alone, and so is one that belongs to another
	// looper.
	if (Looper() == looper && Window() == nullptr)
		looper->RemoveHandler(this);
}

void BMenu::AttachedToWindow()
{
	BView::AttachedToWindow();
	for (BMenuItem* item : fItems) {
		if (item->fSubmenu != nullptr)
			item->fSubmenu->RegisterHandlers(Window());
	}
}

void BMenu::DetachedFromWindow()
{
	// Done before the base class handles the detaching, while Window() can still be passed on to
	// the submenus.
	for (BMenuItem* item : fItems) {
		if (item->fSubmenu != nullptr)
			item->fSubmenu->UnregisterHandlers(Window());
	}
	BView::DetachedFromWindow();
}

void BMenu::MessageReceived(BMessage* message)
{
	switch (message->what) {
	case B_GET_PROPERTY:
	case B_SET_PROPERTY:
	case B_EXECUTE_PROPERTY:
	case B_COUNT_PROPERTIES:
		break;
	default:
		BView::MessageReceived(message);
		return;
	}
	int32 index = 0;
	BMessage specifier;
	int32 what = 0;
	const char* property = nullptr;
	// Only the property "MenuItem" is answered here; other scripting goes to BView. The property
	// is compared only after the specifier was read successfully.
	if (message->GetCurrentSpecifier(&index, &specifier, &what, &property) != B_OK ||
	    strcmp(property, "MenuItem") != 0) {
		BView::MessageReceived(message);
		return;
	}
	if (message->what == B_COUNT_PROPERTIES) {
		BMessage result;
		(void)result.AddInt32("result", CountItems());
		ReplyScripting(message, B_OK, &result);
		return;
	}
	BMenuItem* item = nullptr;
	if (what == B_NAME_SPECIFIER) {
		const char* name = nullptr;
		if (specifier.FindString("name", &name) == B_OK) {
			for (BMenuItem* candidate : fItems) {
				if (candidate->fLabel == name) {
					item = candidate;
					break;
				}
			}
		}
	} else if (what == B_INDEX_SPECIFIER) {
		int32 itemIndex = -1;
		if (specifier.FindInt32("index", &itemIndex) == B_OK)
			item = ItemAt(itemIndex);
	}
	if (item == nullptr) {
		ReplyScripting(message, what == B_NAME_SPECIFIER ? B_NAME_NOT_FOUND : B_BAD_INDEX);
		return;
	}
	(void)message->PopSpecifier();
	// With the item's specifier popped, the next one names a property of the item. If there is
	// none the name stays empty, which is the form that invokes the item.
	const char* itemProperty = "";
	if (message->HasSpecifiers() &&
	    message->GetCurrentSpecifier(&index, nullptr, nullptr, &itemProperty) != B_OK) {
		ReplyScripting(message, B_BAD_SCRIPT_SYNTAX);
		return;
	}
	if (!HandleItemScripting(message, item, itemProperty))
		ReplyScripting(message, B_BAD_SCRIPT_SYNTAX);
}

BHandler* BMenu::ResolveSpecifier(BMessage* message, int32 index, BMessage* specifier, int32 what,
                                  const char* property)
{
	if (property == nullptr || strcmp(property, "Menu") != 0)
		return BView::ResolveSpecifier(message, index, specifier, what, property);
	BMenu* submenu = nullptr;
	if (what == B_NAME_SPECIFIER) {
		const char* name = nullptr;
		if (specifier->FindString("name", &name) == B_OK) {
			for (BMenuItem* item : fItems) {
				if (item->fSubmenu != nullptr && item->fLabel == name) {
					submenu = item->fSubmenu;
					break;
				}
			}
		}
	} else if (what == B_INDEX_SPECIFIER) {
		int32 menuIndex = -1;
		if (specifier->FindInt32("index", &menuIndex) == B_OK)
			submenu = SubmenuAt(menuIndex);
	}
	// The submenu must live in the same looper to be handed the message. On failure the reply is
	// sent here, and nullptr tells the caller that there is no handler to go on with.
	if (submenu == nullptr || submenu->Looper() != Looper()) {
		ReplyScripting(message, what == B_NAME_SPECIFIER ? B_NAME_NOT_FOUND : B_BAD_INDEX);
		return nullptr;
	}
	(void)message->PopSpecifier();
	return submenu;
}

// True means that a reply was sent, even an error such as B_BAD_VALUE; on false MessageReceived
// replies with B_BAD_SCRIPT_SYNTAX.
bool BMenu::HandleItemScripting(BMessage* message, BMenuItem* item, const char* property)
{
	BMessage result;
	if (message->what == B_EXECUTE_PROPERTY && property[0] == '\0') {
		ReplyScripting(message, item->Invoke());
		return true;
	}
	if (strcmp(property, "Label") == 0 && message->what == B_GET_PROPERTY) {
		(void)result.AddString("result", item->Label());
		ReplyScripting(message, B_OK, &result);
		return true;
	}
	// From here on the property is either "Marked" or "Enabled", and this flag tells which.
	bool marked = strcmp(property, "Marked") == 0;
	if (!marked && strcmp(property, "Enabled") != 0)
		return false;
	if (message->what == B_GET_PROPERTY) {
		(void)result.AddBool("result", marked ? item->IsMarked() : item->IsEnabled());
		ReplyScripting(message, B_OK, &result);
		return true;
	}
	if (message->what != B_SET_PROPERTY)
		return false;
	bool value = false;
	if (message->FindBool("data", &value) != B_OK) {
		ReplyScripting(message, B_BAD_VALUE);
		return true;
	}
	if (marked)
		item->SetMarked(value);
	else
		item->SetEnabled(value);
	ReplyScripting(message, B_OK);
	return true;
}

bool BMenu::HandleScripting(BMessage* message, const char* property)
{
	if (strcmp(property, "Enabled") != 0)
		return BView::HandleScripting(message, property);
	BMessage result;
	// Reading gives the effective state while setting changes only this menu's own flag: after
	// setting true under a disabled supermenu, reading still gives false.
	if (message->what == B_GET_PROPERTY) {
		(void)result.AddBool("result", IsEnabled());
		ReplyScripting(message, B_OK, &result);
		return true;
	}
	bool value = false;
	if (message->what != B_SET_PROPERTY || message->FindBool("data", &value) != B_OK)
		return false;
	SetEnabled(value);
	ReplyScripting(message, B_OK);
	return true;
}
