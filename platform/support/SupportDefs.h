#pragma once

// Fixed-size integer types, status codes and small helpers shared by every layer.

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

typedef int8_t int8;
typedef uint8_t uint8;
typedef int16_t int16;
typedef uint16_t uint16;
typedef int32_t int32;
typedef uint32_t uint32;
typedef int64_t int64;
typedef uint64_t uint64;

typedef int32 status_t;
typedef int64 bigtime_t;
typedef uint32 type_code;
typedef int32 thread_id;
typedef int32 team_id;

#include "platform/support/Errors.h"

// A four-character code as the 32-bit number made of its four bytes, 'LONG' -> 0x4C4F4E47.
constexpr uint32 four_char_code(const char (&code)[5])
{
	return (uint32(uint8(code[0])) << 24) | (uint32(uint8(code[1])) << 16) |
	       (uint32(uint8(code[2])) << 8) | uint32(uint8(code[3]));
}

constexpr bigtime_t B_INFINITE_TIMEOUT = INT64_MAX;
