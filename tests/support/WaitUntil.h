#pragma once

// Waiting in tests: a condition is polled until it holds or a generous bound passes, so that a
// loaded machine is slow but never fails a test that would pass.

#include <chrono>
#include <functional>

constexpr std::chrono::milliseconds kWaitBound = std::chrono::seconds(60);

// Whether condition held before timeout passed (it is checked once more at the end).
bool wait_until(const std::function<bool()>& condition,
                std::chrono::milliseconds timeout = kWaitBound);
