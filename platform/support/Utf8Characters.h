#pragma once

// Where UTF-8 characters begin and how many a text holds, for the code of every layer that
// measures or cuts text by characters rather than bytes. Pure functions, any thread.

#include <cstddef>

#include "platform/support/SupportDefs.h"

// What decode_utf8 gives for a byte that begins no character.
constexpr char32_t kUtf8Invalid = 0xFFFFFFFF;

// Whether `byte` continues a UTF-8 character rather than beginning one.
constexpr bool is_utf8_continuation(uint8 byte)
{
	return (byte & 0xC0) == 0x80;
}

// How many characters begin in the first `length` bytes of `text`, or before its terminator
// when that comes first.
size_t count_utf8_characters(const char* text, size_t length);

// Where a text of `length` bytes cut to at most `limit` bytes may end: the start of the
// character that holds byte `limit`, or `length` when the text is no longer than that.
size_t utf8_boundary_before(const char* text, size_t length, size_t limit);

// How many of the first `length` bytes of `text` hold whole characters, for a piece read from a
// longer text: a character that the piece's end cuts in two is left out.
size_t utf8_whole_characters(const char* text, size_t length);

// Decodes the character that begins the `length` bytes of `text` (at least one), strictly: an
// overlong form, a surrogate, a value past U+10FFFF or a sequence cut short is no character.
// *size gets the character's bytes; a byte that begins no character gives kUtf8Invalid, size 1.
char32_t decode_utf8(const char* text, size_t length, size_t* size);
