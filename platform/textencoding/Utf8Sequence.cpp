/*
 * Reads the lead byte to learn how many bytes must follow, then checks each of them, with narrower
 * bounds for the second byte after certain leads.
 */
#include "platform/textencoding/Utf8Sequence.h"

namespace {

bool in_range(uint8 byte, uint8 low, uint8 high)
{
	return byte >= low && byte <= high;
}

} // namespace

int utf8_sequence_length(const uint8* text, size_t length)
{
	uint8 lead = text[0];
	if (lead < 0x80)
		return 1;
	int count;
	uint8 secondLow = 0x80;
	uint8 secondHigh = 0xBF;
	if (in_range(lead, 0xC2, 0xDF)) {
		count = 2;
	} else if (in_range(lead, 0xE0, 0xEF)) {
		count = 3;
		// No overlong forms and no surrogates.
		if (lead == 0xE0)
			secondLow = 0xA0;
		else if (lead == 0xED)
			secondHigh = 0x9F;
	} else if (in_range(lead, 0xF0, 0xF4)) {
		count = 4;
		if (lead == 0xF0)
			secondLow = 0x90;
		else if (lead == 0xF4)
			secondHigh = 0x8F;
	} else {
		return 0;
	}
	// E3 81 at the end of the text gives -1, while E0 80 gives 0, because 80 lies below the A0
	// that E0 requires.
	for (int i = 1; i < count; i++) {
		if (size_t(i) >= length)
			return -1;
		uint8 low = i == 1 ? secondLow : 0x80;
		uint8 high = i == 1 ? secondHigh : 0xBF;
		if (!in_range(text[i], low, high))
			return 0;
	}
	return count;
}
