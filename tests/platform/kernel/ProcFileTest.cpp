/*
 * Tests the reading of /proc files by pid against real processes: the test itself, a child that
 * lives and children already reaped. Each test ends a child and waits for it before expecting
 * B_ENTRY_NOT_FOUND and an emptied output. The second also checks how the stat line is split.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/kernel/ProcFile.h"
#include "platform/support/Errors.h"

TEST(ProcFileTest, ReadsALivingProcessAndTellsAGoneOneApart)
{
	pid_t gone = fork();
	ASSERT_GE(gone, 0);
	if (gone == 0)
		_exit(0);
	// An ended child stays in /proc as a zombie until waited for, so the wait must come first.
	ASSERT_EQ(waitpid(gone, nullptr, 0), gone);

	struct Case {
		const char* what;
		pid_t pid;
		const char* name;
		status_t expected;
	};
	const Case cases[] = {
	    {"our own stat", getpid(), "stat", B_OK},
	    {"a file that does not exist", getpid(), "no-such-file", B_ENTRY_NOT_FOUND},
	    {"a process that has been reaped", gone, "stat", B_ENTRY_NOT_FOUND},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		std::string contents = "left over";
		EXPECT_EQ(read_proc_file(c.pid, c.name, &contents), c.expected);
		if (c.expected == B_OK) {
			// The whole file: the pid, the command in parentheses, and the fields after it.
			EXPECT_EQ(contents.rfind(std::to_string(getpid()) + " (", 0), 0u) << contents;
			EXPECT_EQ(contents.back(), '\n');
		} else {
			EXPECT_EQ(contents, "");
		}
	}
}

TEST(ProcFileTest, StatFieldsCountFromTheEndOfACommandNameWithBlanksAndParentheses)
{
	int ready[2];
	ASSERT_EQ(pipe(ready), 0);
	pid_t child = fork();
	ASSERT_GE(child, 0);
	if (child == 0) {
		// The line then reads like "123 (a) b (c) S ...": only the last closing parenthesis ends
		// the name.
		prctl(PR_SET_NAME, "a) b (c");
		char named = 'n';
		(void)!write(ready[1], &named, 1);
		pause();
		_exit(0);
	}
	char named = '\0';
	// Blocks until the child has renamed itself; an earlier read could see the old name.
	ASSERT_EQ(read(ready[0], &named, 1), 1);
	std::vector<std::string> fields;
	EXPECT_EQ(read_proc_stat(child, &fields), B_OK);
	kill(child, SIGKILL);
	waitpid(child, nullptr, 0);
	close(ready[0]);
	close(ready[1]);

	ASSERT_GE(fields.size(), 20u);
	EXPECT_EQ(fields[0].size(), 1u) << fields[0]; // the state, a letter
	EXPECT_EQ(fields[1], std::to_string(getpid()));
	// The start time is a count of clock ticks since boot.
	EXPECT_GT(std::stoull(fields[19]), 0u);

	EXPECT_EQ(read_proc_stat(child, &fields), B_ENTRY_NOT_FOUND);
	EXPECT_TRUE(fields.empty());
}
