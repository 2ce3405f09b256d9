// Running grep's command line through the shell from several threads.

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/kernel/ProcessLauncher.h"
#include "search/SearchPaths.h"
#include "search/ShellCommand.h"
#include "tests/search/ProcessMark.h"
#include "tests/support/WaitUntil.h"

namespace {

struct EnvironmentCase {
	const char* name;
	const char* command;
	int exitCode;
};

// The locale that grep gets is the decoder's to choose (FileDecoderTest).
const EnvironmentCase kEnvironmentCases[] = {
    {"the user's locale stays", "test \"$LC_ALL\" = C.UTF-8", 0},
    {"the rest of the environment stays", "test \"$RUMMIXFINDER_PROBE\" = kept", 0},
    {"the exit code comes back", "exit 3", 3},
    {"a missing program is the shell's 127", "/no/such/program", 127},
};

TEST(ShellCommandTest, RunsInTheChosenEnvironment)
{
	setenv("LC_ALL", "C.UTF-8", 1);
	setenv("RUMMIXFINDER_PROBE", "kept", 1);
	for (const EnvironmentCase& row : kEnvironmentCases) {
		SCOPED_TRACE(row.name);
		int waitStatus = -1;
		ASSERT_EQ(run_shell_command(row.command, &waitStatus), B_OK);
		ASSERT_TRUE(WIFEXITED(waitStatus));
		EXPECT_EQ(WEXITSTATUS(waitStatus), row.exitCode);
	}
	unsetenv("LC_ALL");
	unsetenv("RUMMIXFINDER_PROBE");
}

TEST(ShellCommandTest, AShellThatCannotRunIsAnError)
{
	set_shell_path_for_testing("/no/such/shell");
	int waitStatus = -1;
	EXPECT_LT(run_shell_command("true", &waitStatus), 0);
	set_shell_path_for_testing(nullptr);
	EXPECT_EQ(run_shell_command("true", &waitStatus), B_OK);
}

TEST(ShellCommandTest, TheShellInheritsNoDescriptorOfOurs)
{
	// Opened without close-on-exec, as a library of ours might.
	int fd = open("/dev/null", O_RDONLY);
	ASSERT_GE(fd, 3);
	int waitStatus = -1;
	std::string command = "test ! -e /proc/$$/fd/" + std::to_string(fd);
	ASSERT_EQ(run_shell_command(command.c_str(), &waitStatus), B_OK);
	close(fd);
	ASSERT_TRUE(WIFEXITED(waitStatus));
	EXPECT_EQ(WEXITSTATUS(waitStatus), 0);
	// Standard output is still there for grep's redirection to replace.
	ASSERT_EQ(run_shell_command("test -e /proc/$$/fd/1", &waitStatus), B_OK);
	EXPECT_EQ(WEXITSTATUS(waitStatus), 0);
}

TEST(ShellCommandTest, ThreadsGetTheirOwnChildsStatus)
{
	constexpr int kThreads = 12;
	int results[kThreads];
	std::vector<std::thread> threads;
	for (int i = 0; i < kThreads; i++) {
		threads.emplace_back([i, &results] {
			int waitStatus = -1;
			std::string command =
			    "sleep 0.0" + std::to_string(i % 5) + "; exit " + std::to_string(i);
			results[i] = -1;
			if (run_shell_command(command.c_str(), &waitStatus) == B_OK && WIFEXITED(waitStatus)) {
				results[i] = WEXITSTATUS(waitStatus);
			}
		});
	}
	for (std::thread& thread : threads)
		thread.join();
	for (int i = 0; i < kThreads; i++)
		EXPECT_EQ(results[i], i);
}

// A shell that puts one command in the background and waits in another: two processes of its
// group besides itself that would never end on their own.
const char kLongCommand[] = "sleep 600 & sleep 601; :";

struct KillCase {
	const char* what;
	bool all;
};

TEST(ShellCommandTest, KillEndsTheWholeGroupAndNothingElse)
{
	for (KillCase row : {KillCase{"Kill", false}, KillCase{"KillAll", true}}) {
		SCOPED_TRACE(row.what);
		ProcessMark mark;
		// Another child of ours, in our own group, as an editor the program launched.
		ShellCommand bystander;
		pid_t bystanderPid = -1;
		{
			std::string command = "exec sleep 602";
			ASSERT_EQ(bystander.Start(command.c_str()), B_OK);
		}
		// The pid comes from the look that found it: a process in the middle of an exec can be
		// missing from the next one for a moment.
		std::vector<int> seen;
		ASSERT_TRUE(wait_until([&] {
			seen = mark.Processes();
			return seen.size() == 1;
		}));
		bystanderPid = seen[0];

		ShellCommand first;
		ShellCommand second;
		ASSERT_EQ(first.Start(kLongCommand), B_OK);
		ASSERT_EQ(second.Start(kLongCommand), B_OK);
		// Each shell with its two sleeps.
		ASSERT_TRUE(wait_until([&] { return mark.Processes().size() == 7; }));
		if (row.all) {
			// KillAll reaches every command, the bystander's too: it is a ShellCommand here.
			ShellCommand::KillAll();
		} else {
			first.Kill();
			second.Kill();
		}
		for (ShellCommand* command : {&first, &second}) {
			int waitStatus = 0;
			ASSERT_EQ(command->Wait(&waitStatus), B_OK);
			EXPECT_TRUE(WIFSIGNALED(waitStatus) && WTERMSIG(waitStatus) == SIGKILL);
			EXPECT_FALSE(command->IsRunning());
			// A command killed by Kill starts nothing more.
			if (!row.all) {
				EXPECT_EQ(command->Start("true"), B_INTERRUPTED);
			}
		}
		std::vector<int> keep;
		if (!row.all)
			keep.push_back(bystanderPid);
		EXPECT_TRUE(mark.WaitUntilNoneLeft(keep))
		    << "left running: " << ::testing::PrintToString(mark.Processes());
		EXPECT_EQ(bystander.IsRunning(), true);
		if (!row.all) {
			EXPECT_EQ(kill(bystanderPid, 0), 0) << "a command that was not killed ended";
		}
		bystander.Kill();
		int waitStatus = 0;
		EXPECT_EQ(bystander.Wait(&waitStatus), B_OK);
	}
}

TEST(ShellCommandTest, TheShellReadsNothingFromOurStandardInput)
{
	// A pipe that stays open and empty as our standard input: a shell that read it would wait.
	int fds[2];
	ASSERT_EQ(pipe(fds), 0);
	int saved = dup(0);
	ASSERT_EQ(dup2(fds[0], 0), 0);
	int waitStatus = -1;
	status_t status = run_shell_command("test \"$(cat)\" = \"\"", &waitStatus);
	dup2(saved, 0);
	close(saved);
	close(fds[0]);
	close(fds[1]);
	ASSERT_EQ(status, B_OK);
	ASSERT_TRUE(WIFEXITED(waitStatus));
	EXPECT_EQ(WEXITSTATUS(waitStatus), 0);
}

} // namespace

