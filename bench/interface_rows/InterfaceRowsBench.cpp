// Costs of the outline list as the search window uses it. Each case builds the same rows:
// a file row followed by its lines. The baseline only allocates the rows and stores them in a
// vector; the ratios printed at the end say how much the list adds on top of that.
//
//   files x lines   shape
//   10000 x 9       many files with a few lines each
//   1 x 100000      one file with very many lines (each line goes first under the file)

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/interface/DisplayConnection.h"
#include "platform/interface/OutlineListView.h"
#include "platform/interface/StringItem.h"
#include "platform/interface/Window.h"

namespace {

// A display that takes every update and drops it, so that only the recording is measured.
class DroppingConnection : public DisplayConnection {
public:
	void Apply(std::unique_ptr<DisplayUpdate> update) override { fOps += update->ops.size(); }
	status_t GetPreferredSize(const SizeQuery&, float*, float*) override { return B_ERROR; }
	status_t GetScreenFrame(display_id, BRect*) override { return B_ERROR; }
	size_t fOps = 0;
};

const char* line_text(int32 line)
{
	static char text[64];
	snprintf(text, sizeof(text), "%d:    result = compute(value, %d);", int(line), int(line));
	return text;
}

void BM_Baseline(benchmark::State& state)
{
	const int32 files = int32(state.range(0));
	const int32 lines = int32(state.range(1));
	for (auto _ : state) {
		std::vector<BListItem*> rows;
		for (int32 f = 0; f < files; f++) {
			rows.push_back(new BStringItem("/home/user/project/src/file.cpp"));
			for (int32 l = lines; l >= 1; l--)
				rows.push_back(new BStringItem(line_text(l), 1));
		}
		benchmark::DoNotOptimize(rows.data());
		for (BListItem* row : rows)
			delete row;
	}
	state.SetItemsProcessed(state.iterations() * files * (lines + 1));
}

// The window's way: the file row at the end, its expanded flag, then the lines from the last to
// the first, each directly under the file.
void fill(BOutlineListView* list, int32 files, int32 lines)
{
	for (int32 f = 0; f < files; f++) {
		auto* file = new BStringItem("/home/user/project/src/file.cpp");
		list->AddItem(file);
		file->SetExpanded(f % 2 == 0);
		for (int32 l = lines; l >= 1; l--)
			list->AddUnder(new BStringItem(line_text(l)), file);
	}
}

void BM_OutlineList(benchmark::State& state)
{
	const int32 files = int32(state.range(0));
	const int32 lines = int32(state.range(1));
	for (auto _ : state) {
		BOutlineListView list(BRect(0, 0, 40, 80), "SearchResults", B_MULTIPLE_SELECTION_LIST);
		fill(&list, files, lines);
		benchmark::DoNotOptimize(list.CountItems());
	}
	state.SetItemsProcessed(state.iterations() * files * (lines + 1));
}

// In a shown window with a display attached: every row is also recorded for the display.
void BM_OutlineListShown(benchmark::State& state)
{
	const int32 files = int32(state.range(0));
	const int32 lines = int32(state.range(1));
	auto connection = std::make_shared<DroppingConnection>();
	set_display_connection(connection);
	for (auto _ : state) {
		auto* window = new BWindow(BRect(0, 0, 300, 300), "Bench", B_DOCUMENT_WINDOW, 0);
		auto* list =
		    new BOutlineListView(BRect(0, 0, 40, 80), "SearchResults", B_MULTIPLE_SELECTION_LIST);
		window->AddChild(list);
		window->Show();
		if (window->LockWithTimeout(10000000) != B_OK) {
			state.SkipWithError("window lock");
			break;
		}
		fill(list, files, lines);
		window->UpdateIfNeeded();
		benchmark::DoNotOptimize(list->CountItems());
		window->Quit();
	}
	set_display_connection(nullptr);
	state.SetItemsProcessed(state.iterations() * files * (lines + 1));
}

// "Show Lines" off: every file row collapsed, one after the other.
void BM_CollapseAll(benchmark::State& state)
{
	const int32 files = int32(state.range(0));
	const int32 lines = int32(state.range(1));
	for (auto _ : state) {
		state.PauseTiming();
		BOutlineListView list(BRect(0, 0, 40, 80), "SearchResults", B_MULTIPLE_SELECTION_LIST);
		fill(&list, files, lines);
		list.Select(0, list.CountItems() - 1);
		state.ResumeTiming();
		for (int32 f = 0; f < files; f++)
			list.Collapse(list.FullListItemAt(f * (lines + 1)));
		benchmark::DoNotOptimize(list.CountItems());
		state.PauseTiming();
		list.MakeEmptyAndDeleteItems();
		state.ResumeTiming();
	}
	state.SetItemsProcessed(state.iterations() * files);
}

#define SHAPES Args({10000, 9})->Args({1, 100000})->Unit(benchmark::kMillisecond)
BENCHMARK(BM_Baseline)->SHAPES;
BENCHMARK(BM_OutlineList)->SHAPES;
BENCHMARK(BM_OutlineListShown)->SHAPES;
BENCHMARK(BM_CollapseAll)->SHAPES;

// Prints each case's time as a multiple of the baseline of the same shape.
class RatioReporter : public benchmark::ConsoleReporter {
public:
	void ReportRuns(const std::vector<Run>& runs) override
	{
		ConsoleReporter::ReportRuns(runs);
		for (const Run& run : runs)
			fTimes[run.benchmark_name()] = run.GetAdjustedRealTime();
	}
	void Finalize() override
	{
		ConsoleReporter::Finalize();
		for (const char* shape : {"10000/9", "1/100000"}) {
			double baseline = fTimes[std::string("BM_Baseline/") + shape];
			if (baseline <= 0)
				continue;
			for (const char* name : {"BM_OutlineList", "BM_OutlineListShown"}) {
				double time = fTimes[std::string(name) + "/" + shape];
				printf("[ ratio ] %s/%s: %.2f x the baseline\n", name, shape, time / baseline);
			}
		}
	}

private:
	std::map<std::string, double> fTimes;
};

} // namespace

int main(int argc, char** argv)
{
	benchmark::Initialize(&argc, argv);
	RatioReporter reporter;
	benchmark::RunSpecifiedBenchmarks(&reporter);
	benchmark::Shutdown();
	return 0;
}
