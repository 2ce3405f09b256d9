// ProcessLauncher: where the child stands (group, session), what it inherits (signals,
// descriptors, standard input, environment), the reasons it fails with, and who reaps it; by
// posix_spawn, by the steps of a child that ends with its caller, and by those steps on an
// area, without waiting for the exec.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/kernel/LaunchArea.h"
#include "platform/kernel/ProcFile.h"
#include "platform/kernel/ProcessLauncher.h"
#include "tests/support/WaitUntil.h"

namespace {

typedef ProcessLauncher::Options Options;
typedef ProcessLauncher::Group Group;

// Fields of /proc/<pid>/stat after the command name: state, ppid, pgrp, session.
struct ProcessStat {
	char state = '?';
	pid_t parent = -1;
	pid_t group = -1;
	pid_t session = -1;
};

bool read_stat(pid_t pid, ProcessStat* stat)
{
	std::vector<std::string> fields;
	if (read_proc_stat(pid, &fields) != B_OK || fields.size() < 4)
		return false;
	stat->state = fields[0][0];
	stat->parent = pid_t(std::stol(fields[1]));
	stat->group = pid_t(std::stol(fields[2]));
	stat->session = pid_t(std::stol(fields[3]));
	return true;
}

// A hexadecimal signal set of /proc/<pid>/status ("SigBlk", "SigIgn").
unsigned long long signal_set(pid_t pid, const std::string& name)
{
	std::string text;
	if (read_proc_file(pid, "status", &text) != B_OK)
		return ~0ull;
	std::istringstream file(text);
	std::string line;
	while (std::getline(file, line)) {
		if (line.rfind(name + ":", 0) == 0)
			return std::stoull(line.substr(name.size() + 1), nullptr, 16);
	}
	return ~0ull;
}

unsigned long long bit(int signal)
{
	return 1ull << (signal - 1);
}

std::vector<char*> arguments(std::vector<std::string>& strings)
{
	std::vector<char*> pointers;
	for (std::string& string : strings)
		pointers.push_back(string.data());
	pointers.push_back(nullptr);
	return pointers;
}

// The three ways a child is started.
enum class Way { kSpawn, kEnding, kEndingUnwaited };
constexpr Way kWays[] = {Way::kSpawn, Way::kEnding, Way::kEndingUnwaited};

const char* way_name(Way way)
{
	switch (way) {
	case Way::kSpawn:
		return "by posix_spawn";
	case Way::kEnding:
		return "ending with the caller";
	case Way::kEndingUnwaited:
		return "ending with the caller, on an area";
	}
	return "";
}

// Options for `way`; `area` must outlive the child.
Options options_for(Way way, LaunchArea* area, Options options = Options())
{
	options.endWithCaller = way != Way::kSpawn;
	options.area = way == Way::kEndingUnwaited ? area : nullptr;
	return options;
}

// Starts a sleeping child, for looking at it from outside; killed and reaped by Stop.
pid_t start_sleeper(const Options& options)
{
	std::vector<std::string> strings{"sleep", "60"};
	std::vector<char*> argv = arguments(strings);
	pid_t pid = -1;
	EXPECT_EQ(ProcessLauncher::Start("/bin/sleep", argv.data(), options, &pid), B_OK);
	return pid;
}

void stop(pid_t pid)
{
	kill(pid, SIGKILL);
	int status;
	waitpid(pid, &status, 0);
}

// Runs a shell script through the launcher and waits for it; its exit status, or -1.
int run_script(const std::string& script, const Options& options)
{
	std::vector<std::string> strings{"sh", "-c", script};
	std::vector<char*> argv = arguments(strings);
	pid_t pid = -1;
	if (ProcessLauncher::Start("/bin/sh", argv.data(), options, &pid) != B_OK)
		return -1;
	int status = 0;
	if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
		return -1;
	return WEXITSTATUS(status);
}

} // namespace

TEST(ProcessLauncherTest, TheGroupOptionPlacesTheChild)
{
	struct Case {
		const char* name;
		Group group;
		bool ownGroup;
		bool ownSession;
	} cases[] = {
	    {"the caller's group", Group::kCallers, false, false},
	    {"a group of its own", Group::kOwn, true, false},
	    {"a session of its own", Group::kSession, true, true},
	};
	for (const Case& c : cases) {
		for (Way way : kWays) {
			// A session of its own is made by the child itself, so its start waits.
			if (way == Way::kEndingUnwaited && c.group == Group::kSession)
				continue;
			SCOPED_TRACE(c.name);
			SCOPED_TRACE(way_name(way));
			LaunchArea area;
			Options options;
			options.group = c.group;
			const pid_t pid = start_sleeper(options_for(way, &area, options));
			ASSERT_GT(pid, 0);
			ProcessStat stat;
			ASSERT_TRUE(read_stat(pid, &stat));
			EXPECT_EQ(stat.parent, getpid());
			EXPECT_EQ(stat.group, c.ownGroup ? pid : getpgrp());
			EXPECT_EQ(stat.session, c.ownSession ? pid : getsid(0));
			stop(pid);
		}
	}
}