TEST(ShellCommandTest, TheEndDescriptorTellsWhenTheShellHasEnded)
{
	// Only a command that is asked to gives one.
	ShellCommand unwatched;
	ASSERT_EQ(unwatched.Start("true"), B_OK);
	EXPECT_EQ(unwatched.EndDescriptor(), -1);
	int unwatchedStatus = 0;
	ASSERT_EQ(unwatched.Wait(&unwatchedStatus), B_OK);

	if (!ProcessLauncher::GivesEndDescriptors())
		GTEST_SKIP() << "this build's starts give no end descriptor";
	ShellCommand shell(true);
	EXPECT_EQ(shell.EndDescriptor(), -1);
	ASSERT_EQ(shell.Start("exec sleep 60"), B_OK);
	const int descriptor = shell.EndDescriptor();
	ASSERT_GE(descriptor, 0);
	pollfd end = {descriptor, POLLIN, 0};
	EXPECT_EQ(poll(&end, 1, 0), 0) << "the shell runs still";

	shell.Kill();
	end.revents = 0;
	EXPECT_EQ(poll(&end, 1, int(kWaitBound.count())), 1);
	EXPECT_NE(end.revents & POLLIN, 0);
	int waitStatus = 0;
	ASSERT_EQ(shell.Wait(&waitStatus), B_OK);
	EXPECT_TRUE(WIFSIGNALED(waitStatus) && WTERMSIG(waitStatus) == SIGKILL);
	// Closed by the wait.
	EXPECT_EQ(shell.EndDescriptor(), -1);
	EXPECT_EQ(fcntl(descriptor, F_GETFD), -1);
}
