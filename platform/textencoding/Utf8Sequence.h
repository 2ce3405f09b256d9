#pragma once

// Telling well-formed UTF-8 apart, byte by byte: the converters and the search's decoder both
// need to know where one character ends. Pure functions, any thread.

#include <cstddef>

#include "platform/support/SupportDefs.h"

// Length of the well-formed UTF-8 sequence at text: 1 to 4, 0 when the bytes are not one (an
// overlong form, a surrogate, a stray continuation byte), and -1 when they are a valid start
// that the end of the text cuts short. `length` is at least 1.
int utf8_sequence_length(const uint8* text, size_t length);
