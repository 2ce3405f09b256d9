#pragma once

// Finding the processes that a test started, wherever they have been reparented: the shells
// and greps of searches must all be gone once a search has ended.

#include <functional>
#include <string>
#include <vector>

#include "tests/support/WaitUntil.h"

// Marks every process that this test process starts from now on, through an environment
// variable of its own. The mark goes when the object does, and with it every marked process
// still running.
class ProcessMark {
public:
	ProcessMark();
	~ProcessMark();

	ProcessMark(const ProcessMark&) = delete;
	ProcessMark& operator=(const ProcessMark&) = delete;

	// The mark as an environment entry "NAME=value", for a process started with an
	// environment of its own.
	const std::string& Entry() const { return fEntry; }
	// The living processes, other than this one, that carry the mark (zombies carry none). A
	// process in the middle of an exec, whose environment reads empty for a moment, is looked at
	// again until it has one.
	std::vector<int> Processes() const;
	// Waits until no marked process but those in `keep` is alive; false on timeout.
	bool WaitUntilNoneLeft(const std::vector<int>& keep = {},
	                       std::chrono::milliseconds timeout = kWaitBound) const;

private:
	std::string fEntry;
};
