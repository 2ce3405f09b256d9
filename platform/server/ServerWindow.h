#pragma once

// ServerWindow: the desktop window that presents one BWindow (alerts and file panels included).
// It owns a widget per view, a QMenu per menu and a QAction per menu item, applies the window's
// display operations in the order received, and turns the user's input into messages in the
// window's queue. Created, used and deleted by the display connection on the main thread only.
//
// Its member functions are split over one source file per concern, because every concern works
// on the same tables (views, menus, items), the same guard against reporting the window's own
// changes back (fApplying) and the same target; helper classes would have to reach into each
// other's tables. Each display operation has one Apply overload, in the file of its concern:
//   ServerWindow.cpp        the window itself: creation, frame, size limits, title, showing
//   ServerWindowViews.cpp   making views and their widgets, their frames, labels and texts
//   ServerWindowRows.cpp    the list's rows: merged inserts, changes, removals, selection
//   ServerWindowInput.cpp   input back to the window: clicks, typing, keys, drops, focus,
//                           moves and resizes, the close box, a file panel's answer
//   ServerWindowMenus.cpp   menus and their items, shortcut columns and access keys
// What stands on its own has a class of its own (ByteLimitValidator) or is a free conversion
// (KitConversions.h).

#include <QPointer>
#include <QWidget>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/app/Messenger.h"
#include "platform/interface/DisplayConnection.h"

class FilePanelDialog;
class OutlineView;
class QAction;
class QKeyEvent;
class QLineEdit;
class QMenu;
class QMenuBar;

class ServerWindow : public QWidget {
public:
	// `beforeMenus` runs when a menu of the key menu bar is about to open, after the window has
	// been asked to run MenusBeginning; it applies the updates that arrived meanwhile.
	ServerWindow(const display_op::WindowCreate& create, std::function<void()> beforeMenus);
	~ServerWindow() override;

	display_id Id() const { return fId; }
	QWidget* PanelWidget() const;

	// Applies operations in order, each through the Apply overload of its kind. Row inserts
	// that follow each other are merged and reach the list as one batch at the next other
	// operation or at FlushRows.
	void Apply(DisplayOp& op);
	void FlushRows();
	// The end of a drain: pending rows reach their lists, and the lists finish their batch.
	// With showAll, the rows a long list holds back are shown at once too.
	void FinishDrain(bool showAll = false);

	// Key and drag handling for every widget of the window (the display's event filter calls
	// these before the widget sees the event). True when the event was taken.
	bool FilterKey(QObject* receiver, QKeyEvent* event);
	bool FilterDrag(QEvent* event);

	// The widget of a view, for tests and the display's queries; nullptr for none.
	QWidget* WidgetOf(display_id view) const;
	QAction* ActionOf(display_id item) const;
	QMenu* MenuOf(display_id menu) const;
	QMenuBar* KeyMenuBar() const;
	display_id ViewOfWidget(const QWidget* widget) const;

	// The window's input, posted into its queue.
	void Post(BMessage* message);
	// The keyboard focus moved to a widget of this window (from the display's watcher).
	void FocusChanged(QWidget* now);
	// The rows of all lists of the window.
	int64 CountListRows() const;

protected:
	void closeEvent(QCloseEvent* event) override;
	void moveEvent(QMoveEvent* event) override;
	void resizeEvent(QResizeEvent* event) override;
	void changeEvent(QEvent* event) override;

private:
	typedef std::vector<std::pair<int32, int32>> Selection;
	struct ViewEntry {
		display_id id = 0;
		display_id parent = 0;
		ViewKind kind = ViewKind::View;
		QPointer<QWidget> widget;
		BRect frame;
		uint32 resizingMode = 0;
		display_id scrollTarget = 0;
		int32 maxBytes = 0;
		border_style border = B_PLAIN_BORDER;
		// Texts the user typed and we posted; the window echoes them back.
		std::deque<QString> postedTexts;
		// Selections the user made and we posted, as ranges.
		std::deque<Selection> postedSelections;
		std::vector<display_id> children;
	};
	struct ItemEntry {
		MenuItemState state;
		QPointer<QAction> action;
	};
	struct MenuEntry {
		display_id owner = 0;
		QPointer<QMenu> menu;
		bool enabled = true;
		bool radioMode = false;
	};

	// The window itself (ServerWindow.cpp).
	void CreateFilePanel(const display_op::WindowCreate& create);
	void AddAlertIcon(alert_type type);
	void SetWindowFrame(BRect frame);
	void SetSizeLimits(float minWidth, float maxWidth, float minHeight, float maxHeight);
	void Apply(const display_op::WindowCreate& create);
	void Apply(const display_op::WindowShow& show);
	void Apply(const display_op::WindowHide& hide);
	void Apply(const display_op::WindowClose& close);
	void Apply(const display_op::WindowTitle& title);
	void Apply(const display_op::WindowFrame& frame);
	void Apply(const display_op::WindowSizeLimits& limits);
	void Apply(const display_op::WindowActivate& activate);
	void Apply(const display_op::DefaultButton& button);
	void Apply(const display_op::KeyMenuBar& bar);
	void Apply(const display_op::WindowShortcuts& shortcuts);

