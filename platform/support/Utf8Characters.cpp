/*
 * Finds character limits from the bit patterns of single bytes, and decodes one character at a
 * time. Counting and cutting do not validate the text; decode_utf8 does.
 */
#include "platform/support/Utf8Characters.h"

size_t count_utf8_characters(const char* text, size_t length)
{
	size_t count = 0;
	for (size_t i = 0; i < length && text[i] != '\0'; i++) {
		if (!is_utf8_continuation(uint8(text[i])))
			count++;
	}
	return count;
}

size_t utf8_boundary_before(const char* text, size_t length, size_t limit)
{
	if (limit >= length)
		return length;
	// Byte `limit` is the first one cut off, so a continuation there means the cut would split a
	// character. For 'a' plus a two-byte letter and limit 2, the result is 1.
	while (limit > 0 && is_utf8_continuation(uint8(text[limit])))
		limit--;
	return limit;
}

size_t utf8_whole_characters(const char* text, size_t length)
{
	size_t start = length;
	while (start > 0 && length - start < 4 && is_utf8_continuation(uint8(text[start - 1])))
		start--;
	if (start == 0)
		return length;
	// For a piece holding just E3 81, start is 1, the lead needs 3 bytes and 2 are there, so 0 is
	// returned.
	const uint8 lead = uint8(text[start - 1]);
	const size_t needed = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
	const size_t have = length - (start - 1);
	return have < needed ? start - 1 : length;
}

char32_t decode_utf8(const char* text, size_t length, size_t* size)
{
	const uint8 lead = uint8(text[0]);
	*size = 1;
	if (lead < 0x80)
		return lead;
	size_t needed = 0;
	char32_t c = 0;
	char32_t smallest = 0;
	// C0 and C1 could only begin overlong forms.
	if (lead >= 0xC2 && lead <= 0xDF) {
		needed = 2;
		c = lead & 0x1F;
		smallest = 0x80;
	} else if (lead >= 0xE0 && lead <= 0xEF) {
		needed = 3;
		c = lead & 0x0F;
		smallest = 0x800;
	} else if (lead >= 0xF0 && lead <= 0xF4) {
		needed = 4;
		c = lead & 0x07;
		smallest = 0x10000;
	} else {
		return kUtf8Invalid;
	}
	if (length < needed)
		return kUtf8Invalid;
	for (size_t i = 1; i < needed; i++) {
		if (!is_utf8_continuation(uint8(text[i])))
			return kUtf8Invalid;
		c = (c << 6) | (uint8(text[i]) & 0x3F);
	}
	// E0 80 80 passes the byte checks but gives 0, below 0x800, so it is refused as overlong.
	if (c < smallest || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
		return kUtf8Invalid;
	*size = needed;
	return c;
}
