#pragma once

// Constants and small value types of the interface kit: resizing modes, view flags, window
// types, border styles, list and alert kinds, modifier keys, colours. Plain values; any thread.

#include "platform/storage/StorageDefs.h"
#include "platform/support/SupportDefs.h"

// A colour with alpha; alpha 255 is opaque.
struct rgb_color {
	uint8 red = 0;
	uint8 green = 0;
	uint8 blue = 0;
	uint8 alpha = 255;

	bool operator==(const rgb_color& other) const
	{
		return red == other.red && green == other.green && blue == other.blue &&
		       alpha == other.alpha;
	}
	bool operator!=(const rgb_color& other) const { return !(*this == other); }
};

// Resizing modes. Each of a view's four edges follows one edge of its parent (or the parent's
// centre) when the parent is resized. Four bits per edge: left, right, top, bottom.
enum : uint32 {
	B_EDGE_FOLLOWS_START = 1,  // the parent's left or top edge
	B_EDGE_FOLLOWS_END = 2,    // the parent's right or bottom edge
	B_EDGE_FOLLOWS_CENTER = 3, // the parent's centre
};

constexpr uint32 resizing_rule(uint32 left, uint32 right, uint32 top, uint32 bottom)
{
	return left | (right << 4) | (top << 8) | (bottom << 12);
}

enum : uint32 {
	B_FOLLOW_NONE = 0, // behaves as B_FOLLOW_LEFT | B_FOLLOW_TOP
	B_FOLLOW_LEFT = resizing_rule(B_EDGE_FOLLOWS_START, B_EDGE_FOLLOWS_START, 0, 0),
	B_FOLLOW_RIGHT = resizing_rule(B_EDGE_FOLLOWS_END, B_EDGE_FOLLOWS_END, 0, 0),
	B_FOLLOW_LEFT_RIGHT = resizing_rule(B_EDGE_FOLLOWS_START, B_EDGE_FOLLOWS_END, 0, 0),
	B_FOLLOW_H_CENTER = resizing_rule(B_EDGE_FOLLOWS_CENTER, B_EDGE_FOLLOWS_CENTER, 0, 0),
	B_FOLLOW_TOP = resizing_rule(0, 0, B_EDGE_FOLLOWS_START, B_EDGE_FOLLOWS_START),
	B_FOLLOW_BOTTOM = resizing_rule(0, 0, B_EDGE_FOLLOWS_END, B_EDGE_FOLLOWS_END),
	B_FOLLOW_TOP_BOTTOM = resizing_rule(0, 0, B_EDGE_FOLLOWS_START, B_EDGE_FOLLOWS_END),
	B_FOLLOW_V_CENTER = resizing_rule(0, 0, B_EDGE_FOLLOWS_CENTER, B_EDGE_FOLLOWS_CENTER),
	B_FOLLOW_ALL_SIDES = B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP_BOTTOM,
	B_FOLLOW_ALL = B_FOLLOW_ALL_SIDES,
};

// View flags.
enum : uint32 {
	B_WILL_DRAW = 1u << 0,
	B_PULSE_NEEDED = 1u << 1,
	B_NAVIGABLE_JUMP = 1u << 2,
	B_FRAME_EVENTS = 1u << 3,
	B_NAVIGABLE = 1u << 4,
	B_SUBPIXEL_PRECISE = 1u << 5,
	B_DRAW_ON_CHILDREN = 1u << 6,
	B_INPUT_METHOD_AWARE = 1u << 7,
	B_FULL_UPDATE_ON_RESIZE = 1u << 8,
};

// Window types.
enum window_type : uint32 {
	B_UNTYPED_WINDOW = 0,
	B_TITLED_WINDOW = 1,
	B_MODAL_WINDOW = 3,
	B_DOCUMENT_WINDOW = 11,
	B_BORDERED_WINDOW = 20,
	B_FLOATING_WINDOW = 21,
};

// Window flags (none of them changes behaviour here; the display may use them as hints).
enum : uint32 {
	B_NOT_MOVABLE = 1u << 0,
	B_NOT_CLOSABLE = 1u << 5,
	B_NOT_ZOOMABLE = 1u << 6,
	B_NOT_MINIMIZABLE = 1u << 14,
	B_NOT_RESIZABLE = 1u << 1,
	B_ASYNCHRONOUS_CONTROLS = 1u << 19,
};

constexpr uint32 B_CURRENT_WORKSPACE = 0;
constexpr uint32 B_ALL_WORKSPACES = 0xffffffff;

enum border_style : uint32 {
	B_PLAIN_BORDER = 0,
	B_FANCY_BORDER = 1,
	B_NO_BORDER = 2,
};

enum list_view_type : uint32 {
	B_SINGLE_SELECTION_LIST = 0,
	B_MULTIPLE_SELECTION_LIST = 1,
};

enum menu_layout : uint32 {
	B_ITEMS_IN_ROW = 0,
	B_ITEMS_IN_COLUMN = 1,
	B_ITEMS_IN_MATRIX = 2,
};

enum alert_type : uint32 {
	B_EMPTY_ALERT = 0,
	B_INFO_ALERT = 1,
	B_IDEA_ALERT = 2,
	B_WARNING_ALERT = 3,
	B_STOP_ALERT = 4,
};

enum button_width : uint32 {
	B_WIDTH_AS_USUAL = 0,
	B_WIDTH_FROM_WIDEST = 1,
	B_WIDTH_FROM_LABEL = 2,
};

enum file_panel_mode : uint32 {
	B_OPEN_PANEL = 0,
	B_SAVE_PANEL = 1,
};

// Which kinds of entries a file panel lets the user choose (any mix): the storage kit's node
// flavours B_FILE_NODE, B_SYMLINK_NODE, B_DIRECTORY_NODE and B_ANY_NODE.

// Modifier keys. The Command key is the Ctrl key of a PC keyboard.
enum : uint32 {
	B_SHIFT_KEY = 1u << 0,
	B_COMMAND_KEY = 1u << 1,
	B_CONTROL_KEY = 1u << 2,
	B_OPTION_KEY = 1u << 3,
	B_MENU_KEY = 1u << 4,
};

// Control values.
enum : int32 {
	B_CONTROL_OFF = 0,
	B_CONTROL_ON = 1,
};

// Keys that reach a window as input.
enum : uint32 {
	B_ENTER = 10,
	B_ESCAPE = 27,
};

// Widths of scroll bars, which a scroll view adds to its target's frame.
constexpr float B_V_SCROLL_BAR_WIDTH = 14.0f;
constexpr float B_H_SCROLL_BAR_HEIGHT = 14.0f;

// The size a window may not go below or above unless size limits say otherwise.
constexpr float B_DEFAULT_MIN_WINDOW_SIZE = 0.0f;
constexpr float B_DEFAULT_MAX_WINDOW_SIZE = 32768.0f;

// How a list row looks beyond its text and highlights (flags of BListItem::Look).
enum : uint8 {
	// Shown in the palette's dimmed text colour (a line shown only for its context).
	B_ROW_DIMMED = 1u << 0,
	// A thin line above the row (a gap between two groups of rows).
	B_ROW_GAP_ABOVE = 1u << 1,
	// The text starts with a number and a colon or dash, shown right-aligned in a column as
	// wide as the widest such number of the list.
	B_ROW_NUMBERED = 1u << 2,
};
