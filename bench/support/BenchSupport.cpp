/*
 * Gives benchmarks throwaway folders, points the process's environment at them, and takes the
 * median of timings; a private session builds on the plain folder and leaves the environment alone
 * when that fails.
 */
#include "bench/support/BenchSupport.h"

#include <ftw.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace {

int remove_one(const char* path, const struct stat*, int, struct FTW*)
{
	return remove(path);
}

} // namespace

std::string make_bench_folder(std::string pattern)
{
	// mkdtemp fills in the X's in place, so the by-value pattern becomes the result.
	if (mkdtemp(pattern.data()) == nullptr) {
		perror("mkdtemp");
		return std::string();
	}
	return pattern;
}

std::string make_private_session(std::string pattern)
{
	const std::string root = make_bench_folder(std::move(pattern));
	if (root.empty())
		return root;
	mkdir((root + "/home").c_str(), 0700);
	mkdir((root + "/config").c_str(), 0700);
	mkdir((root + "/run").c_str(), 0700);
	setenv("HOME", (root + "/home").c_str(), 1);
	setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
	setenv("XDG_RUNTIME_DIR", (root + "/run").c_str(), 1);
	return root;
}

void use_temp_folder_in(const std::string& root)
{
	const std::string temp = root + "/tmp";
	mkdir(temp.c_str(), 0700);
	setenv("TMPDIR", temp.c_str(), 1);
}

void remove_bench_folder(const std::string& root)
{
	// FTW_DEPTH reaches a folder after its contents, since remove needs it empty; a failed remove
	// ends the walk.
	nftw(root.c_str(), remove_one, 32, FTW_DEPTH | FTW_PHYS);
}

double median(std::vector<double> values)
{
	// Needs at least one value; 4, 1, 3, 2 gives (2 + 3) / 2 = 2.5.
	std::sort(values.begin(), values.end());
	size_t middle = values.size() / 2;
	return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}
