#pragma once

// GrepCommand: the per-file command of one search run, and the reading of what it leaves.
// Built once per run from the run's options and prepared pattern; it does not change after,
// so any thread may use it, and several commands built from it may run at once (each with an
// output file of its own). It runs nothing itself: the worker runs the command line through
// the shell and hands the wait status back to ReadResult.

#include <string>

#include "platform/support/SupportDefs.h"

class BMessage;

// What one file's command came to.
enum class GrepOutcome {
	// grep found lines; they were added as "text" values.
	kLines,
	// grep found nothing (or printed nothing).
	kNoLines,
	// The command failed: grep or the decoder could not run, or the file could not be read.
	kFailed,
};

class GrepCommand {
public:
	GrepCommand(const char* pattern, bool caseSensitive, bool textOnly, uint32 encoding);

	// The encoding the files are read in: `encoding` when the converters know it, else 0
	// (UTF-8), so that a damaged setting searches plain UTF-8 rather than nothing.
	static uint32 SearchEncoding(uint32 encoding);

	// Whether the command is to run in the C locale rather than the user's.
	bool NeedsCLocale() const;

	// The shell command line that searches the file at `escapedPath` (escaped for double quotes)
	// and writes grep's output into the file at `escapedOutput` (escaped likewise).
	std::string CommandLine(const char* escapedPath, const char* escapedOutput) const;

	// Interprets a finished command: `ran` tells whether the shell could be run at all, and
	// `waitStatus` is its wait status. On success reads the output file at `outputPath` and adds
	// each piece of it to `message` as a "text" value.
	GrepOutcome ReadResult(bool ran, int waitStatus, const char* outputPath,
	                       BMessage* message) const;

private:
	std::string fPattern;
	std::string fGrep;
	bool fCaseSensitive;
	bool fTextOnly;
	uint32 fEncoding;
};
