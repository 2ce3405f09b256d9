/*
 * Polls a condition with short sleeps until it holds or the time is up.
 */
#include "WaitUntil.h"

#include <thread>

bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
	// The steady clock keeps a change of the system time from altering the bound.
	auto end = std::chrono::steady_clock::now() + timeout;
	while (!condition()) {
		if (std::chrono::steady_clock::now() > end)
			return condition();
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
	}
	return true;
}
