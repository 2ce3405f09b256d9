#pragma once

// ResultBudget: how much of grep's output one search may still list. Every piece of output the
// worker reports becomes a row of the results list, with its text held by the window and again
// by the display; a search whose output has no end (one file with ten million matching lines)
// would take the machine's memory. So each run lists at most so many rows and so many bytes of
// their text; past that, lines are counted but not listed, and each file so cut gets one row
// saying how many of its lines were left out. The default limits keep the program within a
// quarter of the machine's memory, and never above 1.5 GB, while listing two million ordinary
// lines. A plain value; each run owns one and uses it from its worker thread only.

#include "platform/support/SupportDefs.h"

class ResultBudget {
public:
	struct Limits {
		int64 rows = 0;
		int64 bytes = 0;
	};

	// The limits a new run starts with: the defaults above, or those set for a test.
	static Limits RunLimits();
	// For tests: the limits of the runs that start from now on; {0, 0} goes back to the
	// defaults. Any thread, before the runs start.
	static void SetRunLimitsForTests(Limits limits);
	// The defaults for a machine with that much memory.
	static Limits DefaultLimits(int64 physicalMemory);

	explicit ResultBudget(Limits limits) : fRows(limits.rows), fBytes(limits.bytes) {}

	// Whether rows with that much text still fit.
	bool Fits(int64 rows, int64 bytes) const { return !fFull && rows <= fRows && bytes <= fBytes; }
	// Takes what fits; once something did not, nothing fits any more, so that a run never
	// lists a later, shorter line after leaving one out.
	bool Take(int64 rows, int64 bytes);
	// Rows that are listed whatever the budget (a file's own row, an error): they count, and
	// cost a few bytes each.
	void Charge(int64 rows, int64 bytes);
	// True once something was left out.
	bool IsFull() const { return fFull; }

private:
	int64 fRows;
	int64 fBytes;
	bool fFull = false;
};
