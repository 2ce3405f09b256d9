// One file with a million matching lines: the time from the worker's report to the rows being
// in the list and handed to the display, and the memory they take. The baseline, in the same
// run, is the bare cost of a million list rows in a vector.
//
// Peak memory is the process's high-water mark (ru_maxrss), so run one case per process for the
// memory figure: --benchmark_filter=BM_MillionLineReport.
//
// BM_TenMillionLineFile is a whole search, through the real worker and grep, of one file with
// ten million matching lines (about 1 GB of grep's output), shown by the display server: the
// results list's budget keeps the program's peak within its share of memory whatever grep
// prints. It prints the peak, the rows listed, the row that tells of the lines left out and the
// status line. Run it alone: --benchmark_filter=BM_TenMillionLineFile.

#include <cstdio>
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
#include "platform/interface/StringView.h"
#include "platform/interface/TextControl.h"
#include "platform/kernel/OS.h"
#include "platform/server/DisplayServer.h"
#include "platform/server/QtDisplayConnection.h"
#include "search/ResultBudget.h"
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

void BM_TenMillionLineFile(benchmark::State& state)
{
	const int64 lines = state.range(0);
	const int64 lineLength = state.range(1);
	Fixture& f = fixture();
	if (!start_display(state))
		return;
	// Lines of about that many bytes, as grep prints them with their number.
	const std::string path = (f.root / "huge.txt").string();
	{
		FILE* file = fopen(path.c_str(), "w");
		const std::string filler(size_t(lineLength - 20), 'x');
		for (int64 i = 0; i < lines; i++)
			fprintf(file, "needle %s %lld\n", filler.c_str(), (long long)i);
		fclose(file);
	}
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
			snooze(50000);
			BMessage ping('sync'), reply;
			(void)BMessenger(window).SendMessage(&ping, &reply);
			window->Lock();
			const bool idle = window->Worker() == nullptr;
			window->Unlock();
			if (idle)
				break;
		}
		display_server_connection()->Drain();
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
	std::remove(path.c_str());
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
BENCHMARK(BM_TenMillionLineFile)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime()
    ->ArgNames({"lines", "bytes"})
    ->Args({10000000, 100})
    ->Args({1000000, 1000});
BENCHMARK_MAIN();
