#pragma once

// Byte streams. BDataIO reads and writes at the stream's position; BPositionIO adds seeking and
// positioned access; BMallocIO is a growable stream in memory. Not thread-safe.

#include <vector>

#include "platform/support/SupportDefs.h"

class BDataIO {
public:
	virtual ~BDataIO() = default;

	// Each returns the byte count moved (possibly short) or a negative status.
	virtual ssize_t Read(void* buffer, size_t size) = 0;
	virtual ssize_t Write(const void* buffer, size_t size) = 0;

	// Loops over short transfers; B_OK only when all bytes moved.
	[[nodiscard]] status_t ReadExactly(void* buffer, size_t size, size_t* bytesRead = nullptr);
	[[nodiscard]] status_t WriteExactly(const void* buffer, size_t size,
	                                    size_t* bytesWritten = nullptr);
};

class BPositionIO : public BDataIO {
public:
	ssize_t Read(void* buffer, size_t size) override;
	ssize_t Write(const void* buffer, size_t size) override;

	virtual ssize_t ReadAt(off_t position, void* buffer, size_t size) = 0;
	virtual ssize_t WriteAt(off_t position, const void* buffer, size_t size) = 0;
	// whence is SEEK_SET, SEEK_CUR or SEEK_END; returns the new position or a negative status.
	virtual off_t Seek(off_t position, uint32 whence) = 0;
	virtual off_t Position() const = 0;
	virtual status_t SetSize(off_t size) = 0;
	virtual status_t GetSize(off_t* size) const;
};

class BMallocIO : public BPositionIO {
public:
	BMallocIO() = default;

	ssize_t ReadAt(off_t position, void* buffer, size_t size) override;
	ssize_t WriteAt(off_t position, const void* buffer, size_t size) override;
	off_t Seek(off_t position, uint32 whence) override;
	off_t Position() const override { return fPosition; }
	status_t SetSize(off_t size) override;

	size_t BufferLength() const { return fData.size(); }

private:
	std::vector<uint8> fData;
	off_t fPosition = 0;
};

// A read-only stream over bytes that someone else owns.
class BMemoryIO : public BPositionIO {
public:
	BMemoryIO(const void* data, size_t length);

	ssize_t ReadAt(off_t position, void* buffer, size_t size) override;
	ssize_t WriteAt(off_t position, const void* buffer, size_t size) override;
	off_t Seek(off_t position, uint32 whence) override;
	off_t Position() const override { return fPosition; }
	status_t SetSize(off_t size) override;

private:
	const uint8* fData;
	size_t fLength;
	off_t fPosition = 0;
};
