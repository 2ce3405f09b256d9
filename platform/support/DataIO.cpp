/*
 * Builds whole transfers and sequential access out of a few primitives. The exact calls loop over
 * Read or Write; BPositionIO supplies those two from Position, ReadAt or WriteAt, and Seek. The
 * two memory streams implement the positioned calls, which leave the position alone, so after
 * writing a caller must seek back before reading the same bytes.
 */
#include "platform/support/DataIO.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

status_t BDataIO::ReadExactly(void* buffer, size_t size, size_t* bytesRead)
{
	size_t total = 0;
	auto* out = static_cast<uint8*>(buffer);
	status_t status = B_OK;
	while (total < size) {
		// Each round asks only for what is left: if 10 bytes are wanted and 4 arrive, the next
		// call asks for 6 at offset 4.
		ssize_t got = Read(out + total, size - total);
		if (got < 0) {
			status = status_t(got);
			break;
		}
		if (got == 0) {
			// No progress before all bytes arrived is an error here, though plain Read reports the
			// end of the data as 0; without this the loop would never end.
			status = B_IO_ERROR;
			break;
		}
		total += size_t(got);
	}
	// The count is set on failure too, so a caller can tell how much of the buffer was filled.
	if (bytesRead != nullptr)
		*bytesRead = total;
	return status;
}

status_t BDataIO::WriteExactly(const void* buffer, size_t size, size_t* bytesWritten)
{
	size_t total = 0;
	auto* in = static_cast<const uint8*>(buffer);
	status_t status = B_OK;
	while (total < size) {
		ssize_t put = Write(in + total, size - total);
		if (put < 0) {
			status = status_t(put);
			break;
		}
		if (put == 0) {
			status = B_IO_ERROR;
			break;
		}
		total += size_t(put);
	}
	if (bytesWritten != nullptr)
		*bytesWritten = total;
	return status;
}

ssize_t BPositionIO::Read(void* buffer, size_t size)
{
	off_t position = Position();
	ssize_t got = ReadAt(position, buffer, size);
	// Advances by what was moved, not by what was asked, so a short read resumes at the right
	// byte. Errors and 0 leave the position where it was.
	if (got > 0)
		Seek(position + got, SEEK_SET);
	return got;
}

ssize_t BPositionIO::Write(const void* buffer, size_t size)
{
	off_t position = Position();
	ssize_t put = WriteAt(position, buffer, size);
	if (put > 0)
		Seek(position + put, SEEK_SET);
	return put;
}

status_t BPositionIO::GetSize(off_t* size) const
{
	if (size == nullptr)
		return B_BAD_VALUE;
	// The size is found by seeking to the end and back, so a const call moves the position for a
	// moment. The old position is restored before the error check, and *size is left alone on
	// failure.
	auto* self = const_cast<BPositionIO*>(this);
	off_t here = Position();
	off_t end = self->Seek(0, SEEK_END);
	self->Seek(here, SEEK_SET);
	if (end < 0)
		return status_t(end);
	*size = end;
	return B_OK;
}

ssize_t BMallocIO::ReadAt(off_t position, void* buffer, size_t size)
{
	if (position < 0)
		return B_BAD_VALUE;
	if (size_t(position) >= fData.size())
		return 0;
	size_t count = std::min(size, fData.size() - size_t(position));
	memcpy(buffer, fData.data() + position, count);
	return ssize_t(count);
}

ssize_t BMallocIO::WriteAt(off_t position, const void* buffer, size_t size)
{
	if (position < 0)
		return B_BAD_VALUE;
	// Grows only when the write passes the end. The vector fills a gap with zeros: writing 2 bytes
	// at 6 into a 4-byte stream makes it 8 long, with bytes 4 and 5 zero.
	if (size_t(position) + size > fData.size())
		fData.resize(size_t(position) + size);
	memcpy(fData.data() + position, buffer, size);
	return ssize_t(size);
}

off_t BMallocIO::Seek(off_t position, uint32 whence)
{
	off_t base = whence == SEEK_CUR ? fPosition : whence == SEEK_END ? off_t(fData.size()) : 0;
	// Only positions before the start are refused. One past the end is allowed: reads there return
	// 0, and a write extends the data.
	if (base + position < 0)
		return B_BAD_VALUE;
	fPosition = base + position;
	return fPosition;
}

status_t BMallocIO::SetSize(off_t size)
{
	if (size < 0)
		return B_BAD_VALUE;
	// Growing adds zero bytes. The position stays, even if it now lies past the end.
	fData.resize(size_t(size));
	return B_OK;
}

BMemoryIO::BMemoryIO(const void* data, size_t length)
    : fData(static_cast<const uint8*>(data)), fLength(length)
{
}

ssize_t BMemoryIO::ReadAt(off_t position, void* buffer, size_t size)
{
	if (position < 0)
		return B_BAD_VALUE;
	if (size_t(position) >= fLength)
		return 0;
	size_t count = std::min(size, fLength - size_t(position));
	memcpy(buffer, fData + position, count);
	return ssize_t(count);
}

ssize_t BMemoryIO::WriteAt(off_t, const void*, size_t)
{
	// Together with SetSize this keeps the borrowed bytes unchanged; the owner must keep them
	// alive as long as the stream is read.
	return B_NOT_ALLOWED;
}

off_t BMemoryIO::Seek(off_t position, uint32 whence)
{
	off_t base = whence == SEEK_CUR ? fPosition : whence == SEEK_END ? off_t(fLength) : 0;
	if (base + position < 0)
		return B_BAD_VALUE;
	fPosition = base + position;
	return fPosition;
}

status_t BMemoryIO::SetSize(off_t)
{
	return B_NOT_ALLOWED;
}
