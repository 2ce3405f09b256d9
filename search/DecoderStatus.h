#pragma once

// The exit statuses of rummixfinder-decode, the front of the per-file command, and of the full
// decoder it hands files to (see search/DecoderMain.cpp), beside grep's own 0 (lines found),
// 1 (none) and 2 (trouble).

enum {
	kDecoderLinesFound = 0,
	kDecoderNoLines = 1,
	// grep could not be started, failed, or was ended by a signal.
	kDecoderGrepTrouble = 2,
	// The file could not be opened, read or decoded.
	kDecoderUnreadable = 3,
	// A binary file (one with a NUL byte) in which grep found a line.
	kDecoderBinaryMatch = 4,
};
