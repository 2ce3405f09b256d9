#pragma once

// BScreen: the screen that shows a window. Its frame comes from the display connection (a
// synchronous query); with no display attached it is a 1280x800 screen at the origin.
// A short-lived value; any thread.

#include "platform/support/Rect.h"

class BWindow;

class BScreen {
public:
	// The screen showing the window, or the main screen for none.
	explicit BScreen(BWindow* window = nullptr);

	// The screen's frame: (0, 0)-(width - 1, height - 1) for the main screen.
	BRect Frame() const;

private:
	uint32 fWindowId;
};
