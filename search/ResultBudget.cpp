#include "search/ResultBudget.h"

#include <algorithm>
#include <atomic>
#include <unistd.h>

namespace {

// What the limits are set from: the program's share of the machine's memory, what it takes
// before any result, and what a listed row costs on top of its text (the window's row, the
// display's copy and the report on its way), as measured with a million rows.
constexpr int64 kMemoryCap = int64(1536) << 20;
constexpr int64 kBaseCost = int64(160) << 20;
constexpr int64 kRowCost = 200;
// A byte of text is held by the report, the window's row and the display's copy.
constexpr int64 kTextCopies = 3;
constexpr int64 kWantedRows = 2000000;

std::atomic<int64> gTestRows{0};
std::atomic<int64> gTestBytes{0};

int64 physical_memory()
{
	const long pages = sysconf(_SC_PHYS_PAGES);
	const long pageSize = sysconf(_SC_PAGESIZE);
	if (pages <= 0 || pageSize <= 0)
		return int64(4) << 30;
	return int64(pages) * int64(pageSize);
}

} // namespace

ResultBudget::Limits ResultBudget::DefaultLimits(int64 physicalMemory)
{
	const int64 share = std::min(kMemoryCap, physicalMemory / 4);
	const int64 forRows = std::max<int64>(share - kBaseCost, 0);
	// Rows take at most half of what is there; their texts the rest.
	Limits limits;
	limits.rows = std::min(kWantedRows, forRows / 2 / kRowCost);
	limits.bytes = (forRows - limits.rows * kRowCost) / kTextCopies;
	return limits;
}

ResultBudget::Limits ResultBudget::RunLimits()
{
	Limits limits{gTestRows.load(), gTestBytes.load()};
	if (limits.rows > 0 || limits.bytes > 0)
		return limits;
	static const Limits defaults = DefaultLimits(physical_memory());
	return defaults;
}

void ResultBudget::SetRunLimitsForTests(Limits limits)
{
	gTestRows = limits.rows;
	gTestBytes = limits.bytes;
}

bool ResultBudget::Take(int64 rows, int64 bytes)
{
	if (!Fits(rows, bytes)) {
		fFull = true;
		return false;
	}
	fRows -= rows;
	fBytes -= bytes;
	return true;
}

void ResultBudget::Charge(int64 rows, int64 bytes)
{
	fRows -= rows;
	fBytes -= bytes;
}
