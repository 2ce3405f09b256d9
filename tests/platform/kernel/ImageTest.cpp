/*
 * Checks the walk over the executable and libraries loaded in a process, which yields one image
 * per call. The cookie carries the position: it starts at 0 and grows by one with each image
 * found.
 */
#include "platform/kernel/Image.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <string>

namespace {

// A function whose address must lie in the executable's text segment.
int marker_function()
{
	return 7;
}

// The range is half open, so start + size lies outside. Integers are compared because the order of
// unrelated pointers is unspecified.
bool contains(const void* start, int32 size, const void* address)
{
	auto begin = reinterpret_cast<uintptr_t>(start);
	auto at = reinterpret_cast<uintptr_t>(address);
	return at >= begin && at < begin + uintptr_t(size);
}

TEST(ImageTest, WalkFindsExecutableFirstAndTheLibrariesAfter)
{
	char self[PATH_MAX] = {};
	// readlink() writes no terminating zero; the byte held back from the zeroed array supplies it.
	ASSERT_GT(readlink("/proc/self/exe", self, sizeof(self) - 1), 0);

	int32 cookie = 0;
	image_info info;
	ASSERT_EQ(get_next_image_info(B_CURRENT_TEAM, &cookie, &info), B_OK);
	EXPECT_EQ(cookie, 1);
	EXPECT_EQ(info.type, B_APP_IMAGE);
	EXPECT_EQ(std::string(info.name), self);
	EXPECT_TRUE(contains(info.text, info.text_size, reinterpret_cast<void*>(&marker_function)))
	    << "the executable's text segment does not hold its code";
	EXPECT_EQ(marker_function(), 7);

	bool foundLibc = false;
	bool getpidInLibc = false;
	int32 count = 1;
	// The walk goes on with the process's own id, which must mean the same team as B_CURRENT_TEAM.
	while (get_next_image_info(getpid(), &cookie, &info) == B_OK) {
		count++;
		EXPECT_EQ(info.type, B_LIBRARY_IMAGE);
		std::string name = info.name;
		if (name.find("libc.so") != std::string::npos) {
			foundLibc = true;
			getpidInLibc = contains(info.text, info.text_size, reinterpret_cast<void*>(&getpid));
		}
	}
	// The call that failed at the end must not have moved the cookie.
	EXPECT_EQ(cookie, count);
	EXPECT_TRUE(foundLibc);
	EXPECT_TRUE(getpidInLibc) << "getpid does not lie in the text of libc";
}

TEST(ImageTest, RefusesOtherTeamsBadArgumentsAndThePastEnd)
{
	image_info info;
	int32 cookie = 0;
	EXPECT_EQ(get_next_image_info(getpid() + 1, &cookie, &info), B_BAD_TEAM_ID);
	EXPECT_EQ(get_next_image_info(B_CURRENT_TEAM, nullptr, &info), B_BAD_VALUE);
	EXPECT_EQ(get_next_image_info(B_CURRENT_TEAM, &cookie, nullptr), B_BAD_VALUE);
	cookie = -1;
	EXPECT_EQ(get_next_image_info(B_CURRENT_TEAM, &cookie, &info), B_BAD_VALUE);
	cookie = 100000;
	EXPECT_EQ(get_next_image_info(B_CURRENT_TEAM, &cookie, &info), B_ENTRY_NOT_FOUND);
	EXPECT_EQ(cookie, 100000);
}

} // namespace
