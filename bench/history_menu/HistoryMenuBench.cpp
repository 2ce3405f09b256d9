// The History menu of a search window shown by the display server (Qt's offscreen platform),
// opened and closed with a stored history of 1,000 and of 10,000 texts: the time per text of
// the long history against that of the short one. Linear work gives a ratio near 1; work that
// grows with the square of the texts gives about 10.

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/support/BenchSupport.h"
#include "model/Model.h"
#include "platform/app/Application.h"
#include "platform/app/Messenger.h"
#include "platform/interface/DisplayConnection.h"
#include "platform/interface/Menu.h"
#include "platform/interface/MenuBar.h"
#include "platform/kernel/OS.h"
#include "platform/server/DisplayServer.h"
#include "platform/server/QtDisplayConnection.h"
#include "platform/support/List.h"
#include "window/GrepWindow.h"

namespace fs = std::filesystem;

namespace {

constexpr int kRounds = 2;

struct Fixture {
	Fixture()
	{
		root = make_private_session("/tmp/history-menu-bench-XXXXXX");
		app = new BApplication("application/x-vnd.quorvane.rummixfinder-history-menu-bench");
	}
	~Fixture() { fs::remove_all(root); }
	fs::path root;
	BApplication* app;
};

void store_history(int32 count)
{
	BList texts;
	for (int32 i = 0; i < count; i++)
		texts.AddItem(new BString(("search text number " + std::to_string(i)).c_str()));
	Model model;
	(void)model.SaveHistory(&texts);
	for (int32 i = 0; i < count; i++)
		delete static_cast<BString*>(texts.ItemAt(i));
}

void drain()
{
	if (QtDisplayConnection* display = display_server_connection())
		display->Drain();
}

// Opens and closes the History menu once, as the display does around a click on the bar; the
// time until the display has applied both, in microseconds.
bigtime_t open_and_close(GrepWindow* window, int32 expected)
{
	const bigtime_t start = system_time();
	BMessage beginning(B_DISPLAY_MENUS_BEGINNING);
	BMessage reply;
	(void)BMessenger(window).SendMessage(&beginning, &reply);
	drain();
	window->Lock();
	BMenu* history = window->KeyMenuBar()->SubmenuAt(3);
	const bool filled = history != nullptr && history->CountItems() == expected;
	window->Unlock();
	if (!filled)
		return -1;
	BMessage ended(B_DISPLAY_MENUS_ENDED);
	(void)BMessenger(window).SendMessage(&ended, &reply);
	drain();
	return system_time() - start;
}

double median_ms(std::vector<bigtime_t> values)
{
	std::sort(values.begin(), values.end());
	return values[values.size() / 2] / 1000.0;
}

void BM_HistoryMenuOfTenThousandAgainstOneThousand(benchmark::State& state)
{
	static Fixture fixture;
	if (display_server_connection() == nullptr) {
		setenv("QT_QPA_PLATFORM", "offscreen", 1);
		if (start_display_server() != B_OK) {
			state.SkipWithError("no display server");
			return;
		}
	}
	BMessage launch;
	GrepWindow* window = new GrepWindow(&launch);
	drain();

	std::vector<bigtime_t> shortTimes, longTimes;
	for (auto _ : state) {
		for (int round = 0; round < kRounds; round++) {
			for (int32 count : {1000, 10000}) {
				store_history(count);
				bigtime_t took = open_and_close(window, count);
				if (took < 0) {
					state.SkipWithError("the History menu did not fill");
					return;
				}
				(count == 1000 ? shortTimes : longTimes).push_back(took);
			}
		}
	}
	state.counters["ms_1000"] = median_ms(shortTimes);
	state.counters["ms_10000"] = median_ms(longTimes);
	state.counters["ratio_per_text"] = median_ms(longTimes) / median_ms(shortTimes) / 10.0;

	window->Lock();
	window->Quit();
}

} // namespace

BENCHMARK(BM_HistoryMenuOfTenThousandAgainstOneThousand)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_MAIN();
