// The search tests' main: RUMMIXFINDER_TEST_SEARCH_WIDTH, when set, fixes how many greps every
// search of the run keeps in flight, so that the same tests run one file at a time and wide.

#include <cstdlib>
#include <gtest/gtest.h>

#include "search/SearchWidth.h"

int main(int argc, char** argv)
{
	::testing::InitGoogleTest(&argc, argv);
	if (const char* width = getenv("RUMMIXFINDER_TEST_SEARCH_WIDTH"))
		(void)set_search_width_for_testing(atoi(width));
	return RUN_ALL_TESTS();
}
