#pragma once

// Helpers for the display server's tests: pumping the Qt event loop of the main thread until a
// condition holds (with a deadline, so no test can hang), and waiting on a recording window. The
// tests run on Qt's offscreen platform, in the main thread.

#include <chrono>
#include <functional>

#include "platform/interface/Window.h"
#include "tests/support/RecordingWindow.h"
#include "tests/support/WaitUntil.h"

class ServerWindow;

// Runs Qt's events until condition() is true; false when the bound passed first.
bool pump_until(const std::function<bool()>& condition,
                std::chrono::milliseconds timeout = kWaitBound);
// Runs Qt's events for a moment (lets queued work happen; asserts nothing).
void pump_events(int milliseconds = 50);
// The presenter of a shown window, waiting for its first update to arrive.
ServerWindow* presenter_of(const BWindow* window);

// Pumps until a message with the code has reached the window.
bool pump_until_received(const RecordingWindow* window, uint32 what);
// Quits the window, then lets the display take the close.
void close_window(RecordingWindow* window);
