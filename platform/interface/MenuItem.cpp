/*
 * Keeps the state of one menu entry, reports its changes to the display and invokes its message.
 * An entry with a submenu leaves its enabled state and display id to that submenu, which points
 * back at the entry through fSuperitem. Setters ignore a value that changes nothing; otherwise
 * they store it and call RecordChange, which stays silent until the menu has been announced.
 */
#include "platform/interface/MenuItem.h"

#include <cctype>

#include "platform/interface/Menu.h"
#include "platform/interface/Window.h"

namespace {

char capital(char shortcut)
{
	// The cast keeps a negative char out of toupper, for which such a value is undefined.
	return char(toupper(uint8(shortcut)));
}

} // namespace

// A shortcut of 's' is stored as 'S' with B_COMMAND_KEY added to the modifiers; without a shortcut
// the modifiers stay as given.
BMenuItem::BMenuItem(const char* label, BMessage* message, char shortcut, uint32 modifiers)
    : BInvoker(message, nullptr, nullptr), fId(next_display_id()), fLabel(label),
      fShortcut(capital(shortcut)),
      fModifiers(shortcut != 0 ? (modifiers | B_COMMAND_KEY) : modifiers)
{
}

BMenuItem::BMenuItem(BMenu* submenu, BMessage* message)
    : BInvoker(message, nullptr, nullptr), fId(next_display_id()), fSubmenu(submenu)
{
	if (fSubmenu != nullptr) {
		fLabel = fSubmenu->Name();
		fSubmenu->fSuperitem = this;
	}
}

BMenuItem::~BMenuItem()
{
	if (fSubmenu != nullptr) {
		// Cleared before the delete, so that the submenu's destructor cannot reach this
		// half-destroyed item.
		fSubmenu->fSuperitem = nullptr;
		delete fSubmenu;
	}
}

void BMenuItem::SetToolTip(const char* text)
{
	if (fMenu != nullptr)
		fMenu->AssertMenuLocked();
	BString newText(text);
	if (newText == fToolTip)
		return;
	fToolTip = newText;
	RecordChange();
}

void BMenuItem::SetMarked(bool marked)
{
	if (fMenu != nullptr)
		fMenu->AssertMenuLocked();
	// The menu is told before this item's own flag changes, and even when the item is already
	// marked.
	if (marked && fMenu != nullptr)
		fMenu->ItemMarked(this);
	if (fMarked == marked)
		return;
	fMarked = marked;
	RecordChange();
}

void BMenuItem::SetEnabled(bool enabled)
{
	if (fSubmenu != nullptr) {
		fSubmenu->SetEnabled(enabled);
		return;
	}
	if (fMenu != nullptr)
		fMenu->AssertMenuLocked();
	if (fEnabled == enabled)
		return;
	fEnabled = enabled;
	RecordChange();
}

bool BMenuItem::IsEnabled() const
{
	if (fSubmenu != nullptr)
		return fSubmenu->IsEnabled();
	if (!fEnabled)
		return false;
	return fMenu == nullptr || fMenu->IsEnabled();
}

char BMenuItem::Shortcut(uint32* modifiers) const
{
	if (modifiers != nullptr)
		*modifiers = fModifiers;
	return fShortcut;
}

BWindow* BMenuItem::Window() const
{
	return fMenu != nullptr ? fMenu->OwnerWindow() : nullptr;
}

status_t BMenuItem::Invoke(BMessage* message)
{
	// Checked before marking, so a refused item leaves the radio mark where it was.
	if (!IsEnabled())
		return B_NOT_ALLOWED;
	if (fMenu != nullptr && fMenu->IsRadioMode())
		SetMarked(true);
	return BInvoker::Invoke(message);
}

void BMenuItem::DescribeState(MenuItemState* state) const
{
	state->item = fSubmenu != nullptr ? fSubmenu->DisplayId() : fId;
	state->menu = fMenu != nullptr ? fMenu->DisplayId() : 0;
	// Where it stands is filled in by whoever knows it: a menu adding items in turn would
	// otherwise look each one up among all the others.
	state->index = -1;
	state->label = fLabel;
	state->toolTip = fToolTip;
	state->shortcut = fShortcut;
	state->modifiers = fModifiers;
	state->marked = fMarked;
	// The submenu's own flag rather than IsEnabled(), so a disabled menu further up does not show
	// in this state.
	state->enabled = fSubmenu != nullptr ? fSubmenu->fEnabled : fEnabled;
	state->separator = IsSeparator();
	state->submenu = fSubmenu != nullptr ? fSubmenu->DisplayId() : 0;
}

BLooper* BMenuItem::DefaultTarget() const
{
	return Window();
}

void BMenuItem::RecordChange() const
{
	if (fMenu == nullptr || !fMenu->IsMenuAnnounced())
		return;
	if (fSubmenu != nullptr) {
		fMenu->RecordMenuOp(display_op::MenuChange{fSubmenu->DisplayId(), fLabel,
		                                           fSubmenu->fEnabled, fSubmenu->fRadioMode});
		return;
	}
	display_op::MenuItemChange change;
	DescribeState(&change.state);
	// DescribeState leaves the index at -1; a single changed item has to look up its position.
	change.state.index = fMenu->IndexOf(this);
	fMenu->RecordMenuOp(std::move(change));
}
