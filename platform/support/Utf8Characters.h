#pragma once

// Where UTF-8 characters begin and how many a text holds, for the code of every layer that
// measures or cuts text by characters rather than bytes. Pure functions, any thread.

#include <cstddef>

#include "platform/support/SupportDefs.h"

// Whether `byte` continues a UTF-8 character rather than beginning one.
constexpr bool is_utf8_continuation(uint8 byte)
{
	return (byte & 0xC0) == 0x80;
}

// How many characters begin in the first `length` bytes of `text`, or before its terminator
// when that comes first.
size_t count_utf8_characters(const char* text, size_t length);
