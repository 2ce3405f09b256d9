#include "app/DescriptorLimit.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct LimitCase {
	rlim_t soft;
	rlim_t hard;
	rlim_t expected;
};

TEST(DescriptorLimitTest, RaisesTheSoftLimitWithinTheHardOneAndNeverLowersIt)
{
	const LimitCase cases[] = {
	    {20, 4096, DescriptorLimit::kWanted}, // raised to what the program wants
	    {20, 100, 100},                       // as far as the hard limit lets it
	    {20, 20, 20},                         // nowhere to go
	    {2048, 4096, 2048},                   // more than wanted already: kept
	    {20, RLIM_INFINITY, DescriptorLimit::kWanted},
	    {RLIM_INFINITY, RLIM_INFINITY, RLIM_INFINITY},
	};
	for (const LimitCase& row : cases) {
		SCOPED_TRACE(testing::Message() << row.soft << "/" << row.hard);
		EXPECT_EQ(DescriptorLimit::Wanted(row.soft, row.hard), row.expected);
	}
}

// Runs Ensure in a child whose limits are `soft` and `hard`; the child's exit code says what
// Ensure returned (0 for B_OK, 1 otherwise) and the child checks the limit it left.
int ensure_in_child(rlim_t soft, rlim_t hard, rlim_t expectedSoft)
{
	pid_t pid = fork();
	if (pid == 0) {
		struct rlimit limits = {soft, hard};
		if (setrlimit(RLIMIT_NOFILE, &limits) != 0)
			_exit(3);
		rlim_t reported = 0;
		status_t status = DescriptorLimit::Ensure(&reported);
		struct rlimit after;
		getrlimit(RLIMIT_NOFILE, &after);
		if (after.rlim_cur != expectedSoft || reported != expectedSoft)
			_exit(2);
		_exit(status == B_OK ? 0 : 1);
	}
	int waitStatus = 0;
	waitpid(pid, &waitStatus, 0);
	return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -1;
}

TEST(DescriptorLimitTest, EnsureRaisesTheLimitOrRefusesWhenTooFewCanBeHad)
{
	struct rlimit mine;
	ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &mine), 0);
	if (mine.rlim_max != RLIM_INFINITY && mine.rlim_max < DescriptorLimit::kWanted)
		GTEST_SKIP() << "this process may not have " << DescriptorLimit::kWanted << " files";
	EXPECT_EQ(ensure_in_child(20, DescriptorLimit::kWanted, DescriptorLimit::kWanted), 0);
	EXPECT_EQ(ensure_in_child(40, 40, 40), 0);
	EXPECT_EQ(ensure_in_child(20, 20, 20), 1);
}

} // namespace
