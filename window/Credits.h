#pragma once

// Credits: the names that the About box thanks, read from the credits file that ships with the
// program, and the About box's text built from them. A plain value; any thread may use its own
// copy.

#include <vector>

#include "platform/support/String.h"

class Credits {
public:
	Credits();

	// Reads a credits file: "key: value" lines (creator, creator-email, maintainer,
	// maintainer-email, and any number of contributor lines), "#" comments and blank lines.
	// Fails when the file cannot be read; the names held before stay then.
	[[nodiscard]] status_t SetTo(const char* path);
	// Reads the credits file that ships beside the executable at executablePath: "credits" in its
	// folder, else "../share/rummixfinder/credits". Keeps the built-in names when neither reads.
	status_t SetToShipped(const char* executablePath);

	// "X.", "X and Y.", "X, Y and Z." (empty when there is no contributor).
	BString ContributorSentence() const;
	// The whole About text; version is "5.1" or "" when it cannot be read.
	BString AboutText(const char* version) const;

	BString fCreator;
	BString fCreatorEmail;
	BString fMaintainer;
	BString fMaintainerEmail;
	std::vector<BString> fContributors;

private:
	status_t Parse(const char* text);
};
