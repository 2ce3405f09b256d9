#pragma once

// MimeSniffer: finds a MIME type from a file's content with libmagic. Each thread gets its own
// libmagic handles (they are not thread-safe), opened on first use and closed when the thread
// ends. Any thread.
//
// The quick form runs only the checks that tell text from other data (the text, encoding, JSON
// and CSV tests) on the first kQuickBytes bytes: it names text as "text/plain" (or "text/csv",
// "application/json", ...) and other data coarsely ("application/octet-stream"). That answers
// "is this text?" as the full rule set would for nearly every file, at a fraction of the cost.

#include <string>

#include "platform/support/SupportDefs.h"

class MimeSniffer {
public:
	// Bytes of a file that the quick form looks at.
	static constexpr size_t kQuickBytes = 8 * 1024;

	// The type of the open file fd, from its start; the file's position is left alone.
	[[nodiscard]] static status_t QuickType(int fd, std::string* type);
	// The quick form on bytes already in memory.
	[[nodiscard]] static status_t QuickTypeOfBuffer(const void* data, size_t length,
	                                                std::string* type);
};
