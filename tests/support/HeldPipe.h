#pragma once

// A pipe among what a search reads, for holding the search open: grep waits on it for a writer
// (and then for data), so that a search that reaches it runs until the test releases it or
// cancels the search, however fast the machine. Chosen after a folder, it holds the search
// after the folder's files. A pipe is no text file: a search that takes only text files leaves
// it out.

#include <chrono>
#include <string>

#include "WaitUntil.h"

class HeldPipe {
public:
	HeldPipe() = default;
	// Lets go of a reader still waiting on the pipe.
	~HeldPipe();
	HeldPipe(const HeldPipe&) = delete;
	HeldPipe& operator=(const HeldPipe&) = delete;

	// Makes the pipe at path; false, with the reason in Error(), when it cannot.
	bool Make(const std::string& path);

	// Whether the search reached the pipe (opened it to read) within the bound; the pipe goes
	// on holding it.
	bool WaitReached(std::chrono::milliseconds timeout = kWaitBound);
	// Lets the search go on, once it has reached the pipe: it reads content, then the end.
	// False when it never reached the pipe or the content could not be written.
	bool Release(const std::string& content = "", std::chrono::milliseconds timeout = kWaitBound);

	const std::string& Path() const { return fPath; }
	const std::string& Error() const { return fError; }

private:
	void CloseWriter();

	std::string fPath;
	std::string fError;
	int fWriter = -1;
};
