/*
 * Works out a soft limit, tries to set it, and judges by the limit then in force, so a refused
 * raise matters only below kNeeded.
 */
#include "app/DescriptorLimit.h"

#include <algorithm>

rlim_t DescriptorLimit::Wanted(rlim_t soft, rlim_t hard)
{
	if (soft == RLIM_INFINITY || soft >= kWanted)
		return soft;
	// With soft 256, a hard limit of 512 gives 512 and one of 4096 gives 1024.
	return hard == RLIM_INFINITY ? kWanted : std::max(soft, std::min(hard, kWanted));
}

status_t DescriptorLimit::Ensure(rlim_t* limit)
{
	struct rlimit current;
	if (getrlimit(RLIMIT_NOFILE, &current) != 0)
		return B_OK; // nothing to go by: let the program try
	rlim_t wanted = Wanted(current.rlim_cur, current.rlim_max);
	if (wanted != current.rlim_cur) {
		struct rlimit raised = current;
		raised.rlim_cur = wanted;
		if (setrlimit(RLIMIT_NOFILE, &raised) == 0)
			current = raised;
	}
	if (limit != nullptr)
		*limit = current.rlim_cur;
	return current.rlim_cur >= kNeeded ? B_OK : B_NO_MEMORY;
}
