/*
 * Joins the node's identity and descriptor to the positioned stream interface, so one object can
 * go wherever either base is expected. A file must be set successfully before its data calls work.
 */
#pragma once

// BFile: a node opened for its data, and a byte stream positioned at 0 after opening.

#include "platform/storage/Node.h"
#include "platform/support/DataIO.h"

class BFile : public BNode, public BPositionIO {
public:
	BFile();
	BFile(const entry_ref* ref, uint32 openMode);
	BFile(const BEntry* entry, uint32 openMode);
	BFile(const char* path, uint32 openMode);
	~BFile() override;

	status_t SetTo(const entry_ref* ref, uint32 openMode);
	status_t SetTo(const BEntry* entry, uint32 openMode);
	status_t SetTo(const char* path, uint32 openMode);
	void Unset() override;

	bool IsReadable() const;
	bool IsWritable() const;

	ssize_t Read(void* buffer, size_t size) override;
	ssize_t Write(const void* buffer, size_t size) override;
	ssize_t ReadAt(off_t position, void* buffer, size_t size) override;
	ssize_t WriteAt(off_t position, const void* buffer, size_t size) override;
	off_t Seek(off_t position, uint32 whence) override;
	off_t Position() const override;
	status_t SetSize(off_t size) override;
	status_t GetSize(off_t* size) const override;

private:
	// The mode of the last successful open, after B_FAIL_IF_EXISTS was dropped where it had no
	// effect; 0 when unset.
	uint32 fMode = 0;
};
