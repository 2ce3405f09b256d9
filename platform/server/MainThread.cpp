#include "platform/server/MainThread.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QPointer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace {

std::mutex sLock;
// The tasks, in posting order. They pass through our own lock (not through Qt's event queue),
// so that every hand-over from another thread is plain to see for the thread sanitizer too.
std::deque<std::function<void()>> sTasks;
bool sWakePosted = false;
class Dispatcher;
Dispatcher* sDispatcher = nullptr;
std::atomic<bool> sHasMainThread{false};
std::thread::id sMainThread;

QEvent::Type wake_event_type()
{
	static const int type = QEvent::registerEventType();
	return static_cast<QEvent::Type>(type);
}

// Receives one wake-up event per batch of tasks and runs the tasks one by one. Taking them one
// at a time keeps the order even if a task turns the event loop itself.
class Dispatcher : public QObject {
public:
	bool event(QEvent* event) override
	{
		{
			// Pairs with the poster's lock, under which the event was made.
			std::lock_guard<std::mutex> guard(sLock);
		}
		if (event->type() != wake_event_type())
			return QObject::event(event);
		for (;;) {
			std::function<void()> task;
			{
				std::lock_guard<std::mutex> guard(sLock);
				if (sTasks.empty()) {
					sWakePosted = false;
					break;
				}
				task = std::move(sTasks.front());
				sTasks.pop_front();
			}
			task();
		}
		return true;
	}
};

struct CallState {
	std::mutex lock;
	std::condition_variable done;
	bool finished = false;
};

} // namespace

void MainThread::Adopt()
{
	std::lock_guard<std::mutex> guard(sLock);
	sMainThread = std::this_thread::get_id();
	sHasMainThread.store(true, std::memory_order_release);
	if (sDispatcher == nullptr)
		sDispatcher = new Dispatcher;
}

void MainThread::Release()
{
	AssertCurrent("MainThread::Release");
	Dispatcher* dispatcher;
	std::deque<std::function<void()>> dropped;
	{
		std::lock_guard<std::mutex> guard(sLock);
		dispatcher = sDispatcher;
		sDispatcher = nullptr;
		dropped.swap(sTasks);
		sWakePosted = false;
	}
	// Deleting the receiver discards its wake-up event; the tasks go without running.
	delete dispatcher;
}

bool MainThread::IsCurrent()
{
	if (!sHasMainThread.load(std::memory_order_acquire))
		return false;
	std::lock_guard<std::mutex> guard(sLock);
	return sMainThread == std::this_thread::get_id();
}

void MainThread::AssertCurrent(const char* where)
{
#ifndef NDEBUG
	if (!IsCurrent()) {
		fprintf(stderr, "%s: Qt touched outside the main thread\n", where);
		abort();
	}
#else
	(void)where;
#endif
}

status_t MainThread::Post(std::function<void()> task)
{
	std::lock_guard<std::mutex> guard(sLock);
	if (sDispatcher == nullptr)
		return B_NO_INIT;
	sTasks.push_back(std::move(task));
	if (!sWakePosted) {
		sWakePosted = true;
		// postEvent is thread-safe; holding sLock keeps the receiver alive meanwhile.
		QCoreApplication::postEvent(sDispatcher, new QEvent(wake_event_type()));
	}
	return B_OK;
}

status_t MainThread::Call(std::function<void()> task, bigtime_t timeout)
{
	if (IsCurrent()) {
		task();
		return B_OK;
	}
	auto state = std::make_shared<CallState>();
	status_t status = Post([state, task = std::move(task)]() {
		task();
		std::lock_guard<std::mutex> guard(state->lock);
		state->finished = true;
		state->done.notify_all();
	});
	if (status != B_OK)
		return status;

	std::unique_lock<std::mutex> guard(state->lock);
	if (timeout == B_INFINITE_TIMEOUT) {
		state->done.wait(guard, [&] { return state->finished; });
		return B_OK;
	}
	bool finished = state->done.wait_for(guard, std::chrono::microseconds(timeout),
	                                     [&] { return state->finished; });
	return finished ? B_OK : B_TIMED_OUT;
}
