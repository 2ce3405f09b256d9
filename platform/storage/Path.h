#pragma once

// BPath: an absolute path string. Setting it from a string keeps the string as given (no leaf,
// no normalisation); setting it from an entry or ref takes the entry's absolute path.

#include <string>

#include "platform/storage/EntryRef.h"
#include "platform/storage/StorageDefs.h"

class BEntry;

class BPath {
public:
	BPath();
	BPath(const char* dir, const char* leaf = nullptr, bool normalize = false);
	BPath(const BEntry* entry);
	BPath(const entry_ref* ref);
	BPath(const BPath& other);
	BPath& operator=(const BPath& other);
	BPath& operator=(const char* path);
	virtual ~BPath();

	status_t SetTo(const char* path, const char* leaf = nullptr, bool normalize = false);
	status_t SetTo(const BEntry* entry);
	status_t SetTo(const entry_ref* ref);
	void Unset();
	status_t InitCheck() const;

	status_t Append(const char* path, bool normalize = false);
	// Writes the parent folder's path into *path (which may be this object).
	status_t GetParent(BPath* path) const;

	// nullptr when the path is not set.
	const char* Path() const;
	const char* Leaf() const;

	bool operator==(const BPath& other) const;
	bool operator==(const char* path) const;
	bool operator!=(const BPath& other) const { return !(*this == other); }

private:
	std::string fPath;
	status_t fStatus;
};
