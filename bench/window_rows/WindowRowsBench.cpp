// One file with a million matching lines: the time from the worker's report to the rows being
// in the list and handed to the display, and the memory they take. The baseline, in the same
// run, is the bare cost of a million list rows in a vector.
//
// Peak memory is the process's high-water mark (ru_maxrss), so run one case per process for the
// memory figure: --benchmark_filter=BM_MillionLineReport.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include "model/MessageCodes.h"
#include "platform/app/Application.h"
#include "platform/app/Messenger.h"
#include "platform/interface/OutlineListView.h"
#include "platform/interface/StringItem.h"
#include "platform/kernel/OS.h"
#include "window/GrepWindow.h"

namespace fs = std::filesystem;

namespace {

double peak_rss_mb()
{
	struct rusage usage;
	getrusage(RUSAGE_SELF, &usage);
	return usage.ru_maxrss / 1024.0;
}

std::string line_text(int32 i)
{
	return std::to_string(i + 1) + ":\tthe needle is in line " + std::to_string(i) + "\n";
}

struct Fixture {
	Fixture()
	{
		char pattern[] = "/tmp/window-rows-XXXXXX";
		root = mkdtemp(pattern);
		for (const char* sub : {"home", "config", "run"})
			fs::create_directories(root / sub);
		fs::permissions(root / "run", fs::perms::owner_all);
		setenv("HOME", (root / "home").c_str(), 1);
		setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
		setenv("XDG_RUNTIME_DIR", (root / "run").c_str(), 1);
		file = (root / "big.txt").string();
		std::ofstream(file) << "x\n";
		app = new BApplication("application/x-vnd.quorvane.rummixfinder-bench-rows");
	}
	~Fixture()
	{
		delete app;
		fs::remove_all(root);
	}
	fs::path root;
	std::string file;
	BApplication* app;
};

Fixture& fixture()
{
	static Fixture instance;
	return instance;
}

void BM_MillionStringItemsBaseline(benchmark::State& state)
{
	const int32 lines = int32(state.range(0));
	double before = peak_rss_mb();
	for (auto _ : state) {
		std::vector<std::unique_ptr<BStringItem>> rows;
		rows.reserve(lines);
		for (int32 i = 0; i < lines; i++)
			rows.push_back(std::make_unique<BStringItem>(line_text(i).c_str(), 1));
		benchmark::DoNotOptimize(rows.data());
	}
	state.counters["peak_rss_growth_mb"] = peak_rss_mb() - before;
}

void BM_MillionLineReport(benchmark::State& state)
{
	const int32 lines = int32(state.range(0));
	Fixture& f = fixture();
	BMessage report(MSG_REPORT_RESULT);
	report.AddString("filename", f.file.c_str());
	entry_ref ref;
	(void)get_ref_for_path(f.file.c_str(), &ref);
	report.AddRef("ref", &ref);
	for (int32 i = 0; i < lines; i++)
		report.AddString("text", line_text(i).c_str());

	double before = peak_rss_mb();
	BMessage empty;
	GrepWindow* window = new GrepWindow(&empty);
	for (auto _ : state) {
		window->PostMessage(&report);
		// Handled once the window answers; the rows went to the display with that message.
		BMessage ping('sync'), reply;
		(void)BMessenger(window).SendMessage(&ping, &reply);
		state.PauseTiming();
		window->Lock();
		state.counters["rows"] =
		    static_cast<BOutlineListView*>(window->FindView("SearchResults"))->FullListCountItems();
		static_cast<BListView*>(window->FindView("SearchResults"))->MakeEmptyAndDeleteItems();
		window->Unlock();
		state.ResumeTiming();
	}
	state.counters["peak_rss_growth_mb"] = peak_rss_mb() - before;
	state.counters["peak_rss_mb"] = peak_rss_mb();
	window->Lock();
	window->Quit();
}

} // namespace

// The goal is the million; the smaller sizes show how the cost grows with the row count.
BENCHMARK(BM_MillionStringItemsBaseline)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000);
BENCHMARK(BM_MillionLineReport)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime()
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000);
BENCHMARK_MAIN();
