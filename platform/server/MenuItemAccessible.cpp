/*
 * Qt's accessibility layer offers objects to the factory installed here, which answers only for
 * actions that carry a what's-this text and are children of a QMenu; a null answer leaves the
 * object to other factories. The interface made for such an action keeps no copy of its state:
 * texts, geometry and flags are read from the action and its menu at each query. Both are held by
 * guarded pointers, so an interface that outlives either one reports itself invalid instead of
 * reaching a deleted object.
 */
#include "platform/server/MenuItemAccessible.h"

#include <QAction>
#include <QMenu>

namespace {

QAccessibleInterface* menu_item_factory(const QString& className, QObject* object)
{
	if (className != QLatin1String("QAction"))
		return nullptr;
	auto* action = qobject_cast<QAction*>(object);
	if (action == nullptr || action->whatsThis().isEmpty())
		return nullptr;
	auto* menu = qobject_cast<QMenu*>(action->parent());
	return menu != nullptr ? new MenuItemAccessible(menu, action) : nullptr;
}

// An item's text is its label, with its access key marked by "&" and its shortcut after a tab.
QString label_of(const QString& text)
{
	// Cut at the first tab, so that the shortcut isn't read as part of the name.
	QString label = text.section(QLatin1Char('\t'), 0, 0);
	QString plain;
	for (int i = 0; i < label.size(); i++) {
		// Skips the marker and takes the character after it as it is, so "&&" yields one
		// ampersand: "Cu&t && Paste" becomes "Cut & Paste". An ampersand at the very end marks
		// nothing and stays.
		if (label[i] == QLatin1Char('&') && i + 1 < label.size())
			i++;
		plain += label[i];
	}
	return plain;
}

} // namespace

MenuItemAccessible::MenuItemAccessible(QMenu* menu, QAction* action) : fMenu(menu), fAction(action)
{
}

void MenuItemAccessible::Install()
{
	static bool installed = false;
	if (installed)
		return;
	// A second registration would leave the same factory in Qt's list twice.
	installed = true;
	QAccessible::installFactory(menu_item_factory);
}

bool MenuItemAccessible::isValid() const
{
	return fMenu != nullptr && fAction != nullptr;
}

QObject* MenuItemAccessible::object() const
{
	return fAction;
}

QWindow* MenuItemAccessible::window() const
{
	return fMenu != nullptr ? fMenu->windowHandle() : nullptr;
}

QAccessibleInterface* MenuItemAccessible::parent() const
{
	return QAccessible::queryAccessibleInterface(fMenu);
}

QAccessibleInterface* MenuItemAccessible::child(int index) const
{
	if (index != 0 || fAction == nullptr || fAction->menu() == nullptr)
		return nullptr;
	return QAccessible::queryAccessibleInterface(fAction->menu());
}

int MenuItemAccessible::childCount() const
{
	// A submenu is the item's one child; child() and indexOfChild() must agree with this count.
	return fAction != nullptr && fAction->menu() != nullptr ? 1 : 0;
}

int MenuItemAccessible::indexOfChild(const QAccessibleInterface* child) const
{
	if (child != nullptr && fAction != nullptr && fAction->menu() != nullptr &&
	    child->object() == fAction->menu())
		return 0;
	return -1;
}

QAccessibleInterface* MenuItemAccessible::childAt(int, int) const
{
	return nullptr;
}

QAccessibleInterface* MenuItemAccessible::focusChild() const
{
	return nullptr;
}

QString MenuItemAccessible::text(QAccessible::Text kind) const
{
	if (fAction == nullptr)
		return QString();
	switch (kind) {
	case QAccessible::Name:
		return label_of(fAction->text());
	case QAccessible::Description:
	case QAccessible::Help:
		return fAction->whatsThis();
	case QAccessible::Accelerator:
		// Everything after the first tab; empty for an item without a shortcut.
		return fAction->text().section(QLatin1Char('\t'), 1);
	default:
		return QString();
	}
}

void MenuItemAccessible::setText(QAccessible::Text, const QString&)
{
}

QRect MenuItemAccessible::rect() const
{
	if (!isValid())
		return QRect();
	const QRect area = fMenu->actionGeometry(fAction);
	// The action's geometry is in the menu's coordinates, while accessibility wants screen
	// coordinates.
	return QRect(fMenu->mapToGlobal(area.topLeft()), area.size());
}

QAccessible::Role MenuItemAccessible::role() const
{
	return fAction != nullptr && fAction->isSeparator() ? QAccessible::Separator
	                                                    : QAccessible::MenuItem;
}

QAccessible::State MenuItemAccessible::state() const
{
	QAccessible::State state;
	if (!isValid()) {
		state.invalid = true;
		return state;
	}
	state.focusable = true;
	state.disabled = !fAction->isEnabled();
	state.checkable = fAction->isCheckable();
	state.checked = fAction->isChecked();
	// An item in a closed menu counts as invisible even if the action itself is shown.
	state.invisible = !fMenu->isVisible() || !fAction->isVisible();
	if (fMenu->activeAction() == fAction) {
		state.focused = true;
		state.hotTracked = true;
	}
	return state;
}

void* MenuItemAccessible::interface_cast(QAccessible::InterfaceType type)
{
	// The cast matters: the action interface is a second base class at its own address, and the
	// void pointer returned can't be adjusted by the caller.
	if (type == QAccessible::ActionInterface)
		return static_cast<QAccessibleActionInterface*>(this);
	return nullptr;
}

QStringList MenuItemAccessible::actionNames() const
{
	// A disabled item offers no action, in step with doAction(), which ignores requests for it.
	if (fAction == nullptr || !fAction->isEnabled())
		return QStringList();
	return QStringList{pressAction()};
}

void MenuItemAccessible::doAction(const QString& name)
{
	if (name != pressAction() || fAction == nullptr || !fAction->isEnabled())
		return;
	// As choosing it with the pointer: the menu closes and the item is triggered.
	if (fMenu != nullptr)
		fMenu->hide();
	fAction->trigger();
}

QStringList MenuItemAccessible::keyBindingsForAction(const QString&) const
{
	// Empty because the shortcut is already given as the Accelerator text.
	return QStringList();
}
