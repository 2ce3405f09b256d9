#pragma once

// BEntry: one entry of the file system, set from a path or an entry_ref. Traversed, a symbolic
// link stands for its target (path, ref and stat are the target's; a broken link fails
// InitCheck); not traversed, it is the link itself. The entry may be missing as long as its
// folder exists. Plain value; one thread at a time.

#include <sys/stat.h>

#include "platform/storage/EntryRef.h"
#include "platform/storage/StorageDefs.h"

class BDirectory;
class BPath;

class BEntry {
public:
	BEntry();
	explicit BEntry(const char* path, bool traverse = false);
	explicit BEntry(const entry_ref* ref, bool traverse = false);
	BEntry(const BDirectory* dir, const char* path, bool traverse = false);
	BEntry(const BEntry& other);
	BEntry& operator=(const BEntry& other);
	virtual ~BEntry();

	status_t SetTo(const char* path, bool traverse = false);
	status_t SetTo(const entry_ref* ref, bool traverse = false);
	status_t SetTo(const BDirectory* dir, const char* path, bool traverse = false);
	void Unset();
	status_t InitCheck() const;

	bool Exists() const;
	bool IsFile() const;
	bool IsDirectory() const;
	bool IsSymLink() const;

	status_t GetRef(entry_ref* ref) const;
	status_t GetPath(BPath* path) const;
	status_t GetName(char* buffer) const;
	status_t GetParent(BEntry* entry) const;
	status_t GetParent(BDirectory* dir) const;
	status_t GetStat(struct stat* st) const;
	status_t Remove();

	// The absolute path (not normalised past the parent folder); "" when not initialised.
	const char* PathString() const;

	bool operator==(const BEntry& other) const;
	bool operator!=(const BEntry& other) const { return !(*this == other); }

private:
	friend class BDirectory;

	// Sets the entry to a name that a folder reader just delivered: the folder is known to
	// exist, so only a link needs a look (isLink: the reader's file type, or -1 when unknown).
	status_t SetToChild(const std::string& folder, const char* name, int isLink, bool traverse);
	// Sets an absolute, clean path whose folder exists.
	status_t SetToChecked(const std::string& absolute, int isLink, bool traverse);

	std::string fPath;
	status_t fStatus;
};
