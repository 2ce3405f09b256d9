#pragma once

// DescriptorLimit: makes sure the program has the open files it needs before the display
// library starts. That library aborts the program when it runs out of descriptors while it sets
// up (its wake-up pipes, the X connection), and every search holds a folder reader per level
// and a few descriptors per grep in flight. Called once by main, on the main thread.

#include <sys/resource.h>

#include "platform/support/SupportDefs.h"

class DescriptorLimit {
public:
	// Fewer than this and the display library cannot start at all.
	static constexpr rlim_t kNeeded = 32;
	// The soft limit is raised to this much when the hard limit allows it.
	static constexpr rlim_t kWanted = 1024;

	// Raises the soft limit of open files toward kWanted, never past the hard limit, and never
	// lowers it. B_OK when the program then has at least kNeeded; B_NO_MEMORY (with the limit in
	// *limit) when it cannot have them, so that main can refuse to start with a clear message.
	[[nodiscard]] static status_t Ensure(rlim_t* limit);

	// The soft limit to ask for, given the current soft and hard limits.
	static rlim_t Wanted(rlim_t soft, rlim_t hard);
};
