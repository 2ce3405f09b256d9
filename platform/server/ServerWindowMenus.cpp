// Menus: a QMenu per menu and a QAction per item, with the kit's label, its shortcut column and
// access keys chosen again whenever a label changes; MenusBeginning before a menu of the key
// menu bar opens and MenusEnded once none is open.

#include "platform/server/ServerWindow.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

#include "platform/app/AppDefs.h"
#include "platform/app/Message.h"
#include "platform/server/KitConversions.h"
#include "platform/server/MenuItemAccessible.h"
#include "platform/server/Mnemonics.h"

namespace {

// What a menu entry's action shows besides its access key: the kit's label as it is, and the
// shortcut column ("\tCtrl+N", or empty).
constexpr const char* kLabelProperty = "kitLabel";
constexpr const char* kKeysProperty = "kitKeys";

// Shown in the menu's shortcut column; the keys themselves are taken by FilterKey so that they
// work whatever has the focus.
QString shortcut_column(const MenuItemState& state)
{
	if (state.shortcut == 0)
		return QString();
	QString keys = QStringLiteral("\tCtrl+");
	if (state.modifiers & B_SHIFT_KEY)
		keys += QStringLiteral("Shift+");
	if (state.modifiers & B_OPTION_KEY)
		keys += QStringLiteral("Alt+");
	keys += QChar::fromLatin1(state.shortcut);
	return keys;
}

// The action at index among the owner's, or nullptr to append.
QAction* action_at(QWidget* owner, int32 index)
{
	const QList<QAction*> actions = owner->actions();
	return index >= 0 && index < actions.size() ? actions[index] : nullptr;
}

} // namespace

QMenu* ServerWindow::OwnerMenu(display_id owner) const
{
	auto it = fMenus.find(owner);
	return it != fMenus.end() ? it->second.menu.data() : nullptr;
}

QMenuBar* ServerWindow::OwnerBar(display_id owner) const
{
	return qobject_cast<QMenuBar*>(WidgetOf(owner));
}

QMenu* ServerWindow::MenuOf(display_id menu) const
{
	return OwnerMenu(menu);
}

QAction* ServerWindow::ActionOf(display_id item) const
{
	auto it = fItems.find(item);
	return it != fItems.end() ? it->second.action.data() : nullptr;
}

QMenuBar* ServerWindow::KeyMenuBar() const
{
	return OwnerBar(fKeyMenuBar);
}

void ServerWindow::Apply(const display_op::MenuCreate& create)
{
	QWidget* owner = OwnerBar(create.owner);
	if (owner == nullptr)
		owner = OwnerMenu(create.owner);
	if (owner == nullptr)
		return;
	MenuItemAccessible::Install();
	auto* menu = new QMenu(plain_label(create.label), owner);
	// Items that say what they do on this desktop show it when the pointer rests on them.
	menu->setToolTipsVisible(true);
	menu->menuAction()->setProperty(kLabelProperty, from_utf8(create.label));
	owner->insertAction(action_at(owner, create.index), menu->menuAction());
	menu->menuAction()->setEnabled(create.enabled);
	RefreshMnemonicsLater(owner);
	fMenus[create.menu] = MenuEntry{create.owner, menu, create.enabled, create.radioMode};
	if (OwnerBar(create.owner) != nullptr) {
		connect(menu, &QMenu::aboutToShow, this, [this] { MenuAboutToShow(); });
		connect(menu, &QMenu::aboutToHide, this, [this] { MenuAboutToHide(); });
	}
}

void ServerWindow::Apply(const display_op::MenuChange& change)
{
	auto it = fMenus.find(change.menu);
	if (it == fMenus.end() || it->second.menu == nullptr)
		return;
	it->second.enabled = change.enabled;
	it->second.radioMode = change.radioMode;
	QAction* action = it->second.menu->menuAction();
	action->setEnabled(change.enabled);
	const QString label = from_utf8(change.label);
	if (action->property(kLabelProperty).toString() != label) {
		action->setProperty(kLabelProperty, label);
		RefreshMnemonicsLater(it->second.menu->parentWidget());
	}
}

void ServerWindow::Apply(const display_op::MenuItemCreate& create)
{
	CreateMenuItem(create.state);
}

void ServerWindow::Apply(const display_op::MenuItemChange& change)
{
	auto it = fItems.find(change.state.item);
	if (it == fItems.end()) {
		CreateMenuItem(change.state);
		return;
	}
	it->second.state = change.state;
	UpdateActionText(it->second);
}

void ServerWindow::Apply(const display_op::MenuItemRemove& remove)
{
	RemoveMenuItem(remove.item);
}

void ServerWindow::CreateMenuItem(const MenuItemState& state)
{
	QWidget* owner = OwnerMenu(state.menu);
	if (owner == nullptr)
		owner = OwnerBar(state.menu);
	if (owner == nullptr)
		return;
	if (fItems.count(state.item) != 0)
		RemoveMenuItem(state.item);
	auto* action = new QAction(owner);
	owner->insertAction(action_at(owner, state.index), action);
	ItemEntry& entry = fItems[state.item];
	entry.state = state;
	entry.action = action;
	UpdateActionText(entry);
	const display_id id = state.item;
	connect(action, &QAction::triggered, this, [this, id] {
		auto it = fItems.find(id);
		if (it == fItems.end())
			return;
		// The window marks its items itself; show the mark it holds until it says otherwise.
		UpdateActionText(it->second);
		if (fApplying != 0)
			return;
		BMessage chosen(B_DISPLAY_MENU_ITEM);
		chosen.AddInt32("item", int32(id));
		Post(&chosen);
	});
}

