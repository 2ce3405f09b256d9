#pragma once

// The display server's entry for main: start_display_server opens the desktop (Qt's
// application object on the calling, main, thread) and plugs the server into the interface
// kit (the display connection), the application kit (the main loop, the desktop clipboard).
// Where no display can be opened it prints one line on standard error and fails, so main can
// exit with status 1 instead of letting the toolkit abort. Main thread only.

#include "platform/support/SupportDefs.h"

class QtDisplayConnection;

// B_OK, or B_NO_INIT after the one line on standard error. Calling it again is harmless.
[[nodiscard]] status_t start_display_server();
// Detaches the server and closes the desktop connection; windows still open disappear.
void stop_display_server();
// The running server's connection (tests and diagnostics); nullptr when none runs.
QtDisplayConnection* display_server_connection();
