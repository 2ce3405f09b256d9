#pragma once

// MenuItemAccessible: what assistive technologies read of a menu item that says what it does
// (a what's-this text): its label as the name, and that text as its description and help, which
// the toolkit's own menu items leave empty. Items without such a text keep the toolkit's.
// Install once; main thread only, as every accessibility call.

#include <QAccessible>
#include <QAccessibleInterface>
#include <QPointer>

class QAction;
class QMenu;

class MenuItemAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
	MenuItemAccessible(QMenu* menu, QAction* action);

	// Adds the factory that makes one for such items (again: nothing).
	static void Install();

	bool isValid() const override;
	QObject* object() const override;
	QWindow* window() const override;
	QAccessibleInterface* parent() const override;
	QAccessibleInterface* child(int index) const override;
	int childCount() const override;
	int indexOfChild(const QAccessibleInterface* child) const override;
	QAccessibleInterface* childAt(int x, int y) const override;
	QAccessibleInterface* focusChild() const override;
	QString text(QAccessible::Text kind) const override;
	void setText(QAccessible::Text kind, const QString& text) override;
	QRect rect() const override;
	QAccessible::Role role() const override;
	QAccessible::State state() const override;
	void* interface_cast(QAccessible::InterfaceType type) override;

	QStringList actionNames() const override;
	void doAction(const QString& name) override;
	QStringList keyBindingsForAction(const QString& name) const override;

private:
	QPointer<QMenu> fMenu;
	QPointer<QAction> fAction;
};
