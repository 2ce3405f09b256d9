// One file with a million matching lines: the time from the worker's report to the rows being
// in the list and handed to the display, and the memory they take. The baseline, in the same
// run, is the bare cost of a million list rows in a vector.
//
// Peak memory is the process's high-water mark (ru_maxrss), so run one case per process for the
// memory figure: --benchmark_filter=BM_MillionLineReport.
//
// BM_WholeSearch is a whole search through the real worker and grep, shown by the display
// server: a thousand files of a thousand matching lines (a million rows), and one file with ten
// million matching lines (about 1 GB of grep's output) or a million long ones, which the
// results list's budget keeps within the program's share of memory whatever grep prints. It
// prints the peak, the rows listed, the last row (the one that tells of lines left out) and the
// status line. Run each case alone, e.g. --benchmark_filter='BM_WholeSearch/files:1000/'.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include "bench/support/BenchSupport.h"
#include "model/MessageCodes.h"
#include "platform/app/Application.h"
#include "platform/app/Messenger.h"
#include "platform/interface/OutlineListView.h"
#include "platform/interface/StringItem.h"
#include "platform/interface/StringView.h"
#include "platform/interface/TextControl.h"
#include "platform/kernel/OS.h"
#include "platform/server/DisplayServer.h"
#include "platform/server/QtDisplayConnection.h"
#include "search/ResultBudget.h"
#include "window/GrepWindow.h"

namespace fs = std::filesystem;

namespace {

// This thread is the display's main thread: while it waits it runs the display's event loop,
// as the program's main thread does, so that updates are applied as they come.
void run_main_loop(bool displayed, bigtime_t duration)
{
	if (!displayed) {
		snooze(duration);
		return;
	}
	const bigtime_t end = system_time() + duration;
	while (system_time() < end) {
		QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
		snooze(1000);
	}
}

// The process's memory now, not its high-water mark.
double rss_mb()
{
	long pages = 0, resident = 0;
	FILE* statm = fopen("/proc/self/statm", "r");
	if (statm != nullptr) {
		if (fscanf(statm, "%ld %ld", &pages, &resident) != 2)
			resident = 0;
		fclose(statm);
	}
	return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1 << 20);
}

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
		root = make_private_session("/tmp/window-rows-XXXXXX");
		// The searches' temporary files stay in the benchmark's own folder.
		use_temp_folder_in(root);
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

// With the display server attached (Qt's offscreen platform), the time also covers handing the
// rows to the display and applying them to its widgets on the main thread: the rows are on
// screen when the first paint after it happens.
void BM_MillionLineReport(benchmark::State& state)
{
	const int32 lines = int32(state.range(0));
	const bool displayed = state.range(1) != 0;
	Fixture& f = fixture();
	if (displayed && display_server_connection() == nullptr) {
		setenv("QT_QPA_PLATFORM", "offscreen", 1);
		if (start_display_server() != B_OK) {
			state.SkipWithError("no display server");
			return;
		}
	}
	double beforeMessage = peak_rss_mb();
	BMessage report(MSG_REPORT_RESULT);
	report.AddString("filename", f.file.c_str());
	entry_ref ref;
	(void)get_ref_for_path(f.file.c_str(), &ref);
	report.AddRef("ref", &ref);
	for (int32 i = 0; i < lines; i++)
		report.AddString("text", line_text(i).c_str());

	// The report itself, as the worker builds it; its posted copy lives while it is handled.
	state.counters["report_mb"] = peak_rss_mb() - beforeMessage;
	double before = peak_rss_mb();
	BMessage empty;
	GrepWindow* window = new GrepWindow(&empty);
	for (auto _ : state) {
		(void)window->PostMessage(&report);
		// Handled once the window answers; the rows went to the display with that message.
		BMessage ping('sync'), reply;
		(void)BMessenger(window).SendMessage(&ping, &reply);
		if (displayed)
			display_server_connection()->Drain();
		state.PauseTiming();
		window->Lock();
		state.counters["rows"] =
		    static_cast<BOutlineListView*>(window->FindView("SearchResults"))->FullListCountItems();
		static_cast<BListView*>(window->FindView("SearchResults"))->MakeEmptyAndDeleteItems();
		window->Unlock();
		if (displayed) {
			(void)BMessenger(window).SendMessage(&ping, &reply);
			display_server_connection()->Drain();
		}
		state.ResumeTiming();
	}
	state.counters["peak_rss_growth_mb"] = peak_rss_mb() - before;
	state.counters["peak_rss_mb"] = peak_rss_mb();
	window->Lock();
	window->Quit();
}

