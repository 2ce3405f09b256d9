#pragma once

// The operations that a display update carries: what a window tells its display about itself,
// its views, menus and list rows.
//
// Windows, views, menus and list rows are plain state objects. A change to one of them (a text,
// a frame, a mark, rows, the selection, the focus, a title...) is recorded, in order, in its
// window's pending DisplayUpdate. The window hands that update to the connection at the end of
// every dispatched message, at Show, at UpdateIfNeeded and before its thread blocks (snooze,
// wait_for_thread). The first update after the first Show describes the whole window (a
// snapshot); later ones only carry changes. The display applies updates in the order received,
// on its own (main) thread.
//
// Every window, view, menu and menu item has a display_id, unique in the process and stable for
// the object's life. List rows are addressed by their index in the list's full list (rows under
// collapsed rows included), and travel in batches.

#include <deque>
#include <variant>
#include <vector>

#include "platform/app/Messenger.h"
#include "platform/interface/Font.h"
#include "platform/interface/InterfaceDefs.h"
#include "platform/interface/TextRanges.h"
#include "platform/storage/EntryRef.h"
#include "platform/support/Rect.h"
#include "platform/support/String.h"

typedef uint32 display_id;

// What kind of widget a view stands for.
enum class ViewKind : uint8 {
	View,
	Box,
	ScrollView,
	Button,
	CheckBox,
	TextControl,
	TextView,
	MenuBar,
	ListView,
	OutlineListView,
	StringView,
};

// One run of styled text: from byte offset `offset` to the next run's offset (or the end).
struct TextRun {
	int32 offset = 0;
	BFont font;
	rgb_color color;
};

// Everything a display needs to create a view's widget. Fields that a kind does not use keep
// their defaults.
struct ViewState {
	display_id view = 0;
	display_id parent = 0; // 0: the window's top level
	ViewKind kind = ViewKind::View;
	BString name;
	BRect frame; // in the parent's coordinates
	uint32 resizingMode = 0;
	uint32 flags = 0;
	BFont font;
	bool enabled = true;
	BString label;       // controls, boxes
	int32 value = 0;     // controls
	BString text;        // text controls and text views
	int32 maxBytes = 0;  // text: 0 means no limit
	BString placeholder; // text controls: shown while the text is empty
	bool editable = true;
	bool stylable = false;
	std::vector<TextRun> runs; // stylable text views
	int32 selectionStart = 0;  // text selection, byte offsets
	int32 selectionEnd = 0;
	border_style border = B_PLAIN_BORDER; // boxes, scroll views
	bool horizontalScrollBar = false;     // scroll views
	bool verticalScrollBar = false;
	display_id scrollTarget = 0;
	list_view_type listType = B_SINGLE_SELECTION_LIST; // lists
	// What assistive technologies (screen readers) call the view and say about it; empty
	// leaves it to the toolkit (a control's label, for instance).
	BString accessibleName;
	BString accessibleDescription;
	// Shown while the pointer rests on the view; empty for none.
	BString toolTip;
};

// One row of a list.
struct DisplayRow {
	BString text;
	TextRanges highlights; // byte ranges of the text shown highlighted
	int32 level = 0;       // outline level, 0 at the top
	bool expanded = true;
	bool selected = false;
	uint8 look = 0; // B_ROW_* flags
};

// The state of a menu item; `submenu` is the id of the menu it opens, or 0.
struct MenuItemState {
	display_id item = 0;
	display_id menu = 0; // the menu it is in
	int32 index = 0;
	BString label;
	BString toolTip;      // what the item does, or empty
	char shortcut = 0;    // a capital letter, or 0
	uint32 modifiers = 0; // always includes B_COMMAND_KEY when there is a shortcut
	bool marked = false;
	bool enabled = true;
	bool separator = false;
	display_id submenu = 0;
};

// Settings of a file panel window.
struct FilePanelState {
	file_panel_mode mode = B_OPEN_PANEL;
	BString directory; // absolute path of the folder to start in, empty for the home folder
	uint32 nodeFlavors = B_FILE_NODE;
	bool allowMultipleSelection = true;
	bool modal = false;
	// A save panel: the name it offers, the types of file it offers to save as (a label and
	// the extension of each, without its dot) and the one chosen at first.
	BString saveText;
	std::vector<std::pair<BString, BString>> fileTypes;
	int32 fileType = 0;
};

