#pragma once

// QtDisplayConnection: the display connection that presents the kit's windows with Qt widgets.
// Window threads hand it their updates (Apply); it queues them and applies them on the main
// thread in the order received, one ServerWindow per BWindow. It also answers the toolkit
// queries (preferred sizes, the screen) and watches the keyboard, drags and focus of all its
// windows. Apply and the queries may be called from any thread; everything else is main
// thread only.

#include <deque>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/interface/DisplayConnection.h"

class QObject;
class ServerWindow;

class QtDisplayConnection : public DisplayConnection,
                            public std::enable_shared_from_this<QtDisplayConnection> {
public:
	QtDisplayConnection();
	~QtDisplayConnection() override;

	void Apply(std::unique_ptr<DisplayUpdate> update) override;
	status_t GetPreferredSize(const SizeQuery& query, float* width, float* height) override;
	status_t GetScreenFrame(display_id window, BRect* frame) override;

	// Main thread: applies every update that has arrived, now, and shows every row.
	void Drain();
	// Main thread: the presenter of a window, or nullptr.
	ServerWindow* WindowOf(display_id window) const;
	// Main thread: closes every window; later updates are dropped.
	void Shutdown();

	// How long a window thread waits for an answer before using its own estimate.
	static constexpr bigtime_t kQueryTimeout = 2000000;

private:
	void Install();
	// Applies the updates that have arrived for at most the slice (or all of them, with
	// whole); what is left waits for a drain posted anew, behind the events already queued.
	void DrainFor(bool whole);
	void PostDrain();
	void ApplyUpdate(DisplayUpdate& update);
	void CloseWindow(display_id window);

	std::mutex fLock;
	std::deque<std::unique_ptr<DisplayUpdate>> fQueue;
	bool fDrainPosted = false;
	bool fShutDown = false;

	// Main thread only.
	std::unordered_map<display_id, ServerWindow*> fWindows;
	QObject* fWatcher = nullptr;
	bool fDraining = false;
	// The longest a posted drain keeps the main thread, so that the application's messages
	// and the desktop's events get their turn while a window streams rows.
	static constexpr int64 kDrainSliceMs = 8;
};
