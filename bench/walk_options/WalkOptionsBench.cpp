// Whole searches by the worker at full width, in alternating rounds, with the same tree:
//  1. "Sort by Name" on against off, over a tree of small files, a hundred to a folder, and
//     the walk alone over four times as many (a "Files:" pattern that no file matches);
//  2. in a git working tree with an ignored build folder as large as its sources, "Skip
//     Ignored Files" on against off.
// Each prints the median ratio of the option's time to the time without it.
//
//   walk_options_bench [files] [rounds]      (defaults: 5000 files, 7 rounds)

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "bench/support/BenchSupport.h"
#include "bench/support/SearchCounter.h"

#include "model/Model.h"
#include "platform/storage/EntryRef.h"
#include "search/SearchWidth.h"

namespace {

using Clock = std::chrono::steady_clock;

void make_files(const std::string& root, const std::string& stem, int count)
{
	mkdir(root.c_str(), 0755);
	for (int i = 0; i < count; i++) {
		std::string folder = root + "/" + stem + std::to_string(i / 100);
		if (i % 100 == 0)
			mkdir(folder.c_str(), 0755);
		// Names whose order differs from the folder's: numbers, case, and a dot.
		std::string path = folder + "/" + (i % 2 == 0 ? "File" : "file") + std::to_string(i) +
		                   (i % 3 == 0 ? ".c" : ".txt");
		FILE* file = fopen(path.c_str(), "w");
		if (file == nullptr)
			continue;
		fprintf(file, "line one of file %d\nsome ordinary text\n", i);
		if (i % 7 == 0)
			fprintf(file, "here is the needle\n");
		fclose(file);
	}
}

// Runs the search with the option off and on in turns; prints the per-file times and the
// median ratio on/off. False when a run searched other than the expected number of files.
bool compare(const char* what, SearchCounter* looper, Model* model, bool Model::*option,
             int filesOff, int filesOn, int rounds)
{
	std::vector<double> ratios;
	double totalOff = 0;
	double totalOn = 0;
	bool right = true;
	for (int round = 0; round < rounds; round++) {
		double times[2];
		for (int on = 0; on < 2; on++) {
			model->*option = on == 1;
			auto start = Clock::now();
			int searched = looper->Search(model);
			times[on] = std::chrono::duration<double>(Clock::now() - start).count();
			int expected = on == 1 ? filesOn : filesOff;
			if (searched != expected) {
				fprintf(stderr, "%s %s: %d files searched, not %d\n", what, on ? "on" : "off",
				        searched, expected);
				right = false;
			}
		}
		totalOff += times[0];
		totalOn += times[1];
		ratios.push_back(times[1] / times[0]);
		printf("  %s round %d: off %.1f ms, on %.1f ms\n", what, round, 1000 * times[0],
		       1000 * times[1]);
	}
	printf("%s: on %.1f ms a search against %.1f ms off, median ratio on/off %.3f\n", what,
	       1000 * totalOn / rounds, 1000 * totalOff / rounds, median(ratios));
	fflush(stdout);
	return right;
}

} // namespace

int main(int argc, char** argv)
{
	int count = argc > 1 ? atoi(argv[1]) : 5000;
	int rounds = argc > 2 ? atoi(argv[2]) : 7;
	if (count <= 0 || rounds <= 0) {
		fprintf(stderr, "usage: walk_options_bench [files] [rounds]\n");
		return 2;
	}
	const std::string root = make_bench_folder("/var/tmp/rummixfinder-bench-XXXXXX");
	if (root.empty())
		return 1;
	use_temp_folder_in(root);
	// git reads no configuration of the user's.
	setenv("HOME", root.c_str(), 1);
	setenv("XDG_CONFIG_HOME", root.c_str(), 1);

	const std::string plain = root + "/plain";
	make_files(plain, "folder", count);
	const std::string repo = root + "/repo";
	make_files(repo, "src", count / 2);
	make_files(repo + "/build", "out", count / 2);
	FILE* ignore = fopen((repo + "/.gitignore").c_str(), "w");
	if (ignore != nullptr) {
		fputs("build/\n", ignore);
		fclose(ignore);
	}
	if (system(("git init -q '" + repo + "'").c_str()) != 0) {
		fprintf(stderr, "git init failed\n");
		return 1;
	}

	SearchCounter* looper = new SearchCounter();
	looper->Run();
	(void)set_search_width_for_testing(0);
	printf("%d files, %d rounds, %d processors (width %d)\n", count, rounds,
	       int(std::thread::hardware_concurrency()), int(search_width()));

	bool right = true;
	Model sorted;
	sorted.fTextOnly = false;
	sorted.fTarget = looper;
	get_ref_for_path(plain.c_str(), &sorted.fDirectory);
	right &= compare("Sort by Name", looper, &sorted, &Model::fSortByName, count, count, rounds);

	// The walk alone, its cost not hidden behind the greps: a filter that no file passes.
	const std::string many = root + "/many";
	make_files(many, "folder", 4 * count);
	Model walk;
	walk.fTextOnly = false;
	walk.fTarget = looper;
	walk.fFileFilter = "*.none";
	get_ref_for_path(many.c_str(), &walk.fDirectory);
	right &=
	    compare("Sort by Name, the walk alone", looper, &walk, &Model::fSortByName, 0, 0, rounds);

	Model ignored;
	ignored.fTextOnly = false;
	ignored.fTarget = looper;
	get_ref_for_path(repo.c_str(), &ignored.fDirectory);
	// Off: the sources, the build folder and .gitignore (dot folders are skipped as ever);
	// on: the sources and .gitignore.
	right &= compare("Skip Ignored Files", looper, &ignored, &Model::fSkipIgnored,
	                 count / 2 * 2 + 1, count / 2 + 1, rounds);

	looper->Lock();
	looper->Quit();
	remove_bench_folder(root);
	return right ? 0 : 1;
}
