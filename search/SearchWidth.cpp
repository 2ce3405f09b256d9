/*
 * Takes a positive test override, else counts the affinity mask, and clamps either one.
 */
#include "search/SearchWidth.h"

#include <algorithm>
#include <atomic>
#include <sched.h>

namespace {

std::atomic<int32> sWidthForTesting{0};

int32 processor_count()
{
	cpu_set_t set;
	CPU_ZERO(&set);
	// Fails, for one, when the kernel's mask outgrows cpu_set_t.
	if (sched_getaffinity(0, sizeof(set), &set) != 0)
		return 1;
	return std::max(1, CPU_COUNT(&set));
}

} // namespace

int32 search_width()
{
	int32 width = sWidthForTesting.load();
	if (width <= 0)
		width = processor_count();
	// An override of 40 gives 16.
	return std::clamp<int32>(width, 1, kMaxSearchWidth);
}

int32 set_search_width_for_testing(int32 width)
{
	return sWidthForTesting.exchange(width);
}
