#pragma once

// IniFile: a file in the desktop-entry syntax (desktop entries, mimeapps.list, mimeinfo.cache)
// read once into its groups and their keys. Blank lines and lines starting with '#' are
// skipped; keys and values lose their surrounding blanks; escapes are left to the caller.
// A group named twice is one group, and the first occurrence of a key in it counts, as for
// the lists that the desktop reads in order of precedence. A value object; any thread.

#include <map>
#include <string>

#include "platform/support/SupportDefs.h"

class IniFile {
public:
	// Reads the file; B_ENTRY_NOT_FOUND when it cannot be read. Lines before the first group
	// and lines without '=' are ignored.
	[[nodiscard]] status_t Load(const std::string& path);

	bool HasGroup(const std::string& group) const;
	bool Has(const std::string& group, const std::string& key) const;
	// The value, or "" when the group or the key is absent.
	std::string Value(const std::string& group, const std::string& key) const;
	// The keys of a group with their values; nullptr when the file has no such group.
	const std::map<std::string, std::string>* Group(const std::string& group) const;

private:
	std::map<std::string, std::map<std::string, std::string>> fGroups;
};
