#pragma once

// FileNameFilter: which entries below a search's targets the walk takes, by their names, from
// the text of the window's "Files:" field. The text holds patterns separated by blanks or
// commas (a backslash keeps the next character, a blank or comma included, in the pattern),
// each matched with fnmatch against an entry's name, never its path:
//   *.cpp       a file is searched when it matches one of these (none given: every file);
//   !*_test.cpp a file that matches is not searched;
//   build/      (with or without "!") a folder of that name is not entered.
// An empty text filters nothing. Made by the window's thread before a search starts; the
// worker then only reads it, so it needs no lock.

#include <string>
#include <vector>

#include "platform/support/String.h"
#include "platform/support/SupportDefs.h"

class BEntry;

class FileNameFilter {
public:
	FileNameFilter() = default;

	// Takes the patterns of a field's text. A malformed pattern (an unclosed "[", a "/" inside
	// a name, a lone "!") leaves the filter empty, returns B_BAD_VALUE and puts a message for
	// the user into *error.
	status_t SetTo(const char* text, BString* error = nullptr);
	bool IsEmpty() const;

	bool AcceptsFile(const char* name) const;
	bool AcceptsFolder(const char* name) const;
	// The walk's hook: whether an entry met below the targets is taken, a folder entered or a
	// file searched. Reads the entry's name only when there is a pattern to match.
	bool Accepts(const BEntry& entry, bool isFolder) const;

private:
	std::vector<std::string> fIncludes;
	std::vector<std::string> fExcludes;
	std::vector<std::string> fFolderExcludes;
};
