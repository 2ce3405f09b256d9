#pragma once

// The display connection: how windows and views reach the screen without knowing the toolkit.
//
// Windows, views, menus and list rows are plain state objects. A change to one of them is
// recorded, in order, in its window's pending DisplayUpdate (DisplayOperations.h), which the
// window hands to the connection; the display applies updates in the order received, on its own
// (main) thread.
//
// Input travels the other way as messages posted into the window's queue (the B_DISPLAY_*
// codes below, B_WINDOW_MOVED, B_WINDOW_RESIZED, B_QUIT_REQUESTED for the close box,
// B_SIMPLE_DATA with "refs" for a drop). The window thread updates its views when it takes
// such a message, then posts the control's own message; so input is ordered with every other
// message of the window.
//
// DO: implement DisplayConnection in the display server and attach it with
// set_display_connection at start-up (a window shown before that is described whole at its first
// update after the attach); return from Apply quickly (queue the update and apply it later on
// the main thread).
// DO NOT: lock a window, or wait for one without a short bound, inside Apply or the queries;
// call back into the views from Apply (post a message to the window instead).

#include <memory>

#include "platform/interface/DisplayOperations.h"

// Input from the display. "view", "item" and "window" fields are display ids stored as int32.
enum : uint32 {
	// A button or check box was clicked: "view". A check box flips its value, then posts.
	B_DISPLAY_CLICK = four_char_code("_dCK"),
	// The user edited a text: "view" (the text control or text view), "text" (the whole new
	// text), optionally "selection_start" and "selection_end" (byte offsets).
	B_DISPLAY_TEXT = four_char_code("_dTX"),
	// The selection of a list changed: "view", "index" (int32, any number; full-list indices).
	B_DISPLAY_LIST_SELECTION = four_char_code("_dLS"),
	// A row was double-clicked or Enter was pressed in a list: "view", "index".
	B_DISPLAY_LIST_INVOKE = four_char_code("_dLI"),
	// A row was expanded or collapsed: "view", "index", "expanded" (bool).
	B_DISPLAY_LIST_EXPAND = four_char_code("_dLE"),
	// A menu item was chosen: "item".
	B_DISPLAY_MENU_ITEM = four_char_code("_dMI"),
	// A key with modifiers that may be a shortcut: "key" (int32, the character, or B_ESCAPE),
	// "modifiers" (int32, B_COMMAND_KEY etc.). The window looks for it among its own shortcuts
	// (AddShortcut), then in its key menu bar.
	B_DISPLAY_SHORTCUT = four_char_code("_dSC"),
	// Enter was pressed outside a list: presses the default button if it is enabled.
	B_DISPLAY_ENTER = four_char_code("_dEN"),
	// The keyboard focus moved to a view: "view" (0 for none).
	B_DISPLAY_FOCUS = four_char_code("_dFC"),
	// The window was activated or deactivated: "active" (bool).
	B_DISPLAY_ACTIVATED = four_char_code("_dAC"),
	// A menu of the window's menu bar is about to open. The window runs MenusBeginning,
	// flushes its update and then replies (when a reply is awaited), so the sender can wait a
	// short bound for the menu's contents.
	B_DISPLAY_MENUS_BEGINNING = four_char_code("_dMB"),
	// The menu bar has closed again: the window runs MenusEnded.
	B_DISPLAY_MENUS_ENDED = four_char_code("_dME"),
	// A file panel closed: "refs" (entry_ref, any number; none for a cancel), "directory"
	// (entry_ref, the folder it showed last). A save panel's choice is "refs" (one entry_ref: the
	// folder to save in), "name" (string, the file's name in that folder) and "file_type" (int32,
	// the index of the file type chosen).
	B_DISPLAY_PANEL_DONE = four_char_code("_dPD"),
};
// B_WINDOW_MOVED carries "where" (BPoint, the new left-top in screen coordinates) and
// B_WINDOW_RESIZED "width" and "height" (float), as the user moved or resized the window.

// What a preferred-size query describes: the view's state, plus for a menu bar the labels of
// its menus.
struct SizeQuery {
	ViewState state;
	std::vector<BString> itemLabels;
	// For a scroll view, the preferred size of its target.
	float targetWidth = 0;
	float targetHeight = 0;
};

class DisplayConnection {
public:
	virtual ~DisplayConnection() = default;

	// Takes an update from a window thread (the window is locked). Must not block for long:
	// queue it for the main thread, which applies updates in the order received.
	virtual void Apply(std::unique_ptr<DisplayUpdate> update) = 0;

	// Synchronous queries of what only the toolkit knows; any thread. On the main thread they
	// run directly, elsewhere they are marshalled to it. A failure status makes the caller use
	// its fallback. Width and height follow the frame convention (pixels - 1).
	virtual status_t GetPreferredSize(const SizeQuery& query, float* width, float* height) = 0;
	// The frame of the screen that shows the window (0: the main screen).
	virtual status_t GetScreenFrame(display_id window, BRect* frame) = 0;
};

// The connection windows hand their updates to; none while no display is attached, and then
// windows work as state objects only. Any thread.
void set_display_connection(std::shared_ptr<DisplayConnection> connection);
std::shared_ptr<DisplayConnection> display_connection();
// Whether a connection is attached, without taking a lock (windows record nothing without one).
bool display_connection_attached();

// A new id for a window, view, menu or item.
display_id next_display_id();
