#pragma once

// BDirectory: a reader over the entries of one folder. GetNextEntry yields every entry except
// "." and "..", in readdir's order, and fails at the end or on an error. A traversed link whose
// target is missing is still delivered (B_OK); that entry's own InitCheck reports the failure,
// so the rest of the folder stays readable. Owned by its user; one thread at a time.

#include <dirent.h>
#include <string>

#include "platform/storage/Node.h"

class BEntry;

class BDirectory : public BNode {
public:
	BDirectory();
	explicit BDirectory(const entry_ref* ref);
	explicit BDirectory(const BEntry* entry);
	explicit BDirectory(const char* path);
	~BDirectory() override;

	status_t SetTo(const entry_ref* ref);
	status_t SetTo(const BEntry* entry);
	status_t SetTo(const char* path);
	void Unset() override;

	status_t GetEntry(BEntry* entry) const;
	status_t GetNextEntry(BEntry* entry, bool traverse = false);
	status_t Rewind();
	int32 CountEntries() const;

	// True when the entry lies in this folder at any depth and is of one of the node kinds.
	bool Contains(const BEntry* entry, int32 nodeFlags = B_ANY_NODE) const;
	bool Contains(const char* path, int32 nodeFlags = B_ANY_NODE) const;

	status_t CreateFile(const char* path, class BFile* file, bool failIfExists = false);
	status_t CreateDirectory(const char* path, BDirectory* dir);

	// The folder's absolute path.
	const char* PathString() const { return fDirPath.c_str(); }
	// Device and inode of the folder, for cycle checks.
	dev_t Device() const { return fDevice; }
	ino_t Inode() const { return fInode; }

private:
	DIR* fDir = nullptr;
	std::string fDirPath;
	dev_t fDevice = 0;
	ino_t fInode = 0;
};

status_t create_directory(const char* path, mode_t mode);
