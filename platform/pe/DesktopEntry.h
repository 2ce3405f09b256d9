#pragma once

// DesktopEntry: one desktop entry file read for launching: the keys of its [Desktop Entry]
// group with their escapes undone, and its Exec line turned into an argument vector for a file.
// A value object; any thread.

#include <map>
#include <string>
#include <vector>

#include "platform/support/SupportDefs.h"

class EditorEnvironment;

class DesktopEntry {
public:
	// Reads the file; B_ENTRY_NOT_FOUND when it cannot be read, B_BAD_DATA when it has no
	// [Desktop Entry] group.
	[[nodiscard]] status_t Load(const std::string& path);

	// The value of a key of the main group ("" when absent); localised keys are not read.
	std::string Value(const char* key) const;
	bool Has(const char* key) const;
	bool BoolValue(const char* key) const { return Value(key) == "true"; }

	// An application that can be started here: Type=Application, not Hidden, and its TryExec
	// (when given) and the program of its Exec found as executables. *program gets the path
	// of the program.
	bool IsLaunchable(const EditorEnvironment& environment, std::string* program) const;

	// The Exec line split into words by its quoting rules; false when it is malformed (an
	// open quote) or empty.
	bool ExecWords(std::vector<std::string>* words) const;

	// The argument vector that opens file: the file replaces %f, %F, %u or %U (as a path, one
	// argument), or is appended when the line names none; %% becomes %; %i, %c, %k and the
	// deprecated codes go. *fileIndex gets the index of the file's argument when the file is
	// an argument of its own, else -1. False when Exec is malformed.
	bool CommandFor(const std::string& file, std::vector<std::string>* argv, int* fileIndex) const;

private:
	std::map<std::string, std::string> fValues;
};
