// Measures a search over a tree of small files against two baselines: a plain loop that runs
// the worker's own command line for each file with system(), one after the other, and reads
// each output back; and the floor, the bare `sh -c 'grep -hn -i PATTERN "FILE" >
// OUT'` of every file (no decoder), K at a time from one thread (K one per processor), each
// output read back. Beside them, in the same rounds: the worker with 1, 2, 4 and 8 greps in
// flight and with one per processor, and one `grep -rn` over the tree. Each round runs every
// contender once, alone, in turns; the bench prints each one's median ratio to both baselines
// over the rounds, and its CPU per file (user and system time of all its child processes), with
// "Text files only" off and on. With "cold", every file's cached pages are dropped before each
// run, for the worker at 1 and at full width against the loop.
//
//   grepper_bench [files] [rounds] [cold]      (defaults: 5000 files, 5 rounds, warm)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "bench/support/BenchSupport.h"
#include "bench/support/SearchCounter.h"

#include "model/Model.h"
#include "platform/storage/EntryRef.h"
#include "search/GrepCommand.h"
#include "search/SearchWidth.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// A tree of small text files, a hundred to a folder; every seventh holds the search text.
std::vector<std::string> make_tree(const std::string& root, int count)
{
	std::vector<std::string> files;
	for (int i = 0; i < count; i++) {
		std::string folder = root + "/folder" + std::to_string(i / 100);
		if (i % 100 == 0)
			mkdir(folder.c_str(), 0755);
		std::string path = folder + "/file" + std::to_string(i) + ".txt";
		FILE* file = fopen(path.c_str(), "w");
		fprintf(file, "line one of file %d\nsome ordinary text\n", i);
		if (i % 7 == 0)
			fprintf(file, "here is the needle\n");
		fprintf(file, "the last line\n");
		fclose(file);
		files.push_back(path);
	}
	return files;
}

// The escaping of the worker, for the loop's command lines.
std::string escaped(const std::string& path)
{
	std::string out;
	for (char c : path) {
		if (c == '"' || c == '$' || c == '`' || c == '\\')
			out += '\\';
		out += c;
	}
	return out;
}

// The loop: one system() per file with the worker's command line, and the output read back.
double run_system_loop(const std::vector<std::string>& files, const std::string& tempFile,
                       bool textOnly, int* results)
{
	const GrepCommand command("\"needle\"", false, textOnly, 0);
	const std::string escapedTemp = escaped(tempFile);
	char buffer[1024];
	*results = 0;
	auto start = Clock::now();
	for (const std::string& path : files) {
		std::string line = command.CommandLine(escaped(path).c_str(), escapedTemp.c_str());
		int status = system(line.c_str());
		if (status == -1)
			continue;
		FILE* output = fopen(tempFile.c_str(), "r");
		if (output == nullptr)
			continue;
		bool found = false;
		while (fgets(buffer, sizeof(buffer), output) != nullptr)
			found = true;
		fclose(output);
		if (found)
			(*results)++;
	}
	unlink(tempFile.c_str());
	return std::chrono::duration<double>(Clock::now() - start).count();
}

// Reads an output file back; true when it held a line.
bool read_back(const std::string& path)
{
	char buffer[1024];
	FILE* output = fopen(path.c_str(), "r");
	if (output == nullptr)
		return false;
	bool found = false;
	while (fgets(buffer, sizeof(buffer), output) != nullptr)
		found = true;
	fclose(output);
	return found;
}

// The floor: the bare command of every file, `width` at a time from this one thread,
// each into an output file of its slot, read back when it has ended.
double run_bare_commands(const std::vector<std::string>& files, const std::string& outputFolder,
                         int32 width, int* results)
{
	std::vector<std::string> outputs;
	for (int32 slot = 0; slot < width; slot++)
		outputs.push_back(outputFolder + "/out" + std::to_string(slot));
	std::vector<pid_t> running(size_t(width), -1);
	std::vector<int32> freeSlots;
	for (int32 slot = width; slot > 0; slot--)
		freeSlots.push_back(slot - 1);
	*results = 0;
	auto reap_one = [&] {
		int status;
		pid_t pid = waitpid(-1, &status, 0);
		for (int32 slot = 0; slot < width; slot++) {
			if (running[size_t(slot)] == pid) {
				running[size_t(slot)] = -1;
				freeSlots.push_back(slot);
				if (read_back(outputs[size_t(slot)]))
					(*results)++;
			}
		}
	};
	auto start = Clock::now();
	for (const std::string& path : files) {
		if (freeSlots.empty())
			reap_one();
		int32 slot = freeSlots.back();
		freeSlots.pop_back();
		std::string line = "/bin/grep -hn -i \"needle\" \"" + escaped(path) + "\" > \"" +
		                   escaped(outputs[size_t(slot)]) + "\"";
		char name[] = "sh";
		char option[] = "-c";
		char* argv[] = {name, option, line.data(), nullptr};
		pid_t pid = -1;
		if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, argv, environ) != 0) {
			freeSlots.push_back(slot);
			continue;
		}
		running[size_t(slot)] = pid;
	}
	while (freeSlots.size() < size_t(width))
		reap_one();
	return std::chrono::duration<double>(Clock::now() - start).count();
}