TEST(ProcessLauncherTest, TheChildStartsWithNoBlockedSignalsAndTheDefaultActions)
{
	// As a toolkit or a signal watcher leaves the caller: SIGPIPE ignored, SIGTERM blocked.
	struct sigaction ignore = {}, old = {};
	ignore.sa_handler = SIG_IGN;
	ASSERT_EQ(sigaction(SIGPIPE, &ignore, &old), 0);
	sigset_t blocked, oldMask;
	sigemptyset(&blocked);
	sigaddset(&blocked, SIGTERM);
	ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &blocked, &oldMask), 0);

	// And a handler of ours, which the child must not keep.
	struct sigaction caught = {}, oldUsr1 = {};
	caught.sa_handler = [](int) {};
	ASSERT_EQ(sigaction(SIGUSR1, &caught, &oldUsr1), 0);

	pid_t pids[3];
	LaunchArea areas[3];
	for (Way way : kWays)
		pids[int(way)] = start_sleeper(options_for(way, &areas[int(way)]));
	pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);
	sigaction(SIGPIPE, &old, nullptr);
	sigaction(SIGUSR1, &oldUsr1, nullptr);
	for (Way way : kWays) {
		SCOPED_TRACE(way_name(way));
		const pid_t pid = pids[int(way)];
		// The child of an area may still be on its way to sleep's start.
		ASSERT_TRUE(wait_until([&] {
			std::string command;
			return read_proc_file(pid, "comm", &command) == B_OK && command == "sleep\n";
		}));
		ASSERT_GT(pid, 0);
		EXPECT_EQ(signal_set(pid, "SigBlk"), 0u);
		EXPECT_EQ(signal_set(pid, "SigIgn") & bit(SIGPIPE), 0u);
		EXPECT_EQ(signal_set(pid, "SigCgt"), 0u);
		stop(pid);
	}
}

TEST(ProcessLauncherTest, DescriptorsReachTheChildAsTheOptionsSay)
{
	struct Case {
		const char* name;
		bool closeOnExec;
		bool passOn;
		bool closeOthers;
		bool open;
	} cases[] = {
	    {"close-on-exec stays ours", true, false, false, false},
	    {"passed on at its own number", true, true, false, true},
	    {"inherited without close-on-exec", false, false, false, true},
	    {"not inherited when the others are closed", false, false, true, false},
	};
	for (const Case& c : cases) {
		for (Way way : kWays) {
			SCOPED_TRACE(c.name);
			SCOPED_TRACE(way_name(way));
			const int fd = open("/dev/null", O_RDONLY | (c.closeOnExec ? O_CLOEXEC : 0));
			ASSERT_GT(fd, 2);
			LaunchArea area;
			Options options;
			options.passOn = c.passOn ? fd : -1;
			options.closeOthers = c.closeOthers;
			options = options_for(way, &area, options);
			const std::string script = "test -e /proc/self/fd/" + std::to_string(fd);
			EXPECT_EQ(run_script(script, options), c.open ? 0 : 1);
			close(fd);
		}
	}
}

TEST(ProcessLauncherTest, StandardInputAndEnvironmentAreTheChosenOnes)
{
	for (Way way : kWays) {
		SCOPED_TRACE(way_name(way));
		int feed[2];
		ASSERT_EQ(pipe2(feed, O_CLOEXEC), 0);
		ASSERT_EQ(write(feed[1], "fed\n", 4), 4);
		close(feed[1]);
		char only[] = "ONLY=this";
		char* environment[] = {only, nullptr};
		struct Case {
			const char* name;
			int input;
			char* const* environment;
			const char* script;
		} cases[] = {
		    {"from /dev/null", ProcessLauncher::kNullInput, nullptr, "test -z \"$(cat)\""},
		    {"from a descriptor", feed[0], nullptr, "test \"$(cat)\" = fed"},
		    {"our input and environment by default", ProcessLauncher::kInheritInput, nullptr,
		     "test -n \"$PATH\""},
		    {"the given environment only", ProcessLauncher::kNullInput, environment,
		     "test \"$ONLY\" = this && test -z \"$HOME\""},
		};
		for (const Case& c : cases) {
			SCOPED_TRACE(c.name);
			LaunchArea area;
			Options options;
			options.standardInput = c.input;
			options.environment = c.environment;
			options = options_for(way, &area, options);
			EXPECT_EQ(run_script(c.script, options), 0);
		}
		close(feed[0]);
	}
}

