#pragma once

// BNode: an open file-system node with typed attributes and an exclusive lock.
//
// Attributes live in extended attributes named "user.<name>", whose value is the type code as
// 4 little-endian bytes followed by the attribute's bytes. Where the file system refuses user
// extended attributes, a store beside the file keeps them with the same results.
// The lock is flock(LOCK_EX | LOCK_NB) on this node's descriptor: a second holder, in this
// process or another, fails at once; Lock on a node that this object already holds fails too.
// A node set from a path that is a symbolic link is the node the link points to, since Linux
// keeps no data or attributes on links. Not thread-safe.

#include <string>
#include <sys/stat.h>
#include <vector>

#include "platform/storage/EntryRef.h"
#include "platform/storage/StorageDefs.h"
#include "platform/support/String.h"

class BEntry;

struct attr_info {
	type_code type;
	off_t size;
};

class BNode {
public:
	BNode();
	explicit BNode(const entry_ref* ref);
	explicit BNode(const BEntry* entry);
	explicit BNode(const char* path);
	BNode(const BNode&) = delete;
	BNode& operator=(const BNode&) = delete;
	virtual ~BNode();

	status_t SetTo(const entry_ref* ref);
	status_t SetTo(const BEntry* entry);
	status_t SetTo(const char* path);
	virtual void Unset();
	status_t InitCheck() const;

	status_t GetStat(struct stat* st) const;
	status_t Lock();
	status_t Unlock();
	status_t Sync();

	// Returns the bytes read, or a negative status (B_ENTRY_NOT_FOUND for a missing attribute).
	// The type is not compared: the stored bytes are returned whatever type they carry.
	ssize_t ReadAttr(const char* name, type_code type, off_t offset, void* buffer, size_t length);
	// Replaces the attribute with exactly these bytes and type; returns length or a status. A
	// non-zero offset keeps that many bytes of the old value (zeros where it was shorter) before
	// them.
	ssize_t WriteAttr(const char* name, type_code type, off_t offset, const void* buffer,
	                  size_t length);
	status_t RemoveAttr(const char* name);
	status_t GetAttrInfo(const char* name, attr_info* info);
	status_t ReadAttrString(const char* name, BString* result);
	status_t WriteAttrString(const char* name, const BString* data);
	// Names in an unspecified order; B_ENTRY_NOT_FOUND after the last.
	status_t GetNextAttrName(char* buffer);
	status_t RewindAttrs();

	int Descriptor() const { return fFd; }

protected:
	status_t OpenNode(const char* path, int openFlags);

	int fFd = -1;
	std::string fNodePath;
	status_t fStatus;
	bool fLocked = false;
	int32 fAttrCookie = 0;

private:
	// The recorded MIME type is a plain extended attribute, not a typed one.
	friend class BNodeInfo;

	// Raw access to the extended attribute "user.<name>", or to the store beside the file.
	status_t GetRawAttr(const char* name, std::string* value) const;
	status_t SetRawAttr(const char* name, const std::string& value);
	status_t RemoveRawAttr(const char* name);
	status_t ListRawAttrs(std::vector<std::string>* names) const;
	bool UseStore() const;

	// The descriptor was opened only to name the node (O_PATH): no data, lock or sync.
	bool fPathOnly = false;
	// Set once the file system has refused user extended attributes for this node.
	mutable bool fNoXattrs = false;
};

// Test seam: when on, every node keeps attributes in the store beside the file, as on a file
// system without user extended attributes.
void set_attribute_fallback_for_testing(bool always);
