// How far the search window's handling falls behind the search worker: a real search of 10,000
// small files, each report stamped when the worker posts it and measured when the window has
// handled it. Reports the largest and the 99th-percentile lag, and the worker's run time as the
// baseline the lag is set against.
//
// BM_ScriptingDuringMillionRowSearch: while a search of 1,000 files of 1,000 matching lines each
// (a million rows) runs in a window shown by the display server (Qt's offscreen platform), a
// scripting request goes to the window every 10 ms; the longest and the 99th-percentile wait for
// its answer, against the round trip to the idle window as the baseline. Then the time to close
// the window with its million rows, the display's side included.

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include "bench/support/BenchSupport.h"
#include "model/MessageCodes.h"
#include "model/Model.h"
#include "platform/app/Application.h"
#include "platform/app/Messenger.h"
#include "platform/interface/TextControl.h"
#include "platform/kernel/OS.h"
#include "platform/server/DisplayServer.h"
#include "platform/server/QtDisplayConnection.h"
#include "search/Grepper.h"
#include "window/GrepWindow.h"

namespace fs = std::filesystem;

namespace {

// This thread is the display's main thread: while it waits it runs the display's event loop,
// as the program's main thread does, so that updates are applied as they come.
void run_main_loop(bigtime_t duration)
{
	const bigtime_t end = system_time() + duration;
	while (system_time() < end) {
		QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
		snooze(1000);
	}
}

constexpr const char* kStampField = "bench:posted";

// A window that notes, for every report, how long after its posting it was handled.
class LagWindow : public GrepWindow {
public:
	explicit LagWindow(BMessage* message) : GrepWindow(message) {}

	void MessageReceived(BMessage* message) override
	{
		GrepWindow::MessageReceived(message);
		int64 posted = 0;
		if (message->FindInt64(kStampField, 0, &posted) != B_OK)
			return;
		std::lock_guard<std::mutex> guard(fLock);
		fLags.push_back(system_time() - posted);
		if (message->what == MSG_SEARCH_FINISHED)
			fFinishedAt = system_time();
	}

