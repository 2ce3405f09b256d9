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
	const uint8 lead = uint8(text[start - 1]);
	const size_t needed = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
	const size_t have = length - (start - 1);
	return have < needed ? start - 1 : length;
}
