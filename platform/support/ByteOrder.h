/*
 * Moves integers and floats to and from bytes by shifting, lowest byte first, so neither the
 * host's byte order nor the buffer's alignment matters. The 64-bit and float forms build on the
 * 32-bit pair.
 */
#pragma once

// Little-endian stored forms. Attributes and flattened messages are little-endian on every host.

#include <cstring>

#include "platform/support/SupportDefs.h"

inline void write_le32(uint8* out, uint32 value)
{
	// 0x11223344 is stored as 44 33 22 11.
	out[0] = uint8(value);
	out[1] = uint8(value >> 8);
	out[2] = uint8(value >> 16);
	out[3] = uint8(value >> 24);
}

inline uint32 read_le32(const uint8* in)
{
	return uint32(in[0]) | (uint32(in[1]) << 8) | (uint32(in[2]) << 16) | (uint32(in[3]) << 24);
}

inline void write_le64(uint8* out, uint64 value)
{
	write_le32(out, uint32(value));
	write_le32(out + 4, uint32(value >> 32));
}

inline uint64 read_le64(const uint8* in)
{
	return uint64(read_le32(in)) | (uint64(read_le32(in + 4)) << 32);
}

inline void write_lefloat(uint8* out, float value)
{
	uint32 bits;
	// Copies the bit pattern; a cast would convert the number and lose its fraction.
	memcpy(&bits, &value, sizeof(bits));
	write_le32(out, bits);
}

inline float read_lefloat(const uint8* in)
{
	uint32 bits = read_le32(in);
	float value;
	memcpy(&value, &bits, sizeof(value));
	return value;
}
