#include "search/Utf8Strdup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/textencoding/UTF8.h"

namespace {

// Written for a character that the target encoding cannot represent.
constexpr char kSubstitute = 0x1A;

typedef status_t (*converter)(uint32 encoding, const char* source, int32* sourceLength,
                              char* destination, int32* destinationLength, int32* state,
                              char substitute);

char* convert_into_new_string(converter convert, const char* name, uint32 encoding,
                              const char* text, int32 length, int32 space)
{
	// A null text or a negative length is converted as empty input.
	if (text == nullptr || length < 0)
		length = 0;
	// The extra byte holds the terminator, so a space of 0 still gives a usable buffer.
	char* work = static_cast<char*>(malloc(size_t(space) + 1));
	if (work == nullptr)
		return nullptr;

	// Both go in as limits and come back as the bytes read and written.
	int32 consumed = length;
	int32 written = space;
	int32 state = 0;
	// The status tells nothing that the consumed length does not.
	(void)convert(encoding, text != nullptr ? text : "", &consumed, work, &written, &state,
	              kSubstitute);
	if (written < 0 || written > space)
		written = 0;
	work[written] = '\0';
	if (consumed != length) {
		fprintf(stderr, "%s(%ld, %ld) dst allocate smoalled(%ld)\n", name, long(encoding),
		        long(length), long(written));
	}

	char* result = strdup(work);
	free(work);
	return result;
}

} // namespace

// Room for every character of the source to take the most its encoding can grow to: three
// bytes of UTF-8 for one byte of Shift-JIS half-width katakana or of JIS Roman.
char* strdup_to_utf8(uint32 encoding, const char* text, int32 length)
{
	int32 space = length > 0 ? 3 * length : 0;
	return convert_into_new_string(convert_to_utf8, "strdup_to_utf8", encoding, text, length,
	                               space);
}

// Shift-JIS takes no more bytes than UTF-8 for any character. EUC-JP takes three for the
// letters of JIS X 0212 that UTF-8 writes in two (é). JIS adds shift sequences: a character
// may need one (three bytes) before it, and the text one at its end to return to the initial
// state. With that room a short Japanese text never loses its last characters, or all of
// them, to the sequences.
char* strdup_from_utf8(uint32 encoding, const char* text, int32 length)
{
	int32 space = length > 0 ? length : 0;
	if (encoding == B_EUC_CONVERSION && length > 0)
		space = 2 * length;
	else if (encoding == B_JIS_CONVERSION && length > 0)
		space = 4 * length + 3;
	return convert_into_new_string(convert_from_utf8, "strdup_from_utf8", encoding, text, length,
	                               space);
}
