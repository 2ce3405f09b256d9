/*
 * Holds the process's one display connection behind a lock and hands out display ids; a separate
 * atomic flag tells whether a connection is attached without taking that lock.
 */
#include "platform/interface/DisplayConnection.h"

#include <atomic>
#include <mutex>

namespace {

std::mutex sConnectionLock;
std::shared_ptr<DisplayConnection> sConnection;
// Starts at 1 because 0 stands for no object.
std::atomic<display_id> sNextId{1};
std::atomic<bool> sAttached{false};

} // namespace

void set_display_connection(std::shared_ptr<DisplayConnection> connection)
{
	std::lock_guard<std::mutex> lock(sConnectionLock);
	// Must precede the move, which leaves the parameter null.
	sAttached.store(connection != nullptr, std::memory_order_release);
	sConnection = std::move(connection);
}

bool display_connection_attached()
{
	return sAttached.load(std::memory_order_acquire);
}

std::shared_ptr<DisplayConnection> display_connection()
{
	std::lock_guard<std::mutex> lock(sConnectionLock);
	return sConnection;
}

display_id next_display_id()
{
	return sNextId.fetch_add(1, std::memory_order_relaxed);
}