void ServerWindow::RemoveMenuItem(display_id item)
{
	QPointer<QWidget> owner;
	auto it = fItems.find(item);
	if (it != fItems.end()) {
		if (it->second.action != nullptr)
			owner = qobject_cast<QWidget*>(it->second.action->parent());
		delete it->second.action.data();
		fItems.erase(it);
	} else if (auto menu = fMenus.find(item); menu != fMenus.end()) {
		if (menu->second.menu != nullptr)
			owner = menu->second.menu->parentWidget();
		delete menu->second.menu.data();
		fMenus.erase(menu);
	}
	RefreshMnemonicsLater(owner);
}

void ServerWindow::UpdateActionText(ItemEntry& entry)
{
	QAction* action = entry.action;
	if (action == nullptr)
		return;
	const MenuItemState& state = entry.state;
	action->setSeparator(state.separator);
	const QString keys = shortcut_column(state);
	const QString label = from_utf8(state.label);
	const bool relabelled = action->property(kLabelProperty).toString() != label ||
	                        action->property(kKeysProperty).toString() != keys;
	action->setProperty(kLabelProperty, label);
	action->setProperty(kKeysProperty, keys);
	if (action->text().isEmpty())
		action->setText(plain_label(state.label) + keys);
	action->setEnabled(state.enabled);
	const QString toolTip = from_utf8(state.toolTip);
	if (action->whatsThis() != toolTip) {
		// Shown when the pointer rests on the item; the what's-this text is what assistive
		// technologies read as the item's help.
		action->setToolTip(toolTip.isEmpty() ? action->text() : toolTip);
		action->setWhatsThis(toolTip);
		action->setStatusTip(toolTip);
	}
	action->setCheckable(state.marked);
	action->setChecked(state.marked);
	if (relabelled)
		RefreshMnemonicsLater(qobject_cast<QWidget*>(action->parent()));
}

void ServerWindow::RefreshMnemonicsLater(QWidget* owner)
{
	if (owner == nullptr)
		return;
	for (const QPointer<QWidget>& due : fMnemonicsDue) {
		if (due == owner)
			return;
	}
	fMnemonicsDue.emplace_back(owner);
}

void ServerWindow::RefreshDueMnemonics()
{
	std::vector<QPointer<QWidget>> due;
	due.swap(fMnemonicsDue);
	for (const QPointer<QWidget>& owner : due)
		RefreshMnemonics(owner.data());
}

void ServerWindow::RefreshMnemonics(QWidget* owner)
{
	if (owner == nullptr)
		return;
	std::vector<QAction*> entries;
	std::vector<QString> labels;
	for (QAction* action : owner->actions()) {
		const QVariant label = action->property(kLabelProperty);
		if (action->isSeparator() || !label.isValid())
			continue;
		entries.push_back(action);
		labels.push_back(label.toString());
	}
	const std::vector<int> chosen = Mnemonics::Choose(labels);
	for (size_t i = 0; i < entries.size(); i++) {
		const QString text =
		    Mnemonics::Mark(labels[i], chosen[i]) + entries[i]->property(kKeysProperty).toString();
		if (entries[i]->text() != text)
			entries[i]->setText(text);
	}
}

// #pragma mark - using the menus

bool ServerWindow::IsItemUsable(const ItemEntry& entry) const
{
	if (!entry.state.enabled || entry.state.separator)
		return false;
	// Every menu on the way up to the bar must be enabled, and the bar itself.
	display_id menu = entry.state.menu;
	for (int depth = 0; depth < 32; depth++) {
		auto it = fMenus.find(menu);
		if (it == fMenus.end()) {
			QWidget* bar = WidgetOf(menu);
			return bar != nullptr && bar->isEnabled() && menu == fKeyMenuBar;
		}
		if (!it->second.enabled)
			return false;
		menu = it->second.owner;
	}
	return false;
}

bool ServerWindow::OpenMenuBar()
{
	// F10 opens the first menu that can open; the arrow keys go on from there.
	QMenuBar* bar = KeyMenuBar();
	if (bar == nullptr || !bar->isEnabled() || !bar->isVisible())
		return false;
	for (QAction* action : bar->actions()) {
		if (action->isVisible() && action->isEnabled() && !action->isSeparator() &&
		    action->menu() != nullptr) {
			bar->setActiveAction(action);
			return true;
		}
	}
	return false;
}

void ServerWindow::MenuAboutToShow()
{
	if (fMenusOpen)
		return;
	fMenusOpen = true;
	// The window fills its menus in MenusBeginning (the History menu): ask it, and wait a
	// short while for its update so that the menu opens with its items.
	BMessage beginning(B_DISPLAY_MENUS_BEGINNING);
	BMessage reply;
	constexpr bigtime_t kMenuWait = 300000;
	// No answer in time (a busy window) opens the menu as it stands.
	(void)fTarget.SendMessage(&beginning, &reply, kMenuWait, kMenuWait);
	if (fBeforeMenus)
		fBeforeMenus();
}

void ServerWindow::MenuAboutToHide()
{
	// Moving from one menu of the bar to the next hides one and shows the other; the bar is
	// closed only when, a moment later, none is open.
	QTimer::singleShot(0, this, [this] {
		if (!fMenusOpen)
			return;
		for (const auto& [id, entry] : fMenus) {
			if (entry.owner == fKeyMenuBar && entry.menu != nullptr && entry.menu->isVisible())
				return;
		}
		fMenusOpen = false;
		BMessage ended(B_DISPLAY_MENUS_ENDED);
		Post(&ended);
	});
}
