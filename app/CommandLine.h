#pragma once

// CommandLine: the program's few options. "--help" and "--version" print and end the program
// before anything else starts (no display, no running instance needed); "--" ends the options,
// so that a path that looks like one ("--help") can still be searched. Every other argument is
// a path, as it always was. Pure functions over argv, except the two that print; main thread.

#include <cstdio>

#include "platform/support/SupportDefs.h"

class CommandLine {
public:
	enum Request {
		kRun,
		kHelp,
		kVersion,
	};

	// What the arguments ask for: the first "--help" or "--version" before the end of the
	// options, or kRun.
	static Request Parse(int argc, const char* const* argv);
	// The index of the "--" that ends the options (the first one), or -1 when there is none.
	// It names no path: the application skips it.
	static int EndOfOptions(int argc, const char* const* argv);

	// Prints what "--help" or "--version" asks for, on standard output; true when it did, and
	// the program is to end (with status 0).
	static bool PrintIfAsked(int argc, const char* const* argv);

	static void PrintHelp(FILE* out, const char* program);
	// "Rummixfinder 5.1.0": the version read from the executable's identity (just the name
	// when it cannot be read).
	static void PrintVersion(FILE* out, const char* executable);
};