	std::vector<bigtime_t> TakeLags(bigtime_t* finishedAt)
	{
		std::lock_guard<std::mutex> guard(fLock);
		*finishedAt = fFinishedAt;
		fFinishedAt = 0;
		return std::move(fLags);
	}

private:
	std::mutex fLock;
	std::vector<bigtime_t> fLags;
	bigtime_t fFinishedAt = 0;
};

// Stands between the worker and the window: stamps each report as the worker posts it and
// passes it on at once, so the stamp is the worker's posting time.
class Stamper : public BLooper {
public:
	explicit Stamper(BLooper* window) : BLooper("stamper"), fWindow(window) {}
	void MessageReceived(BMessage* message) override
	{
		BMessage copy(*message);
		copy.AddInt64(kStampField, system_time());
		if (message->what == MSG_SEARCH_FINISHED)
			fWorkerEnd = system_time();
		(void)fWindow->PostMessage(&copy);
	}
	std::atomic<bigtime_t> fWorkerEnd{0};

private:
	BLooper* fWindow;
};

struct Fixture {
	Fixture()
	{
		root = make_private_session("/tmp/window-lag-XXXXXX");
		fs::create_directories(root / "tree");
		for (int i = 0; i < 10000; i++) {
			fs::path dir = root / "tree" / ("d" + std::to_string(i / 100));
			if (i % 100 == 0)
				fs::create_directories(dir);
			std::ofstream(dir / ("f" + std::to_string(i) + ".txt"))
			    << "a line\nthe needle is here\t" << i << "\nanother line\n";
		}
		app = new BApplication("application/x-vnd.quorvane.rummixfinder-bench-lag");
	}
	~Fixture()
	{
		delete app;
		fs::remove_all(root);
	}
	fs::path root;
	BApplication* app;
};

void BM_WindowLagOnTenThousandFiles(benchmark::State& state)
{
	static Fixture fixture;
	BMessage launch(B_REFS_RECEIVED);
	entry_ref tree;
	(void)get_ref_for_path((fixture.root / "tree").c_str(), &tree);
	launch.AddRef("refs", &tree);
	LagWindow* window = new LagWindow(&launch);
	Stamper* stamper = new Stamper(window);
	stamper->Run();

	std::vector<bigtime_t> all;
	bigtime_t workerTime = 0, tailTime = 0;
	for (auto _ : state) {
		window->Lock();
		window->WindowModel()->fTarget = stamper;
		static_cast<BTextControl*>(window->FindView("SearchText"))->SetText("needle");
		window->Unlock();
		bigtime_t start = system_time();
		stamper->fWorkerEnd = 0;
		(void)window->PostMessage(MSG_START_CANCEL);
		bigtime_t finishedAt = 0;
		std::vector<bigtime_t> lags;
		while (finishedAt == 0) {
			snooze(2000);
			std::vector<bigtime_t> more = window->TakeLags(&finishedAt);
			lags.insert(lags.end(), more.begin(), more.end());
		}
		workerTime += stamper->fWorkerEnd - start;
		tailTime += finishedAt - stamper->fWorkerEnd;
		all.insert(all.end(), lags.begin(), lags.end());
	}
	std::sort(all.begin(), all.end());
	double iterations = double(state.iterations());
	state.counters["lag_max_ms"] = all.empty() ? 0 : all.back() / 1000.0;
	state.counters["lag_p99_ms"] = all.empty() ? 0 : all[all.size() * 99 / 100] / 1000.0;
	state.counters["lag_median_ms"] = all.empty() ? 0 : all[all.size() / 2] / 1000.0;
	state.counters["worker_run_ms"] = workerTime / iterations / 1000.0;
	state.counters["window_tail_ms"] = tailTime / iterations / 1000.0;
	// The lag against the run it rides on: the share of the worker's time the window trails.
	state.counters["tail_ratio"] = workerTime > 0 ? double(tailTime) / double(workerTime) : 0;
	state.counters["reports"] = double(all.size()) / iterations;

	stamper->Lock();
	stamper->Quit();
	window->Lock();
	window->Quit();
}

struct MillionFixture {
	MillionFixture()
	{
		root = make_private_session("/tmp/window-lag-million-XXXXXX");
		fs::create_directories(root / "tree");
		use_temp_folder_in(root);
		const std::string filler(20, 'x');
		for (int n = 0; n < 1000; n++) {
			std::ofstream file(root / "tree" / ("f" + std::to_string(n) + ".txt"));
			for (int i = 0; i < 1000; i++)
				file << "needle " << filler << " " << i << "\n";
		}
		app = new BApplication("application/x-vnd.quorvane.rummixfinder-bench-lag");
	}
	~MillionFixture()
	{
		delete app;
		fs::remove_all(root);
	}
	fs::path root;
	BApplication* app;
};

// One scripting round trip to the window: its title.
bigtime_t script_round_trip(BLooper* window)
{
	BMessage request(B_GET_PROPERTY);
	request.AddSpecifier("Title");
	BMessage reply;
	const bigtime_t start = system_time();
	(void)BMessenger(window).SendMessage(&request, &reply);
	return system_time() - start;
}

double percentile_ms(std::vector<bigtime_t> times, size_t percent)
{
	if (times.empty())
		return 0;
	std::sort(times.begin(), times.end());
	return times[std::min(times.size() - 1, times.size() * percent / 100)] / 1000.0;
}

void BM_ScriptingDuringMillionRowSearch(benchmark::State& state)
{
	static MillionFixture fixture;
	if (display_server_connection() == nullptr) {
		setenv("QT_QPA_PLATFORM", "offscreen", 1);
		if (start_display_server() != B_OK) {
			state.SkipWithError("no display server");
			return;
		}
	}
	std::vector<bigtime_t> idle, busy, quits, windowQuits, searches;
	int32 maxQueued = 0;
	for (auto _ : state) {
		BMessage launch(B_REFS_RECEIVED);
		entry_ref tree;
		(void)get_ref_for_path((fixture.root / "tree").c_str(), &tree);
		launch.AddRef("refs", &tree);
		GrepWindow* window = new GrepWindow(&launch);
		for (int i = 0; i < 50; i++)
			idle.push_back(script_round_trip(window));
		window->Lock();
		window->WindowModel()->fShowContents = true;
		static_cast<BTextControl*>(window->FindView("SearchText"))->SetText("needle");
		window->Unlock();
		const bigtime_t start = system_time();
		(void)window->PostMessage(MSG_START_CANCEL);
		(void)script_round_trip(window); // the search has started
		for (;;) {
			maxQueued = std::max(maxQueued, window->CountQueuedMessages());
			busy.push_back(script_round_trip(window));
			window->Lock();
			const bool running = window->Worker() != nullptr;
			window->Unlock();
			if (!running)
				break;
			run_main_loop(10000);
		}
		searches.push_back(system_time() - start);
		display_server_connection()->Drain();

		const bigtime_t quitStart = system_time();
		window->Lock();
		window->Quit();
		windowQuits.push_back(system_time() - quitStart);
		display_server_connection()->Drain();
		quits.push_back(system_time() - quitStart);
	}
	state.counters["idle_median_ms"] = percentile_ms(idle, 50);
	state.counters["wait_max_ms"] = percentile_ms(busy, 100);
	state.counters["wait_p99_ms"] = percentile_ms(busy, 99);
	state.counters["wait_median_ms"] = percentile_ms(busy, 50);
	state.counters["search_ms"] = percentile_ms(searches, 50);
	state.counters["quit_ms"] = percentile_ms(quits, 50);
	state.counters["quit_max_ms"] = percentile_ms(quits, 100);
	state.counters["quit_window_ms"] = percentile_ms(windowQuits, 50);
	// The most messages seen waiting in the window's queue when a request was sent.
	state.counters["queued_max"] = maxQueued;
}

} // namespace

BENCHMARK(BM_ScriptingDuringMillionRowSearch)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime();
BENCHMARK(BM_WindowLagOnTenThousandFiles)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();
BENCHMARK_MAIN();
