// Whether the status line slows a search: a real search of 4,000 small files through the
// search window, shown by the display server (Qt's offscreen platform), timed from the start
// to the window's handling of the end, with the status line counting and showing its figures
// and with it doing nothing, in alternating rounds. Reports the median of each and their ratio.

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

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
#include "window/StatusLine.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFiles = 4000;
constexpr int kRounds = 3;

struct Fixture {
	Fixture()
	{
		root = make_private_session("/tmp/status-line-XXXXXX");
		fs::create_directories(root / "tree");
		for (int i = 0; i < kFiles; i++) {
			fs::path dir = root / "tree" / ("d" + std::to_string(i / 100));
			if (i % 100 == 0)
				fs::create_directories(dir);
			// Every other file matches, with two lines.
			std::ofstream(dir / ("f" + std::to_string(i) + ".txt"))
			    << "a line\n"
			    << (i % 2 == 0 ? "the needle is here\t" : "nothing\t") << i << "\n"
			    << (i % 2 == 0 ? "and a NEEDLE\n" : "another line\n");
		}
		app = new BApplication("application/x-vnd.quorvane.rummixfinder-bench-status");
	}
	~Fixture()
	{
		delete app;
		fs::remove_all(root);
	}
	fs::path root;
	BApplication* app;
};

// Runs one search to its end; the time it took, in microseconds.
bigtime_t timed_search(GrepWindow* window)
{
	window->Lock();
	static_cast<BTextControl*>(window->FindView("SearchText"))->SetText("needle");
	window->Unlock();
	const bigtime_t start = system_time();
	(void)window->PostMessage(MSG_START_CANCEL);
	for (;;) {
		snooze(1000);
		if (QtDisplayConnection* display = display_server_connection())
			display->Drain();
		window->Lock();
		const bool idle =
		    window->WindowModel()->fState == STATE_IDLE && window->Worker() == nullptr;
		window->Unlock();
		if (idle)
			return system_time() - start;
	}
}

double median(std::vector<bigtime_t> values)
{
	std::sort(values.begin(), values.end());
	return values[values.size() / 2] / 1000.0;
}

void BM_SearchWithAndWithoutStatusLine(benchmark::State& state)
{
	static Fixture fixture;
	if (display_server_connection() == nullptr) {
		setenv("QT_QPA_PLATFORM", "offscreen", 1);
		if (start_display_server() != B_OK) {
			state.SkipWithError("no display server");
			return;
		}
	}
	BMessage launch(B_REFS_RECEIVED);
	entry_ref tree;
	(void)get_ref_for_path((fixture.root / "tree").c_str(), &tree);
	launch.AddRef("refs", &tree);
	GrepWindow* window = new GrepWindow(&launch);

	std::vector<bigtime_t> with, without;
	for (auto _ : state) {
		(void)timed_search(window); // warms the file cache
		for (int round = 0; round < kRounds; round++) {
			for (bool shown : {true, false}) {
				window->Lock();
				window->Status()->SetEnabled(shown);
				window->Unlock();
				(shown ? with : without).push_back(timed_search(window));
			}
		}
	}
	state.counters["with_ms"] = median(with);
	state.counters["without_ms"] = median(without);
	state.counters["ratio"] = median(with) / median(without);

	window->Lock();
	window->Quit();
}

} // namespace

BENCHMARK(BM_SearchWithAndWithoutStatusLine)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_MAIN();
