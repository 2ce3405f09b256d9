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
