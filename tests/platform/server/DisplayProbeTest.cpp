// Where no display can be opened the program says so in one line and ends with status 1,
// instead of letting the toolkit abort; where one can, it starts.

#include <gtest/gtest.h>

#include <cstdlib>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/server/DisplayProbe.h"
#include "tests/support/WaitUntil.h"

// Runs DisplayProbe in two ways. The first test starts a helper program in an environment built
// for each case, then judges it by its exit status and by what it wrote to standard error, which
// comes back through a pipe. The other two call DisplayProbe inside the test process and look at
// the returned status, the reason text and the environment it leaves behind. Those two edit this
// process's own variables, so the order is save, change, probe, restore.
extern char** environ;

namespace {

// The defaults stand for a run that failed: every early return in run_helper leaves exited false,
// which the caller's ASSERT_TRUE turns into a test failure.
struct Outcome {
	bool exited = false;
	int status = -1;
	std::string errors;
};

// Runs the helper with exactly the given environment, collecting its standard error.
Outcome run_helper(const std::vector<std::string>& environment)
{
	Outcome outcome;
	int pipeFds[2];
	if (pipe(pipeFds) != 0)
		return outcome;
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
	posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
	// Holds pointers into the strings of environment, so these must stay alive and unchanged until
	// posix_spawn has returned.
	std::vector<char*> envp;
	for (const std::string& entry : environment)
		envp.push_back(const_cast<char*>(entry.c_str()));
	envp.push_back(nullptr);
	char helper[] = RUMMIXFINDER_NO_DISPLAY_HELPER;
	char* argv[] = {helper, nullptr};
	pid_t pid = -1;
	const int spawned = posix_spawn(&pid, helper, &actions, nullptr, argv, envp.data());
	posix_spawn_file_actions_destroy(&actions);
	// The parent has to drop its own copy of the write end. While it is open, read never reports
	// end of file and the loop below runs until its deadline.
	close(pipeFds[1]);
	if (spawned != 0) {
		close(pipeFds[0]);
		return outcome;
	}
	// Read with a deadline so that a helper that hangs cannot hang the test.
	char buffer[4096];
	// Each round counts as a full 100 ms even if poll returns sooner, so there are at most 300
	// rounds and about 30 seconds of waiting.
	for (int waited = 0; waited < 30000;) {
		pollfd fd{pipeFds[0], POLLIN, 0};
		const int ready = poll(&fd, 1, 100);
		waited += 100;
		if (ready <= 0)
			continue;
		const ssize_t count = read(pipeFds[0], buffer, sizeof(buffer));
		if (count <= 0)
			break;
		outcome.errors.append(buffer, size_t(count));
	}
	close(pipeFds[0]);
	int status = 0;
	pid_t ended = 0;
	// With WNOHANG, waitpid gives 0 while the helper still runs, so the condition holds once it
	// has ended or waitpid has failed.
	wait_until([&] { return (ended = waitpid(pid, &status, WNOHANG)) != 0; });
	if (ended != pid) {
		// The second waitpid, without WNOHANG, collects the killed helper so that it does not stay
		// behind as a zombie.
		kill(pid, SIGKILL);
		waitpid(pid, &status, 0);
		return outcome;
	}
	outcome.exited = WIFEXITED(status);
	outcome.status = outcome.exited ? WEXITSTATUS(status) : -1;
	return outcome;
}

// Passes on only the listed variables that are set. DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM
// are left out, so a case sees a display only if its extra entries name one.
std::vector<std::string> base_environment()
{
	std::vector<std::string> environment;
	for (const char* name : {"HOME", "PATH", "XDG_RUNTIME_DIR", "ASAN_OPTIONS", "TSAN_OPTIONS",
	                         "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
		if (const char* value = getenv(name))
			environment.push_back(std::string(name) + "=" + value);
	}
	return environment;
}

} // namespace

TEST(DisplayProbeTest, NoDisplayEndsWithOneLineAndStatusOne)
{
	const struct {
		const char* name;
		std::vector<std::string> extra;
		int status;
	} cases[] = {
	    {"nothing names a display", {}, 1},
	    {"an X display that is not there", {"DISPLAY=:4242"}, 1},
	    {"a Wayland display that is not there",
	     {"QT_QPA_PLATFORM=wayland", "WAYLAND_DISPLAY=rummixfinder-none-0"},
	     1},
	    {"an unknown platform", {"QT_QPA_PLATFORM=nosuchplatform"}, 1},
	    {"the offscreen platform needs no display", {"QT_QPA_PLATFORM=offscreen"}, 0},
	};
	for (const auto& test : cases) {
		SCOPED_TRACE(test.name);
		std::vector<std::string> environment = base_environment();
		environment.insert(environment.end(), test.extra.begin(), test.extra.end());
		const Outcome outcome = run_helper(environment);
		// Exited, not killed by a signal (an abort would leave a core).
		ASSERT_TRUE(outcome.exited) << outcome.errors;
		EXPECT_EQ(outcome.status, test.status) << outcome.errors;
		if (test.status == 1) {
			EXPECT_EQ(outcome.errors.find("Rummixfinder: cannot open a display"), 0u)
			    << outcome.errors;
			// Exactly one line.
			EXPECT_EQ(outcome.errors.find('\n'), outcome.errors.size() - 1) << outcome.errors;
		}
	}
}

TEST(DisplayProbeTest, PlatformListsAreCheckedInOrder)
{
	const char* display = getenv("DISPLAY");
	// Copied into a string because the pointer from getenv may no longer be valid once the
	// environment changes.
	const std::string savedDisplay = display != nullptr ? display : "";
	// Without this the xcb case would depend on the machine running the test.
	unsetenv("DISPLAY");
	const struct {
		const char* platforms;
		bool usable;
		const char* reasonPart;
	} cases[] = {
	    {"offscreen", true, ""},
	    {"offscreen:fontengine=freetype", true, ""},
	    {"nosuchplatform", false, "not installed"},
	    {"nosuchplatform;offscreen", true, ""},
	    {"xcb", false, "DISPLAY is not set"},
	    {"", false, "no Qt platform"},
	};
	for (const auto& test : cases) {
		SCOPED_TRACE(test.platforms);
		std::string reason;
		const status_t status = DisplayProbe::CheckPlatforms(test.platforms, &reason);
		EXPECT_EQ(status == B_OK, test.usable);
		if (!test.usable) {
			EXPECT_NE(reason.find(test.reasonPart), std::string::npos) << reason;
		}
	}
	if (!savedDisplay.empty())
		setenv("DISPLAY", savedDisplay.c_str(), 1);
}

TEST(DisplayProbeTest, PrefersX11WhenADisplayIsNamed)
{
	const char* platform = getenv("QT_QPA_PLATFORM");
	const std::string savedPlatform = platform != nullptr ? platform : "";
	const char* display = getenv("DISPLAY");
	const std::string savedDisplay = display != nullptr ? display : "";
	unsetenv("QT_QPA_PLATFORM");
	setenv("DISPLAY", ":4242", 1);
	setenv("WAYLAND_DISPLAY", "wayland-4242", 1);

	std::string reason;
	// EXPECT rather than ASSERT, so that a mismatch still lets the restoring code below run.
	EXPECT_NE(DisplayProbe::Prepare(&reason), B_OK);
	// Prepare reports its choice through the environment: QT_QPA_PLATFORM was unset above, so a
	// value found here was put there by the call, even though the call failed.
	const char* chosen = getenv("QT_QPA_PLATFORM");
	EXPECT_STREQ(chosen != nullptr ? chosen : "", "xcb");
	EXPECT_NE(reason.find(":4242"), std::string::npos) << reason;

	unsetenv("WAYLAND_DISPLAY");
	if (savedDisplay.empty())
		unsetenv("DISPLAY");
	else
		setenv("DISPLAY", savedDisplay.c_str(), 1);
	if (savedPlatform.empty())
		unsetenv("QT_QPA_PLATFORM");
	else
		setenv("QT_QPA_PLATFORM", savedPlatform.c_str(), 1);
}