// The user and system time of `who` (RUSAGE_CHILDREN: the children that have ended and been
// waited for; RUSAGE_SELF: this process's own threads), in seconds.
double cpu_time(int who)
{
	struct rusage usage;
	getrusage(who, &usage);
	return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
	       double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double children_cpu()
{
	return cpu_time(RUSAGE_CHILDREN);
}

// What the locale variables of the environment are, which the bare grep runs in: a grep in a
// UTF-8 locale loads it at every start, one in the C locale does not.
std::string locale_variables()
{
	std::string shown;
	for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
		const char* value = getenv(name);
		if (value != nullptr && value[0] != '\0')
			shown += std::string(shown.empty() ? "" : " ") + name + "=" + value;
	}
	return shown.empty() ? "none set (the C locale)" : shown;
}

const char* verdict(double value, double goal)
{
	return value <= goal ? "met" : "NOT met";
}

// One grep over the whole tree, its output thrown away.
double run_grep_recursive(const std::string& root)
{
	std::string line = "/bin/grep -rn -i needle \"" + escaped(root) + "\" > /dev/null";
	auto start = Clock::now();
	if (system(line.c_str()) == -1)
		return 0;
	return std::chrono::duration<double>(Clock::now() - start).count();
}

// Drops the cached pages of every file, so that the next run reads them from the disk.
void drop_cached_pages(const std::vector<std::string>& files)
{
	for (const std::string& path : files) {
		int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
		if (fd < 0)
			continue;
		(void)fdatasync(fd);
		(void)posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
		close(fd);
	}
}

double run_grepper(Model* model, SearchCounter* looper, int32 width, int* files, int* results)
{
	(void)set_search_width_for_testing(width);
	auto start = Clock::now();
	*files = looper->Search(model, results);
	return std::chrono::duration<double>(Clock::now() - start).count();
}

} // namespace

// One contender of a round: its name and how to run it once; the time in seconds, or a
// negative number when its results were wrong.
struct Contender {
	std::string name;
	std::function<double()> run;
};

