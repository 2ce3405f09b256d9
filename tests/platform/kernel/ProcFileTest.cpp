#include <gtest/gtest.h>

#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/kernel/ProcFile.h"
#include "platform/support/Errors.h"

TEST(ProcFileTest, ReadsALivingProcessAndTellsAGoneOneApart)
{
	pid_t gone = fork();
	ASSERT_GE(gone, 0);
	if (gone == 0)
		_exit(0);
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