TEST(ProcessLauncherTest, FailuresCarryTheirReason)
{
	char script[] = "/tmp/process-launcher-test-XXXXXX";
	const int fd = mkstemp(script);
	ASSERT_GE(fd, 0);
	close(fd); // mode 0600: not executable
	Options bad;
	bad.passOn = 5;
	bad.closeOthers = true;
	Options unkept;
	unkept.reapWhenDone = true;
	unkept.endWithCaller = true;
	Options ending;
	ending.endWithCaller = true;
	struct Case {
		const char* name;
		const char* path;
		Options options;
		status_t expected;
	} cases[] = {
	    {"a missing program", "/nonexistent/program", Options(), B_ENTRY_NOT_FOUND},
	    {"a file that is not executable", script, Options(), B_PERMISSION_DENIED},
	    {"options that do not go together", "/bin/true", bad, B_BAD_VALUE},
	    {"a child reaped by nobody cannot end with its caller", "/bin/true", unkept, B_BAD_VALUE},
	    {"a missing program, ending with the caller", "/nonexistent/program", ending,
	     B_ENTRY_NOT_FOUND},
	    {"a file that is not executable, ending with the caller", script, ending,
	     B_PERMISSION_DENIED},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		std::vector<std::string> strings{"program"};
		std::vector<char*> argv = arguments(strings);
		pid_t pid = -1;
		EXPECT_EQ(ProcessLauncher::Start(c.path, argv.data(), c.options, &pid), c.expected);
		EXPECT_EQ(pid, -1);
	}

	// On an area the start need not wait for the exec: the reason then comes with the child's
	// end, and a child that executes leaves no reason from the one before.
	LaunchArea area;
	const Options onArea = options_for(Way::kEndingUnwaited, &area);
	Options inSession = onArea;
	inSession.group = Group::kSession;
	Options notEnding;
	notEnding.area = &area;
	struct AreaCase {
		const char* name;
		const char* path;
		Options options;
		status_t expected;
	} areaCases[] = {
	    {"an area for a session of its own", "/bin/true", inSession, B_BAD_VALUE},
	    {"an area for a child that does not end with its caller", "/bin/true", notEnding,
	     B_BAD_VALUE},
	    {"a missing program, on an area", "/nonexistent/program", onArea, B_ENTRY_NOT_FOUND},
	    {"a file that is not executable, on an area", script, onArea, B_PERMISSION_DENIED},
	    {"a program that runs, on the same area", "/bin/true", onArea, B_OK},
	};
	for (const AreaCase& c : areaCases) {
		SCOPED_TRACE(c.name);
		std::vector<std::string> strings{"program"};
		std::vector<char*> argv = arguments(strings);
		pid_t pid = -1;
		const status_t started = ProcessLauncher::Start(c.path, argv.data(), c.options, &pid);
		if (c.expected == B_BAD_VALUE || !ProcessLauncher::StartsWithoutWaiting()) {
			EXPECT_EQ(started, c.expected);
			if (started == B_OK)
				stop(pid);
			continue;
		}
		ASSERT_EQ(started, B_OK);
		ASSERT_GT(pid, 0);
		int status = -1;
		ASSERT_EQ(waitpid(pid, &status, 0), pid);
		ASSERT_TRUE(WIFEXITED(status));
		EXPECT_EQ(WEXITSTATUS(status), c.expected == B_OK ? 0 : 127);
		EXPECT_EQ(area.StartError(), c.expected);
	}
	unlink(script);
}

TEST(ProcessLauncherTest, OnAnAreaTheChildKeepsWhatItWasGivenWhateverTheCallerDoesNext)
{
	// Everything the child reads, overwritten as soon as Start returns: the child executes with
	// what it was given.
	std::string path = "/bin/sh";
	std::vector<std::string> strings{"sh", "-c", "test \"$WORD\" = kept && test \"$0\" = kept",
	                                 "kept"};
	std::vector<char*> argv = arguments(strings);
	std::string word = "WORD=kept";
	char* environment[] = {word.data(), nullptr};
	std::string errors = "/dev/null";
	LaunchArea area;
	Options options = options_for(Way::kEndingUnwaited, &area);
	options.environment = environment;
	options.standardErrorPath = errors.c_str();
	pid_t pid = -1;
	ASSERT_EQ(ProcessLauncher::Start(path.c_str(), argv.data(), options, &pid), B_OK);
	for (std::string* text : {&path, &word, &errors, &strings[0], &strings[2], &strings[3]})
		std::fill(text->begin(), text->end(), 'x');

	int status = -1;
	ASSERT_EQ(waitpid(pid, &status, 0), pid);
	ASSERT_TRUE(WIFEXITED(status));
	EXPECT_EQ(WEXITSTATUS(status), 0);
	EXPECT_EQ(area.StartError(), B_OK);
}

