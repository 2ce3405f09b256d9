#pragma once

// MimeDatabase: what the desktop's shared MIME database says about how types relate: which
// type is a sub-class of which (application/json of application/javascript, that of
// application/ecmascript, that of text/plain), and which names are aliases of others
// (text/javascript of application/javascript). Read from the "subclasses" and "aliases" files
// below the mime/ folder of each XDG data folder.
//
// Default() is read once, on first use, from $XDG_DATA_HOME (else ~/.local/share) and
// $XDG_DATA_DIRS (else /usr/local/share:/usr/share). A database does not change once read, so
// any thread may ask it. Without the database installed every type stands alone.

#include <string>
#include <unordered_map>
#include <vector>

class MimeDatabase {
public:
	// A database read from the mime/ folders below these data folders.
	explicit MimeDatabase(const std::vector<std::string>& dataFolders);

	// The database of this user's desktop.
	static const MimeDatabase& Default();

	// Whether `type` is `ancestor`, an alias of it, or descends from it through the sub-class
	// chain. Types compare without regard to case.
	bool IsKindOf(const char* type, const char* ancestor) const;

private:
	void ReadAliases(const std::string& path);
	void ReadSubclasses(const std::string& path);
	std::string Canonical(std::string type) const;

	std::unordered_map<std::string, std::string> fAliases;
	std::unordered_map<std::string, std::vector<std::string>> fParents;
};
