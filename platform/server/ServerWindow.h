#pragma once

// ServerWindow: the desktop window that presents one BWindow (alerts and file panels included).
// It owns a widget per view, a QMenu per menu and a QAction per menu item, applies the window's
// display operations in the order received, and turns the user's input into messages in the
// window's queue. Created, used and deleted by the display connection on the main thread only.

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
class QMenu;
class QMenuBar;

class ServerWindow : public QWidget {
public:
	// `beforeMenus` runs when a menu of the key menu bar is about to open, after the window has
	// been asked to run MenusBeginning; it applies the updates that arrived meanwhile.
	ServerWindow(const display_op::WindowCreate& create, std::function<void()> beforeMenus);
	~ServerWindow() override;

	display_id Id() const { return fId; }
	bool IsFilePanel() const { return fFilePanel != nullptr; }
	QWidget* PanelWidget() const;

	// Applies operations in order. Row inserts that follow each other are merged and reach the
	// list as one batch at the next other operation or at FlushRows.
	void Apply(DisplayOp& op);
	void FlushRows();
	// The end of a drain: pending rows reach their lists, and the lists finish their batch.
	void FinishDrain();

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
	bool IsApplying() const { return fApplying != 0; }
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
	struct PendingRows {
		display_id view = 0;
		int32 index = 0;
		std::deque<DisplayRow> rows;
	};

	void ApplyWindowCreate(const display_op::WindowCreate& create);
	void SetWindowFrame(BRect frame);
	void SetSizeLimits(float minWidth, float maxWidth, float minHeight, float maxHeight);
	void CreateView(const ViewState& state, int32 index);
	void RemoveView(display_id view);
	void ForgetView(display_id view);
	void SetViewFrame(display_id view, BRect frame);
	void PlaceWidget(ViewEntry& entry);
	void FollowResize(ViewEntry& entry, float dw, float dh);
	void SetLabel(display_id view, const BString& label);
	void SetValue(display_id view, int32 value);
	void SetBorder(display_id view, border_style border);
	void SetAccessibility(display_id view, const BString& name, const BString& description);
	void SetEnabled(display_id view, bool enabled);
	void SetViewFont(display_id view, const BFont& font);
	void SetText(display_id view, const BString& text);
	void SetTextSelection(display_id view, int32 start, int32 end);
	void SetTextStyle(display_id view, bool stylable, const std::vector<TextRun>& runs);
	void SetListSelection(display_id view, const std::vector<std::pair<int32, int32>>& ranges);
	void SetFocusView(display_id view);
	void SetDefaultButton(display_id view);
	void CreateMenu(const display_op::MenuCreate& create);
	void CreateMenuItem(const MenuItemState& state);
	void ChangeMenuItem(const MenuItemState& state);
	void RemoveMenuItem(display_id item);
	void ChangeMenu(const display_op::MenuChange& change);
	void UpdateActionText(ItemEntry& entry);
	// Chooses the access keys of the entries of a menu bar or menu again (Mnemonics).
	void RefreshMnemonics(QWidget* owner);
	bool IsTextWidget(QObject* receiver) const;
	bool FilterMenuShortcut(QKeyEvent* event);
	bool FilterWindowShortcut(QKeyEvent* event);
	bool OpenMenuBar();
	bool IsItemUsable(const ItemEntry& entry) const;
	void InsertRows(display_op::RowsInsert& insert);
	OutlineView* ListOf(display_id view) const;
	QMenu* OwnerMenu(display_id owner) const;
	QMenuBar* OwnerBar(display_id owner) const;
	void MenuAboutToShow();
	void MenuAboutToHide();
	void PostFilePanelDone(bool accepted);
	void ConnectInput(ViewEntry& entry);

	display_id fId;
	BMessenger fTarget;
	std::function<void()> fBeforeMenus;
	bool fIsAlert = false;
	bool fFixedSize = false;
	FilePanelDialog* fFilePanel = nullptr;
	BRect fFrame;
	// Set while applying the window's own changes, so that Qt's echo is not reported.
	int fApplying = 0;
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
	std::optional<PendingRows> fPendingRows;
};
