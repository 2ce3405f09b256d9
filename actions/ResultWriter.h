#pragma once

// ResultWriter: writes a snapshot of the results to a file descriptor as text (each line as grep
// prints it with file names, "PATH:LINE:TEXT", an error row as its text), as CSV (RFC 4180:
// path, line, text) or as JSON (one object per file with its path and its lines, one per error
// row). Text keeps every byte as the list holds it; CSV and JSON are UTF-8 and spell the bytes
// that are not UTF-8 so that none is lost (see ResultWriter.cpp and the README). Used by the
// saver's thread; reads the snapshot only.

#include <atomic>
#include <functional>

#include "platform/support/String.h"
#include "platform/support/SupportDefs.h"

class ResultSnapshot;

class ResultWriter {
public:
	enum class Format : int32 { Text = 0, Csv = 1, Json = 2 };

	// The format a file name asks for by its extension (".txt", ".csv", ".json", any case);
	// `fallback` for any other name.
	static Format FormatForName(const char* name, Format fallback);
	// "txt", "csv", "json".
	static const char* ExtensionOf(Format format);

	ResultWriter(const ResultSnapshot& snapshot, Format format);

	// Writes the whole snapshot to `fd`. Calls `progress` with the rows written so far every
	// few thousand rows, and stops with B_INTERRUPTED once `cancel` is set. B_OK, or the
	// failed write's errno as a status.
	[[nodiscard]] status_t WriteTo(int fd, const std::function<void(size_t)>& progress = {},
	                               const std::atomic<bool>* cancel = nullptr) const;

private:
	const ResultSnapshot& fSnapshot;
	Format fFormat;
};
