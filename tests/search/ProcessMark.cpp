#include "tests/search/ProcessMark.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

ProcessMark::ProcessMark()
{
	fEntry = "RUMMIXFINDER_TEST_MARK=" + std::to_string(getpid()) + "-" +
	         std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
	setenv("RUMMIXFINDER_TEST_MARK", fEntry.substr(fEntry.find('=') + 1).c_str(), 1);
}

ProcessMark::~ProcessMark()
{
	// What a failed test left running would hold the test's output open and stall the suite.
	for (int pid : Processes())
		kill(pid, SIGKILL);
	unsetenv("RUMMIXFINDER_TEST_MARK");
}

std::vector<int> ProcessMark::Processes() const
{
	std::vector<int> found;
	DIR* proc = opendir("/proc");
	if (proc == nullptr) {
		ADD_FAILURE() << "cannot read /proc";
		return found;
	}
	while (dirent* entry = readdir(proc)) {
		char* end = nullptr;
		long pid = strtol(entry->d_name, &end, 10);
		if (*end != '\0' || pid <= 0 || pid == getpid())
			continue;
		std::ifstream in("/proc/" + std::string(entry->d_name) + "/environ", std::ios::binary);
		std::string variable;
		while (std::getline(in, variable, '\0')) {
			if (variable == fEntry) {
				found.push_back(int(pid));
				break;
			}
		}
	}
	closedir(proc);
	return found;
}

bool ProcessMark::WaitUntilNoneLeft(const std::vector<int>& keep, int timeoutSeconds) const
{
	return wait_until(
	    [&] {
		    for (int pid : Processes()) {
			    if (std::find(keep.begin(), keep.end(), pid) == keep.end())
				    return false;
		    }
		    return true;
	    },
	    timeoutSeconds);
}

bool wait_until(const std::function<bool()>& done, int timeoutSeconds)
{
	auto end = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
	while (!done()) {
		if (std::chrono::steady_clock::now() > end)
			return false;
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	}
	return true;
}