// The operations of an update. `window` is always the window the update is for.
namespace display_op {

struct WindowCreate {
	display_id window;
	BMessenger target; // where the display posts the window's input
	BString title;
	BRect frame; // screen coordinates
	window_type type;
	uint32 flags;
	float minWidth, maxWidth, minHeight, maxHeight;
	bool isAlert = false;
	alert_type alertType = B_EMPTY_ALERT;
	bool isFilePanel = false;
	FilePanelState panel;
};
struct WindowShow {
	display_id window;
};
struct WindowHide {
	display_id window;
};
// The window has gone; forget it and every object in it.
struct WindowClose {
	display_id window;
};
struct WindowTitle {
	display_id window;
	BString title;
};
struct WindowFrame {
	display_id window;
	BRect frame;
};
struct WindowSizeLimits {
	display_id window;
	float minWidth, maxWidth, minHeight, maxHeight;
};
struct WindowActivate {
	display_id window;
};
// The window's default button (0: none).
struct DefaultButton {
	display_id window;
	display_id view;
};
// The window's key menu bar (0: none); its items' shortcuts apply while the window is active.
struct KeyMenuBar {
	display_id window;
	display_id view;
};
// The keys the window takes as shortcuts of its own (AddShortcut), besides its menus': the
// whole list, as (key, modifiers) pairs.
struct WindowShortcuts {
	display_id window;
	std::vector<std::pair<uint32, uint32>> keys;
};
// The keyboard focus (0: none).
struct Focus {
	display_id window;
	display_id view;
};

// A view was attached at position `index` among its parent's children.
struct ViewCreate {
	ViewState state;
	int32 index;
};
// The view and all its children have gone.
struct ViewRemove {
	display_id view;
};
struct ViewFrame {
	display_id view;
	BRect frame;
};
struct ViewLabel {
	display_id view;
	BString label;
};
struct ViewValue {
	display_id view;
	int32 value;
};
struct ViewEnabled {
	display_id view;
	bool enabled;
};
struct ViewBorder {
	display_id view;
	border_style border;
};
struct ViewFont {
	display_id view;
	BFont font;
};
struct ViewInvalidate {
	display_id view;
};
struct TextChange {
	display_id view;
	BString text;
};
struct TextSelection {
	display_id view;
	int32 start, end;
};
struct TextMaxBytes {
	display_id view;
	int32 maxBytes;
};
struct TextStyle {
	display_id view;
	bool stylable;
	std::vector<TextRun> runs;
};
struct TextEditable {
	display_id view;
	bool editable;
};
// The view's accessible name or description changed.
struct ViewAccessibility {
	display_id view;
	BString name;
	BString description;
};
// The view's tool tip changed.
struct ViewToolTip {
	display_id view;
	BString text;
};
// Text for assistive technologies to present now (a status line's final figures); the view
// also reports it as its accessible text until the next announcement.
struct ViewAnnounce {
	display_id view;
	BString text;
};

// A menu was added to a menu bar or menu (`owner`), at `index`. Its items follow as
// MenuItemCreate operations.
struct MenuCreate {
	display_id owner;
	display_id menu;
	int32 index;
	BString label;
	bool enabled;
	bool radioMode;
};
struct MenuItemCreate {
	MenuItemState state;
};
// Any property of an item changed; the state is complete.
struct MenuItemChange {
	MenuItemState state;
};
// An item left its menu; for an item that opens a submenu, `item` is the submenu's id.
struct MenuItemRemove {
	display_id item;
};
// A menu's label, enabled state or radio mode changed.
struct MenuChange {
	display_id menu;
	BString label;
	bool enabled;
	bool radioMode;
};

// Rows inserted before the row at full-list index `index` (or appended at the end).
struct RowsInsert {
	display_id view;
	int32 index;
	std::deque<DisplayRow> rows;
};
struct RowsRemove {
	display_id view;
	int32 index;
	int32 count;
};
struct RowChange {
	display_id view;
	int32 index;
	DisplayRow row;
};
// The whole selection, as ranges of full-list indices [first, first + count).
struct ListSelection {
	display_id view;
	std::vector<std::pair<int32, int32>> ranges;
};

// Rows on their way to a list travel as one block: rows inserted inside or at either end of
// `block` join it, and a change of one of its rows replaces that row in it, so that a burst of
// rows reaches the list in one step. Each moves what it takes and says whether it took it.
bool merge_rows(RowsInsert* block, RowsInsert* insert);
bool merge_row_change(RowsInsert* block, RowChange* change);

} // namespace display_op

typedef std::variant<
    display_op::WindowCreate, display_op::WindowShow, display_op::WindowHide,
    display_op::WindowClose, display_op::WindowTitle, display_op::WindowFrame,
    display_op::WindowSizeLimits, display_op::WindowActivate, display_op::DefaultButton,
    display_op::KeyMenuBar, display_op::WindowShortcuts, display_op::Focus, display_op::ViewCreate,
    display_op::ViewRemove, display_op::ViewFrame, display_op::ViewLabel, display_op::ViewValue,
    display_op::ViewEnabled, display_op::ViewBorder, display_op::ViewFont,
    display_op::ViewInvalidate, display_op::TextChange, display_op::TextSelection,
    display_op::TextMaxBytes, display_op::TextStyle, display_op::TextEditable,
    display_op::MenuCreate, display_op::MenuItemCreate, display_op::MenuItemChange,
    display_op::MenuItemRemove, display_op::MenuChange, display_op::RowsInsert,
    display_op::RowsRemove, display_op::RowChange, display_op::ListSelection,
    display_op::ViewAccessibility, display_op::ViewToolTip, display_op::ViewAnnounce>
    DisplayOp;

// The changes of one window since its last update, in the order they were made.
struct DisplayUpdate {
	display_id window = 0;
	std::vector<DisplayOp> ops;
};
