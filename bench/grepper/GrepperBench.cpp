// Measures a search over a tree of small files against the floor of its design: a plain loop
// that runs the same grep command lines with system() and reads each output back. The two run
// side by side in each round, so that they meet the same load; the bench prints the median
// ratio of their times over several rounds, with "Text files only" off and on.
//
//   grepper_bench [files] [rounds]      (defaults: 5000 files, 5 rounds)

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ftw.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "model/MessageCodes.h"
#include "model/Model.h"
#include "platform/app/Looper.h"
#include "platform/storage/EntryRef.h"
#include "search/Grepper.h"

namespace {

using Clock = std::chrono::steady_clock;

// Counts reports and wakes the bench when the search has ended.
class CountingLooper : public BLooper {
public:
	CountingLooper() : BLooper("bench target") {}

	void MessageReceived(BMessage* message) override
	{
		std::lock_guard<std::mutex> lock(fLock);
		if (message->what == MSG_REPORT_RESULT)
			fResults++;
		if (message->what == MSG_REPORT_FILE_NAME)
			fFiles++;
		if (message->what == MSG_SEARCH_FINISHED) {
			fFinished = true;
			fDone.notify_all();
		}
	}

	void Reset()
	{
		std::lock_guard<std::mutex> lock(fLock);
		fFinished = false;
		fResults = 0;
		fFiles = 0;
	}

	void WaitUntilFinished(int* files, int* results)
	{
		std::unique_lock<std::mutex> lock(fLock);
		fDone.wait(lock, [&] { return fFinished; });
		*files = fFiles;
		*results = fResults;
	}

private:
	std::mutex fLock;
	std::condition_variable fDone;
	bool fFinished = false;
	int fResults = 0;
	int fFiles = 0;
};

int remove_one(const char* path, const struct stat*, int, struct FTW*)
{
	return remove(path);
}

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

// The floor: one system() per file with the worker's command line, and the output read back.
double run_system_loop(const std::vector<std::string>& files, const std::string& tempFile,
                       int* results)
{
	char buffer[1024];
	*results = 0;
	auto start = Clock::now();
	for (const std::string& path : files) {
		std::string command =
		    "/bin/grep -hn -i \"needle\" \"" + escaped(path) + "\" > \"" + escaped(tempFile) + "\"";
		int status = system(command.c_str());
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

double run_grepper(Model* model, CountingLooper* looper, int* files, int* results)
{
	looper->Reset();
	auto start = Clock::now();
	Grepper grepper("needle", model);
	grepper.Start();
	looper->WaitUntilFinished(files, results);
	return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> values)
{
	std::sort(values.begin(), values.end());
	size_t middle = values.size() / 2;
	if (values.size() % 2 == 1)
		return values[middle];
	return (values[middle - 1] + values[middle]) / 2;
}

} // namespace

int main(int argc, char** argv)
{
	int count = argc > 1 ? atoi(argv[1]) : 5000;
	int rounds = argc > 2 ? atoi(argv[2]) : 5;
	if (count <= 0 || rounds <= 0) {
		fprintf(stderr, "usage: grepper_bench [files] [rounds]\n");
		return 2;
	}

	char templ[] = "/tmp/rummixfinder-bench-XXXXXX";
	if (mkdtemp(templ) == nullptr) {
		perror("mkdtemp");
		return 1;
	}
	const std::string root = templ;
	const std::string runtime = root + "/runtime";
	mkdir(runtime.c_str(), 0700);
	setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
	const std::string treeRoot = root + "/tree";
	mkdir(treeRoot.c_str(), 0755);
	std::vector<std::string> files = make_tree(treeRoot, count);
	const std::string tempFile = root + "/system-output";

	CountingLooper* looper = new CountingLooper();
	looper->Run();

	printf("%d files, %d rounds\n", count, rounds);
	for (bool textOnly : {false, true}) {
		Model model;
		model.fTextOnly = textOnly;
		model.fTarget = looper;
		get_ref_for_path(treeRoot.c_str(), &model.fDirectory);

		std::vector<double> ratios;
		double grepperTotal = 0;
		double systemTotal = 0;
		for (int round = 0; round < rounds; round++) {
			int searched = 0;
			int grepperResults = 0;
			int systemResults = 0;
			double grepperTime = 0;
			double systemTime = 0;
			// Both run at the same time, each a chain of one process after another, so that
			// a change in the machine's load during the round weighs on both alike.
			std::thread loop(
			    [&] { systemTime = run_system_loop(files, tempFile, &systemResults); });
			grepperTime = run_grepper(&model, looper, &searched, &grepperResults);
			loop.join();
			if (searched != count || grepperResults != systemResults) {
				fprintf(stderr, "round %d: searched %d of %d files, %d results against %d\n", round,
				        searched, count, grepperResults, systemResults);
				return 1;
			}
			ratios.push_back(grepperTime / systemTime);
			grepperTotal += grepperTime;
			systemTotal += systemTime;
			printf("  text only %s, round %d: worker %.3f ms/file, system loop %.3f ms/file, "
			       "ratio %.3f\n",
			       textOnly ? "on " : "off", round, 1000 * grepperTime / count,
			       1000 * systemTime / count, grepperTime / systemTime);
			fflush(stdout);
		}
		printf("Text files only %s: median ratio %.3f (worker %.3f ms/file, system loop %.3f "
		       "ms/file)\n",
		       textOnly ? "on" : "off", median(ratios), 1000 * grepperTotal / (rounds * count),
		       1000 * systemTotal / (rounds * count));
		fflush(stdout);
	}

	looper->Lock();
	looper->Quit();
	nftw(root.c_str(), remove_one, 32, FTW_DEPTH | FTW_PHYS);
	return 0;
}
