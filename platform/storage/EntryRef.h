#pragma once

// entry_ref names one entry: its volume (device), its parent folder (inode) and its leaf name.
// Linux cannot turn a folder inode back into a path, so a ref also carries the parent folder's
// absolute path; the device and inode identify, the path locates. A default ref names nothing.
// Plain value type.

#include <string>
#include <sys/types.h>

#include "platform/support/SupportDefs.h"

struct entry_ref {
	entry_ref();
	entry_ref(dev_t device, ino_t directory, const char* name);
	entry_ref(const entry_ref& other);
	entry_ref& operator=(const entry_ref& other);
	~entry_ref();

	status_t set_name(const char* name);
	// The absolute path of the parent folder ("" when unknown).
	const char* directory_path() const { return fDirectoryPath.c_str(); }
	void set_directory_path(const char* path) { fDirectoryPath = path != nullptr ? path : ""; }

	bool operator==(const entry_ref& other) const;
	bool operator!=(const entry_ref& other) const { return !(*this == other); }

	dev_t device;
	ino_t directory;
	char* name;

private:
	std::string fDirectoryPath;
};

// The ref of the entry at path (links not followed). Fails when the path does not resolve.
status_t get_ref_for_path(const char* path, entry_ref* ref);
