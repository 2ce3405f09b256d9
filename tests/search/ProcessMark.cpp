#include "tests/search/ProcessMark.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>
#include <thread>
#include <unistd.h>

#include "platform/kernel/ProcFile.h"
#include "platform/support/Errors.h"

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

namespace {

// The environment of a process; empty while it cannot be read for the moment (the process is
// between two programs or on its way out), nothing when it cannot be read at all (gone, or
// another user's).
std::optional<std::string> environment_of(pid_t pid)
{
	std::string environment;
	status_t status = read_proc_file(pid, "environ", &environment);
	if (status == B_FROM_POSIX_ERROR(ESRCH))
		return std::string();
	if (status != B_OK)
		return std::nullopt;
	return environment;
}

// A process whose environment can be empty for a reason other than an exec in progress: a
// kernel thread has none, a zombie or an exiting process no longer has one.
bool has_no_environment_to_wait_for(pid_t pid)
{
	constexpr pid_t kKernelThreads = 2;
	std::vector<std::string> fields;
	if (read_proc_stat(pid, &fields) != B_OK || fields.size() < 2)
		return true;
	const std::string& state = fields[0];
	return state == "Z" || state == "X" || pid == kKernelThreads ||
	       std::stol(fields[1]) == kKernelThreads;
}

// The environment of a process, looked at again for a moment while it reads empty: during an
// exec the old one is gone before the new one is in place.
std::string settled_environment_of(pid_t pid)
{
	std::optional<std::string> environment = environment_of(pid);
	for (int i = 0;
	     i < 50 && environment && environment->empty() && !has_no_environment_to_wait_for(pid);
	     i++) {
		std::this_thread::sleep_for(std::chrono::microseconds(200));
		environment = environment_of(pid);
	}
	return environment.value_or(std::string());
}

bool holds_entry(const std::string& environment, const std::string& entry)
{
	std::istringstream in(environment);
	std::string variable;
	while (std::getline(in, variable, '\0')) {
		if (variable == entry)
			return true;
	}
	return false;
}

} // namespace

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
		if (holds_entry(settled_environment_of(pid_t(pid)), fEntry))
			found.push_back(int(pid));
	}
	closedir(proc);
	return found;
}

bool ProcessMark::WaitUntilNoneLeft(const std::vector<int>& keep,
                                    std::chrono::milliseconds timeout) const
{
	return wait_until(
	    [&] {
		    for (int pid : Processes()) {
			    if (std::find(keep.begin(), keep.end(), pid) == keep.end())
				    return false;
		    }
		    return true;
	    },
	    timeout);
}
