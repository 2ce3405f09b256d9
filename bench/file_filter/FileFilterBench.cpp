// Measures what the file-name filter adds to a search. First the walk alone, where the name
// match weighs most: the worker's walk over a tree (folder readers, one stat and one path per
// entry) without the filter's hook, against the same walk with an empty filter and with three
// patterns that exclude nothing. Then whole searches through the worker, which run grep on
// every file, with an empty filter against the same three patterns. The cases take turns in
// each round, so that they meet the same load; the bench prints median ratios.
//
//   file_filter_bench [walk files] [search files] [rounds]   (defaults: 20000, 2000, 7)

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "bench/support/BenchSupport.h"
#include "bench/support/SearchCounter.h"

#include "model/Model.h"
#include "platform/storage/Directory.h"
#include "platform/storage/Entry.h"
#include "platform/storage/EntryRef.h"
#include "platform/storage/Path.h"
#include "search/FileNameFilter.h"

namespace {

using Clock = std::chrono::steady_clock;

// Three patterns, none of which leaves out a file of the tree.
const char kThreePatterns[] = "*.txt !*.log !build/";

void make_tree(const std::string& root, int count)
{
	mkdir(root.c_str(), 0755);
	for (int i = 0; i < count; i++) {
		std::string folder = root + "/folder" + std::to_string(i / 100);
		if (i % 100 == 0)
			mkdir(folder.c_str(), 0755);
		std::string path = folder + "/file" + std::to_string(i) + ".txt";
		FILE* file = fopen(path.c_str(), "w");
		fprintf(file, "line %d\n%s", i, i % 7 == 0 ? "a needle\n" : "");
		fclose(file);
	}
}

// The worker's walk, depth first with one reader per level; the filter's hook where the
// worker has it, or none.
int walk(const std::string& root, const FileNameFilter* filter)
{
	std::vector<std::unique_ptr<BDirectory>> stack;
	stack.push_back(std::make_unique<BDirectory>(root.c_str()));
	BEntry entry;
	int files = 0;
	while (!stack.empty()) {
		if (stack.back()->GetNextEntry(&entry, false) != B_OK) {
			stack.pop_back();
			continue;
		}
		struct stat st;
		if (entry.GetStat(&st) != B_OK)
			continue;
		bool folder = S_ISDIR(st.st_mode);
		if (filter != nullptr && !filter->Accepts(entry, folder))
			continue;
		if (folder) {
			stack.push_back(std::make_unique<BDirectory>(&entry));
			continue;
		}
		BPath path;
		if (entry.GetPath(&path) == B_OK)
			files++;
	}
	return files;
}

template <typename F>
double timed(F f)
{
	auto start = Clock::now();
	f();
	return std::chrono::duration<double>(Clock::now() - start).count();
}

bool check(int got, int expected, const char* what)
{
	if (got == expected)
		return true;
	fprintf(stderr, "%s: %d files instead of %d\n", what, got, expected);
	return false;
}

} // namespace

int main(int argc, char** argv)
{
	int walkCount = argc > 1 ? atoi(argv[1]) : 20000;
	int searchCount = argc > 2 ? atoi(argv[2]) : 2000;
	int rounds = argc > 3 ? atoi(argv[3]) : 7;
	if (walkCount <= 0 || searchCount <= 0 || rounds <= 0) {
		fprintf(stderr, "usage: file_filter_bench [walk files] [search files] [rounds]\n");
		return 2;
	}
	const char* base = getenv("TMPDIR");
	const std::string root =
	    make_bench_folder(std::string(base != nullptr && base[0] == '/' ? base : "/tmp") +
	                      "/rummixfinder-filter-bench-XXXXXX");
	if (root.empty())
		return 1;
	const std::string walkTree = root + "/walk";
	const std::string searchTree = root + "/search";
	make_tree(walkTree, walkCount);
	make_tree(searchTree, searchCount);

	FileNameFilter empty;
	FileNameFilter three;
	if (empty.SetTo("") != B_OK || three.SetTo(kThreePatterns) != B_OK)
		return 1;

	printf("walk: %d files, search: %d files, %d rounds; three patterns: %s\n", walkCount,
	       searchCount, rounds, kThreePatterns);
	std::vector<double> walkEmpty, walkThree;
	for (int round = 0; round < rounds; round++) {
		int files[3] = {0, 0, 0};
		double base = timed([&] { files[0] = walk(walkTree, nullptr); });
		double withEmpty = timed([&] { files[1] = walk(walkTree, &empty); });
		double withThree = timed([&] { files[2] = walk(walkTree, &three); });
		for (int i = 0; i < 3; i++) {
			if (!check(files[i], walkCount, "walk"))
				return 1;
		}
		walkEmpty.push_back(withEmpty / base);
		walkThree.push_back(withThree / base);
		printf("  walk round %d: without the hook %.2f us/file, empty %.3f, three patterns %.3f\n",
		       round, 1e6 * base / walkCount, withEmpty / base, withThree / base);
		fflush(stdout);
	}
	printf("Walk alone, against the walk without the filter: empty filter %.3f, three patterns "
	       "%.3f (median ratios)\n",
	       median(walkEmpty), median(walkThree));

	SearchCounter* looper = new SearchCounter();
	looper->Run();
	Model model;
	model.fTextOnly = false;
	model.fTarget = looper;
	get_ref_for_path(searchTree.c_str(), &model.fDirectory);
	std::vector<double> searchThree;
	for (int round = 0; round < rounds; round++) {
		int files[2] = {0, 0};
		model.fFileFilter = "";
		double withEmpty = timed([&] { files[0] = looper->Search(&model); });
		model.fFileFilter = kThreePatterns;
		double withThree = timed([&] { files[1] = looper->Search(&model); });
		if (!check(files[0], searchCount, "search") || !check(files[1], searchCount, "search"))
			return 1;
		searchThree.push_back(withThree / withEmpty);
		printf("  search round %d: empty filter %.3f ms/file, three patterns %.3f\n", round,
		       1000 * withEmpty / searchCount, withThree / withEmpty);
		fflush(stdout);
	}
	printf("Whole search, three patterns against an empty filter: %.3f (median ratio)\n",
	       median(searchThree));

	looper->Lock();
	looper->Quit();
	remove_bench_folder(root);
	return 0;
}