	// Views (ServerWindowViews.cpp).
	static QWidget* MakeWidget(const ViewState& state, QWidget* parent);
	// The line edit of a text control's widget (itself, or the one in its labelled box).
	static QLineEdit* LineEditOf(QWidget* widget);
	static ViewEntry EntryOf(const ViewState& state, QWidget* widget);
	void AddSibling(display_id parent, display_id view, int32 index);
	void ApplyInitialState(const ViewState& state);
	void RemoveView(display_id view);
	void ForgetView(display_id view);
	void PlaceWidget(ViewEntry& entry);
	void PlaceLabelledField(ViewEntry& entry, QRect rect);
	void FollowResize(ViewEntry& entry, float dw, float dh);
	void SetAccessibility(display_id view, const BString& name, const BString& description);
	void SetTextSelection(display_id view, int32 start, int32 end);
	void SetTextStyle(display_id view, bool stylable, const std::vector<TextRun>& runs);
	void Apply(const display_op::ViewCreate& create);
	void Apply(const display_op::ViewRemove& remove);
	void Apply(const display_op::ViewFrame& frame);
	void Apply(const display_op::ViewLabel& label);
	void Apply(const display_op::ViewValue& value);
	void Apply(const display_op::ViewEnabled& enabled);
	void Apply(const display_op::ViewBorder& border);
	void Apply(const display_op::ViewFont& font);
	void Apply(const display_op::ViewInvalidate& invalidate);
	void Apply(const display_op::ViewAccessibility& accessibility);
	void Apply(const display_op::ViewToolTip& toolTip);
	void Apply(const display_op::ViewAnnounce& announce);
	void Apply(const display_op::TextChange& change);
	void Apply(const display_op::TextSelection& selection);
	void Apply(const display_op::TextMaxBytes& limit);
	void Apply(const display_op::TextStyle& style);
	void Apply(const display_op::TextEditable& editable);

	// The list's rows (ServerWindowRows.cpp).
	OutlineView* ListOf(display_id view) const;
	// A change of a row that is still pending lands in the pending block; false for others.
	bool ChangePendingRow(display_op::RowChange& change);
	void Apply(display_op::RowsInsert& insert);
	void Apply(const display_op::RowsRemove& remove);
	void Apply(const display_op::RowChange& change);
	void Apply(const display_op::ListSelection& selection);

	// Input back to the window (ServerWindowInput.cpp).
	void ConnectInput(ViewEntry& entry);
	void ConnectClicks(display_id view, QWidget* button);
	void ConnectLineEdit(display_id view, QWidget* widget);
	void ConnectTextEdit(display_id view, QWidget* widget);
	void ConnectList(display_id view, QWidget* widget);
	void RememberPostedText(display_id view, const QString& text);
	bool IsTextWidget(QObject* receiver) const;
	bool FilterEnter(QObject* receiver);
	bool FilterMenuShortcut(QKeyEvent* event);
	bool FilterWindowShortcut(QKeyEvent* event);
	void PostFilePanelDone(bool accepted);
	void Apply(const display_op::Focus& focus);

	// Menus (ServerWindowMenus.cpp).
	QMenu* OwnerMenu(display_id owner) const;
	QMenuBar* OwnerBar(display_id owner) const;
	void CreateMenuItem(const MenuItemState& state);
	void RemoveMenuItem(display_id item);
	void UpdateActionText(ItemEntry& entry);
	// Chooses the access keys of the entries of a menu bar or menu again (Mnemonics).
	// Access keys are chosen among all of a menu's entries, so a menu that gets 10,000 entries
	// in one update has them chosen once, when the update has been applied (FinishDrain).
	void RefreshMnemonicsLater(QWidget* owner);
	void RefreshDueMnemonics();
	void RefreshMnemonics(QWidget* owner);
	bool OpenMenuBar();
	bool IsItemUsable(const ItemEntry& entry) const;
	void MenuAboutToShow();
	void MenuAboutToHide();
	void Apply(const display_op::MenuCreate& create);
	void Apply(const display_op::MenuItemCreate& create);
	void Apply(const display_op::MenuItemChange& change);
	void Apply(const display_op::MenuItemRemove& remove);
	void Apply(const display_op::MenuChange& change);

	display_id fId;
	BMessenger fTarget;
	std::function<void()> fBeforeMenus;
	bool fIsAlert = false;
	bool fFixedSize = false;
	std::unique_ptr<FilePanelDialog> fFilePanel;
	BRect fFrame;
	// Set while applying the window's own changes, so that Qt's echo is not reported.
	int fApplying = 0;
	std::vector<QPointer<QWidget>> fMnemonicsDue;
	bool fMenusOpen = false;
	std::unordered_map<display_id, ViewEntry> fViews;
	std::vector<display_id> fTopViews;
	std::unordered_map<display_id, ItemEntry> fItems;
	std::unordered_map<display_id, MenuEntry> fMenus;
	display_id fKeyMenuBar = 0;
	// The window's own shortcut keys (AddShortcut), as the kit's (key, modifiers).
	std::vector<std::pair<uint32, uint32>> fShortcuts;
	display_id fDefaultButton = 0;
	display_id fFocus = 0;
	std::optional<display_op::RowsInsert> fPendingRows;
};