int main(int argc, char** argv)
{
	int count = argc > 1 ? atoi(argv[1]) : 5000;
	int rounds = argc > 2 ? atoi(argv[2]) : 5;
	bool cold = argc > 3 && strcmp(argv[3], "cold") == 0;
	if (count <= 0 || rounds <= 0) {
		fprintf(stderr, "usage: grepper_bench [files] [rounds] [cold]\n");
		return 2;
	}

	// On disk, where a cold cache means reading from it.
	const std::string root = make_bench_folder("/var/tmp/rummixfinder-bench-XXXXXX");
	if (root.empty())
		return 1;
	use_temp_folder_in(root);
	const std::string treeRoot = root + "/tree";
	mkdir(treeRoot.c_str(), 0755);
	std::vector<std::string> files = make_tree(treeRoot, count);
	const std::string tempFile = root + "/system-output";
	const std::string bareOutputs = root + "/bare";
	mkdir(bareOutputs.c_str(), 0700);

	SearchCounter* looper = new SearchCounter();
	looper->Run();

	(void)set_search_width_for_testing(0);
	const int32 machine = search_width();
	std::vector<int32> widths = {1, 2, 4, 8, machine};
	if (cold)
		widths = {1, machine};
	std::sort(widths.begin(), widths.end());
	widths.erase(std::unique(widths.begin(), widths.end()), widths.end());

	printf("%d files, %d rounds, %s cache, %d processors, %d of them ours (width %d)\n", count,
	       rounds, cold ? "cold" : "warm", int(std::thread::hardware_concurrency()), int(machine),
	       int(machine));
	printf("locale variables of the bare grep and of the worker's commands: %s\n",
	       locale_variables().c_str());
	int status = 0;
	for (bool textOnly : {false, true}) {
		Model model;
		model.fTextOnly = textOnly;
		model.fTarget = looper;
		get_ref_for_path(treeRoot.c_str(), &model.fDirectory);

		int expected = -1;
		std::vector<Contender> contenders;
		contenders.push_back({"system() loop", [&] {
			                      int results = 0;
			                      double time =
			                          run_system_loop(files, tempFile, textOnly, &results);
			                      expected = results;
			                      return time;
		                      }});
		size_t fullWidthIndex = 0;
		for (int32 width : widths) {
			if (width == machine)
				fullWidthIndex = contenders.size();
			contenders.push_back({"worker K=" + std::to_string(width), [&, width] {
				                      int searched = 0;
				                      int results = 0;
				                      double time =
				                          run_grepper(&model, looper, width, &searched, &results);
				                      if (searched != count || results != expected) {
					                      fprintf(stderr,
					                              "K=%d searched %d of %d files, %d results "
					                              "against %d\n",
					                              int(width), searched, count, results, expected);
					                      return -1.0;
				                      }
				                      return time;
			                      }});
		}
		const std::string floorName = "bare sh K=" + std::to_string(machine);
		contenders.push_back(
		    {floorName, [&] {
			     int results = 0;
			     double time = run_bare_commands(files, bareOutputs, machine, &results);
			     if (results != expected) {
				     fprintf(stderr, "the bare commands found %d, not %d\n", results, expected);
				     return -1.0;
			     }
			     return time;
		     }});
		const size_t floorIndex = contenders.size() - 1;
		if (!cold)
			contenders.push_back({"grep -rn", [&] { return run_grep_recursive(treeRoot); }});

		std::vector<std::vector<double>> ratios(contenders.size());
		std::vector<std::vector<double>> floorRatios(contenders.size());
		std::vector<std::vector<double>> cpus(contenders.size());
		std::vector<std::vector<double>> ownCpus(contenders.size());
		std::vector<double> totals(contenders.size());
		for (int round = 0; round < rounds; round++) {
			std::vector<double> times(contenders.size());
			// The floor first, so that the others are checked against its results.
			for (size_t i = 0; i < contenders.size(); i++) {
				if (cold)
					drop_cached_pages(files);
				double cpuBefore = children_cpu();
				double ownBefore = cpu_time(RUSAGE_SELF);
				times[i] = contenders[i].run();
				cpus[i].push_back((children_cpu() - cpuBefore) / count);
				ownCpus[i].push_back((cpu_time(RUSAGE_SELF) - ownBefore) / count);
				if (times[i] < 0)
					status = 1;
			}
			printf("  text only %s, %d processors, round %d:", textOnly ? "on " : "off",
			       int(machine), round);
			for (size_t i = 0; i < contenders.size(); i++) {
				ratios[i].push_back(times[i] / times[0]);
				floorRatios[i].push_back(times[i] / times[floorIndex]);
				totals[i] += times[i];
				printf(" %s %.3f ms/file;", contenders[i].name.c_str(), 1000 * times[i] / count);
			}
			printf("\n");
			fflush(stdout);
		}
		printf("Text files only %s, %d processors:\n", textOnly ? "on" : "off", int(machine));
		const double floorCpu = median(cpus[floorIndex]);
		for (size_t i = 0; i < contenders.size(); i++) {
			double cpu = median(cpus[i]);
			printf("  %-15s %.3f ms/file, median ratio to the system() loop %.3f, to the %s "
			       "%.3f; CPU %.3f ms/file, %.2f of the bare command's; own threads' CPU "
			       "%.3f ms/file\n",
			       contenders[i].name.c_str(), 1000 * totals[i] / (rounds * count),
			       median(ratios[i]), floorName.c_str(), median(floorRatios[i]), 1000 * cpu,
			       cpu / floorCpu, 1000 * median(ownCpus[i]));
		}
		const double fullWidth = median(floorRatios[fullWidthIndex]);
		const double fullWidthCpu = median(cpus[fullWidthIndex]) / floorCpu;
		printf("  goals, %d processors: worker K=%d %.3f of the floor (at most 1.00: %s); its CPU "
		       "per file %.2f of the bare command's (at most 1.10: %s)\n",
		       int(machine), int(machine), fullWidth, verdict(fullWidth, 1.00), fullWidthCpu,
		       verdict(fullWidthCpu, 1.10));
		fflush(stdout);
	}

	looper->Lock();
	looper->Quit();
	remove_bench_folder(root);
	return status;
}
