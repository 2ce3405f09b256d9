#pragma once

// How many greps one search keeps in flight: one per processor this process may run on, as
// sched_getaffinity reports them (so that taskset and cgroup limits are honoured), at most 16.
// Any thread may ask; the test seam is meant to be set before a search starts.

#include "platform/support/SupportDefs.h"

constexpr int32 kMaxSearchWidth = 16;

int32 search_width();
// Test and benchmark seam: searches keep `width` greps in flight (at most 16); 0 or less returns
// to the processor count. Returns the width set before.
int32 set_search_width_for_testing(int32 width);
