#pragma once

// DisplayProbe: decides, before any Qt GUI object exists, which Qt platform the program will use
// and whether it can open a display there. Qt aborts the process when it cannot, so the probe
// runs first and lets the caller end with one clear line instead. Main thread, before
// QApplication.

#include <string>

#include "platform/support/SupportDefs.h"

class DisplayProbe {
public:
	// Prefers X11 where both X11 and Wayland are available (window placement works there):
	// sets QT_QPA_PLATFORM to "xcb" when it is unset and DISPLAY is set. Then checks that one of
	// the platforms named can be started. B_OK, or an error with a one-line reason in *reason.
	[[nodiscard]] static status_t Prepare(std::string* reason);

	// Closes the X connection that a successful check keeps open. An X server whose last
	// client leaves resets itself, and a client that connects during the reset fails (Qt then
	// aborts): so the probe's connection stays until the toolkit has made its own. Harmless
	// when none is held.
	static void Release();

	// The check alone, for a given platform list ("xcb", "wayland;xcb", "offscreen"...), with
	// the display names taken from the environment.
	[[nodiscard]] static status_t CheckPlatforms(const std::string& platforms, std::string* reason);
};
