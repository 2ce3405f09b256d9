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
#include <memory>
#include <mutex>
#include <thread>

namespace {

// A posted task. Qt keeps posted events of one receiver in posting order, which keeps the
// order of window updates.
class TaskEvent : public QEvent {
public:
	static QEvent::Type EventType()
	{
		static const int type = QEvent::registerEventType();
		return static_cast<QEvent::Type>(type);
	}

	explicit TaskEvent(std::function<void()> task) : QEvent(EventType()), fTask(std::move(task)) {}
	void Run() { fTask(); }

private:
	std::function<void()> fTask;
};

class Dispatcher : public QObject {
public:
	bool event(QEvent* event) override
	{
		if (event->type() != TaskEvent::EventType())
			return QObject::event(event);
		static_cast<TaskEvent*>(event)->Run();
		return true;
	}
};

std::mutex sLock;
Dispatcher* sDispatcher = nullptr;
std::atomic<bool> sHasMainThread{false};
std::thread::id sMainThread;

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
	{
		std::lock_guard<std::mutex> guard(sLock);
		dispatcher = sDispatcher;
		sDispatcher = nullptr;
	}
	// Deleting the receiver discards the tasks still queued for it.
	delete dispatcher;
}

bool MainThread::IsAdopted()
{
	std::lock_guard<std::mutex> guard(sLock);
	return sDispatcher != nullptr;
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
	// postEvent is thread-safe; holding sLock keeps the receiver alive meanwhile.
	QCoreApplication::postEvent(sDispatcher, new TaskEvent(std::move(task)));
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