TEST(ProcessLauncherTest, AChildNobodyWaitsForIsReapedWhenItEnds)
{
	std::vector<std::string> strings{"true"};
	std::vector<char*> argv = arguments(strings);
	Options reaped;
	reaped.reapWhenDone = true;
	pid_t pid = -1;
	ASSERT_EQ(ProcessLauncher::Start("/bin/true", argv.data(), reaped, &pid), B_OK);
	// Gone from the process table without a wait of ours: no zombie is left.
	const std::string entry = "/proc/" + std::to_string(pid);
	struct stat st;
	EXPECT_TRUE(wait_until([&] { return stat(entry.c_str(), &st) != 0; }));

	// Without the option the child waits for the caller, as a zombie, and is the caller's.
	ASSERT_EQ(ProcessLauncher::Start("/bin/true", argv.data(), Options(), &pid), B_OK);
	ProcessStat child;
	EXPECT_TRUE(wait_until([&] { return read_stat(pid, &child) && child.state == 'Z'; }));
	int status = -1;
	EXPECT_EQ(waitpid(pid, &status, 0), pid);
	EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(ProcessLauncherTest, AChildEndingWithItsCallerEndsWhenTheCallingThreadEnds)
{
	// A child of each way from a thread that then ends: only the ones meant to end with it go,
	// even through the program they execute (the shell runs sleep in its own place).
	pid_t pids[3] = {-1, -1, -1};
	LaunchArea areas[3];
	std::thread caller([&] {
		for (Way way : kWays) {
			std::vector<std::string> strings{"sh", "-c", "exec sleep 60"};
			std::vector<char*> argv = arguments(strings);
			EXPECT_EQ(ProcessLauncher::Start("/bin/sh", argv.data(),
			                                 options_for(way, &areas[int(way)]), &pids[int(way)]),
			          B_OK);
		}
		// All have executed sleep before the thread ends.
		EXPECT_TRUE(wait_until([&] {
			for (pid_t pid : pids) {
				std::string command;
				if (read_proc_file(pid, "comm", &command) != B_OK || command != "sleep\n")
					return false;
			}
			return true;
		}));
	});
	caller.join();
	for (pid_t pid : pids)
		ASSERT_GT(pid, 0);

	for (Way way : {Way::kEnding, Way::kEndingUnwaited}) {
		SCOPED_TRACE(way_name(way));
		int status = 0;
		ASSERT_EQ(waitpid(pids[int(way)], &status, 0), pids[int(way)]);
		EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
	}
	ProcessStat stat;
	ASSERT_TRUE(read_stat(pids[int(Way::kSpawn)], &stat));
	EXPECT_NE(stat.state, 'Z') << "a child not meant to end with its caller ended";
	stop(pids[int(Way::kSpawn)]);
}

TEST(ProcessLauncherTest, AnEndDescriptorTellsTheChildsEndAndIsNotNeededToStartIt)
{
	if (!ProcessLauncher::GivesEndDescriptors())
		GTEST_SKIP() << "this build's starts give no end descriptor";
	for (Way way : {Way::kEnding, Way::kEndingUnwaited}) {
		SCOPED_TRACE(way_name(way));
		std::vector<std::string> strings{"true"};
		std::vector<char*> argv = arguments(strings);
		LaunchArea area;
		Options options = options_for(way, &area);
		int end = -1;
		options.endDescriptor = &end;
		pid_t pid = -1;
		ASSERT_EQ(ProcessLauncher::Start("/bin/true", argv.data(), options, &pid), B_OK);
		ASSERT_GE(end, 0);
		pollfd ended = {end, POLLIN, 0};
		EXPECT_EQ(poll(&ended, 1, int(kWaitBound.count())), 1);
		int status = -1;
		EXPECT_EQ(waitpid(pid, &status, 0), pid);
		close(end);

#if !defined(__SANITIZE_THREAD__)
		// With no descriptor left the child still starts, without one. (Under ThreadSanitizer
		// the child is forked, and a pipe tells of a failed exec: that start needs two.)
		struct rlimit saved;
		ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
		struct rlimit lowered = saved;
		lowered.rlim_cur = 64;
		ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
		std::vector<int> filling;
		for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
			filling.push_back(fd);
		end = 7;
		pid = -1;
		const status_t started = ProcessLauncher::Start("/bin/true", argv.data(), options, &pid);
		for (int fd : filling)
			close(fd);
		ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
		ASSERT_EQ(started, B_OK);
		EXPECT_EQ(end, -1);
		ASSERT_EQ(waitpid(pid, &status, 0), pid);
		EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
#endif
	}
}