bool start_display(benchmark::State& state)
{
	if (display_server_connection() != nullptr)
		return true;
	setenv("QT_QPA_PLATFORM", "offscreen", 1);
	if (start_display_server() == B_OK)
		return true;
	state.SkipWithError("no display server");
	return false;
}

void BM_WholeSearch(benchmark::State& state)
{
	const int64 files = state.range(0);
	const int64 lines = state.range(1);
	const int64 lineLength = state.range(2);
	const bool displayed = state.range(3) != 0;
	Fixture& f = fixture();
	if (displayed && !start_display(state))
		return;
	// Files of lines of about that many bytes, as grep prints them with their number; one file
	// is searched alone, more are searched as a folder.
	const fs::path folder = f.root / "search";
	fs::create_directories(folder);
	const std::string filler(size_t(std::max<int64>(lineLength - 20, 1)), 'x');
	for (int64 n = 0; n < files; n++) {
		FILE* file = fopen((folder / ("f" + std::to_string(n) + ".txt")).c_str(), "w");
		for (int64 i = 0; i < lines; i++)
			fprintf(file, "needle %s %lld\n", filler.c_str(), (long long)i);
		fclose(file);
	}
	const std::string path = files == 1 ? (folder / "f0.txt").string() : folder.string();
	const ResultBudget::Limits limits = ResultBudget::RunLimits();
	state.counters["budget_rows"] = double(limits.rows);
	state.counters["budget_text_mb"] = double(limits.bytes) / (1 << 20);
	double before = peak_rss_mb();
	BMessage launch(B_REFS_RECEIVED);
	entry_ref ref;
	(void)get_ref_for_path(path.c_str(), &ref);
	launch.AddRef("refs", &ref);
	GrepWindow* window = new GrepWindow(&launch);
	std::string status, cutRow;
	int32 rows = 0;
	for (auto _ : state) {
		window->Lock();
		static_cast<BTextControl*>(window->FindView("SearchText"))->SetText("needle");
		window->Unlock();
		(void)window->PostMessage(MSG_START_CANCEL);
		for (;;) {
			run_main_loop(displayed, 50000);
			BMessage ping('sync'), reply;
			(void)BMessenger(window).SendMessage(&ping, &reply);
			window->Lock();
			const bool idle = window->Worker() == nullptr;
			window->Unlock();
			if (idle)
				break;
		}
		state.counters["rss_at_end_mb"] = rss_mb();
		if (displayed)
			display_server_connection()->Drain();
		state.counters["rss_shown_mb"] = rss_mb();
		window->Lock();
		auto* list = static_cast<BOutlineListView*>(window->FindView("SearchResults"));
		rows = list->FullListCountItems();
		if (rows > 0)
			cutRow = static_cast<BStringItem*>(list->FullListItemAt(rows - 1))->Text();
		status = static_cast<BStringView*>(window->FindView("StatusLine"))->Text();
		window->Unlock();
	}
	state.counters["rows"] = rows;
	state.counters["peak_rss_growth_mb"] = peak_rss_mb() - before;
	state.counters["peak_rss_mb"] = peak_rss_mb();
	state.SetLabel("last row \"" + cutRow + "\"; status \"" + status + "\"");
	window->Lock();
	window->Quit();
	fs::remove_all(folder);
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
    ->ArgNames({"lines", "displayed"})
    ->Args({10000, 0})
    ->Args({100000, 0})
    ->Args({1000000, 0})
    ->Args({10000, 1})
    ->Args({100000, 1})
    ->Args({1000000, 1});
BENCHMARK(BM_WholeSearch)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime()
    ->ArgNames({"files", "lines", "bytes", "displayed"})
    ->Args({1000, 1000, 40, 1})
    ->Args({1000, 1000, 40, 0})
    ->Args({1, 10000000, 100, 1})
    ->Args({1, 1000000, 1000, 1});
BENCHMARK_MAIN();
