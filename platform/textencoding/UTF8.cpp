#include "platform/textencoding/UTF8.h"
#include "platform/textencoding/Utf8Sequence.h"

#include <cerrno>
#include <cstring>
#include <iconv.h>

namespace {

const iconv_t kNoHandle = reinterpret_cast<iconv_t>(-1);
const size_t kIconvFailed = static_cast<size_t>(-1);

enum Direction { kToUtf8 = 0, kFromUtf8 = 1 };

struct Encoding {
	uint32 code;
	const char* iconvName;
};

const Encoding kEncodings[] = {
    {B_SJIS_CONVERSION, "CP932"},
    {B_EUC_CONVERSION, "EUC-JP"},
    {B_JIS_CONVERSION, "ISO-2022-JP"},
};
constexpr int kEncodingCount = sizeof(kEncodings) / sizeof(kEncodings[0]);

int encoding_index(uint32 code)
{
	for (int i = 0; i < kEncodingCount; i++) {
		if (kEncodings[i].code == code)
			return i;
	}
	return -1;
}

// Opening an iconv handle costs far more than converting one line of grep output, and the
// search worker converts every line; so each thread keeps its handles open until it ends.
class ConverterCache {
public:
	ConverterCache()
	{
		for (auto& pair : fHandles)
			pair[kToUtf8] = pair[kFromUtf8] = kNoHandle;
	}
	ConverterCache(const ConverterCache&) = delete;
	ConverterCache& operator=(const ConverterCache&) = delete;
	~ConverterCache()
	{
		for (auto& pair : fHandles) {
			for (iconv_t handle : pair) {
				if (handle != kNoHandle)
					iconv_close(handle);
			}
		}
	}

	// A handle in its initial state, or kNoHandle when iconv cannot convert the pair.
	iconv_t Get(int encoding, Direction direction)
	{
		iconv_t& handle = fHandles[encoding][direction];
		if (handle == kNoHandle) {
			const char* name = kEncodings[encoding].iconvName;
			handle = direction == kToUtf8 ? iconv_open("UTF-8", name) : iconv_open(name, "UTF-8");
			return handle;
		}
		iconv(handle, nullptr, nullptr, nullptr, nullptr);
		return handle;
	}

private:
	iconv_t fHandles[kEncodingCount][2];
};

thread_local ConverterCache sCache;

bool in_range(uint8 byte, uint8 low, uint8 high)
{
	return byte >= low && byte <= high;
}

// How many bytes one invalid or unmappable character of the source takes, so that it becomes a
// single substitute byte rather than one per byte.
size_t invalid_length(uint32 encoding, int32 jisState, const uint8* text, size_t length)
{
	uint8 lead = text[0];
	switch (encoding) {
	case B_SJIS_CONVERSION:
		if ((in_range(lead, 0x81, 0x9F) || in_range(lead, 0xE0, 0xFC)) && length >= 2 &&
		    (in_range(text[1], 0x40, 0x7E) || in_range(text[1], 0x80, 0xFC)))
			return 2;
		return 1;
	case B_EUC_CONVERSION:
		if (lead == 0x8E && length >= 2 && in_range(text[1], 0xA1, 0xDF))
			return 2;
		if (lead == 0x8F && length >= 3 && in_range(text[1], 0xA1, 0xFE) &&
		    in_range(text[2], 0xA1, 0xFE))
			return 3;
		if (in_range(lead, 0xA1, 0xFE) && length >= 2 && in_range(text[1], 0xA1, 0xFE))
			return 2;
		return 1;
	case B_JIS_CONVERSION:
		if (jisState == JIS_STATE_KANJI && length >= 2 && in_range(lead, 0x21, 0x7E) &&
		    in_range(text[1], 0x21, 0x7E))
			return 2;
		return 1;
	}
	return 1;
}

// The shift state after the escape sequences in text, starting from state. Only the
// designations that the iconv decoder acts on count; it passes any other ESC through.
int32 jis_state_after(int32 state, const char* text, size_t length)
{
	const char* end = text + length;
	for (const char* at = text; at < end;) {
		const char* escape = static_cast<const char*>(memchr(at, 0x1B, size_t(end - at)));
		if (escape == nullptr || end - escape < 3)
			break;
		if (escape[1] == '(' && escape[2] == 'B')
			state = JIS_STATE_ASCII;
		else if (escape[1] == '(' && escape[2] == 'J')
			state = JIS_STATE_ROMAN;
		else if (escape[1] == '$' && (escape[2] == 'B' || escape[2] == '@'))
			state = JIS_STATE_KANJI;
		at = escape + 1;
	}
	return state;
}

const char* jis_designation(int32 state)
{
	switch (state) {
	case JIS_STATE_KANJI:
		return "\x1b$B";
	case JIS_STATE_ROMAN:
		return "\x1b(J";
	}
	return nullptr;
}

const char kJisReset[] = "\x1b(B";
constexpr size_t kJisResetLength = 3;

// The stateless encodings have no state to start in, so whatever is given does not matter.
bool valid_state(uint32 encoding, int32 state)
{
	if (encoding == B_JIS_CONVERSION)
		return state == JIS_STATE_ASCII || state == JIS_STATE_KANJI || state == JIS_STATE_ROMAN;
	return true;
}

struct Buffers {
	const char* in;
	size_t inLeft;
	char* out;
	size_t outLeft;
};

// Converts with one bulk iconv call at a time, replacing each invalid or unmappable character
// by the substitute. Used for every direction whose output has no shift state.
// sourceIsUtf8 chooses how the length of a bad character is found.
void convert_bulk(iconv_t handle, uint32 encoding, bool sourceIsUtf8, Buffers* b, int32* jisState,
                  char substitute)
{
	while (b->inLeft > 0) {
		const char* before = b->in;
		size_t result = iconv(handle, const_cast<char**>(&b->in), &b->inLeft, &b->out, &b->outLeft);
		int error = errno;
		if (encoding == B_JIS_CONVERSION && !sourceIsUtf8)
			*jisState = jis_state_after(*jisState, before, size_t(b->in - before));
		if (result != kIconvFailed || error == E2BIG)
			return;
		if (error != EILSEQ && error != EINVAL)
			return;
		if (b->outLeft == 0)
			return;

		const uint8* bad = reinterpret_cast<const uint8*>(b->in);
		size_t skip;
		if (error == EINVAL) {
			// A character that the end of the text cuts short: each call stands alone, so
			// the tail is an invalid sequence of its own.
			skip = b->inLeft;
		} else if (sourceIsUtf8) {
			int length = utf8_sequence_length(bad, b->inLeft);
			skip = length > 0 ? size_t(length) : 1;
		} else {
			skip = invalid_length(encoding, *jisState, bad, b->inLeft);
		}
		*b->out++ = substitute;
		b->outLeft--;
		b->in += skip;
		b->inLeft -= skip;
	}
}

// Every byte below 0x80 stands for the same character in UTF-8 and in these encodings (for JIS
// in its initial state, except the bytes that shift). Grep output is often mostly ASCII, so the
// leading run is copied without iconv; it never changes the state.
void copy_ascii_prefix(uint32 encoding, Buffers* b)
{
	size_t limit = b->inLeft < b->outLeft ? b->inLeft : b->outLeft;
	const uint8* in = reinterpret_cast<const uint8*>(b->in);
	bool jis = encoding == B_JIS_CONVERSION;
	size_t count = 0;
	while (count < limit) {
		uint8 byte = in[count];
		if (byte >= 0x80 || (jis && (byte == 0x1B || byte == 0x0E || byte == 0x0F)))
			break;
		count++;
	}
	memcpy(b->out, b->in, count);
	b->in += count;
	b->inLeft -= count;
	b->out += count;
	b->outLeft -= count;
}

// UTF-8 into ISO-2022-JP, one character at a time, keeping room for the ESC ( B that returns
// the output to the initial state. iconv would add that sequence only when flushed, and could
// then find no room left for it.
void convert_to_jis(iconv_t handle, Buffers* b, bool startShifted, char substitute)
{
	bool shifted = false;
	if (startShifted) {
		// The reader is in another state: bring it back before anything else.
		if (b->outLeft < kJisResetLength)
			return;
		memcpy(b->out, kJisReset, kJisResetLength);
		b->out += kJisResetLength;
		b->outLeft -= kJisResetLength;
	}

	while (b->inLeft > 0) {
		const uint8* at = reinterpret_cast<const uint8*>(b->in);
		int length = utf8_sequence_length(at, b->inLeft);
		char piece[16];
		size_t pieceLength = 0;
		bool mapped = false;
		if (length > 0) {
			char* in = const_cast<char*>(b->in);
			size_t inLeft = size_t(length);
			char* out = piece;
			size_t outLeft = sizeof(piece);
			mapped = iconv(handle, &in, &inLeft, &out, &outLeft) != kIconvFailed && inLeft == 0;
			pieceLength = sizeof(piece) - outLeft;
		}

		if (mapped) {
			bool shiftedAfter = shifted;
			for (size_t i = 0; i + 2 < pieceLength; i++) {
				if (piece[i] == 0x1B)
					shiftedAfter = !(piece[i + 1] == '(' && piece[i + 2] == 'B');
			}
			size_t needed = pieceLength + (shiftedAfter ? kJisResetLength : 0);
			if (needed > b->outLeft)
				break;
			memcpy(b->out, piece, pieceLength);
			b->out += pieceLength;
			b->outLeft -= pieceLength;
			shifted = shiftedAfter;
			b->in += length;
			b->inLeft -= size_t(length);
			continue;
		}

		// The substitute is a control character: write it in the initial state.
		size_t needed = 1 + (shifted ? kJisResetLength : 0);
		if (needed > b->outLeft)
			break;
		if (shifted) {
			memcpy(b->out, kJisReset, kJisResetLength);
			b->out += kJisResetLength;
			b->outLeft -= kJisResetLength;
			shifted = false;
		}
		// The handle may have shifted while it tried the character; start it afresh, as the
		// output now is in the initial state.
		iconv(handle, nullptr, nullptr, nullptr, nullptr);
		*b->out++ = substitute;
		b->outLeft--;
		size_t skip = length > 0 ? size_t(length) : length < 0 ? b->inLeft : 1;
		b->in += skip;
		b->inLeft -= skip;
	}

	if (shifted) {
		// Room for this was kept with every character that shifted.
		memcpy(b->out, kJisReset, kJisResetLength);
		b->out += kJisResetLength;
		b->outLeft -= kJisResetLength;
	}
}

// Checks the arguments and clears the results of a call that cannot start.
bool usable_arguments(uint32 encoding, const char* source, int32* sourceLength, char* destination,
                      int32* destinationLength, int32* state)
{
	if (sourceLength == nullptr || destinationLength == nullptr)
		return false;
	int32 startState = state != nullptr ? *state : 0;
	bool usable = encoding_index(encoding) >= 0 && *sourceLength >= 0 && *destinationLength >= 0 &&
	              (source != nullptr || *sourceLength == 0) &&
	              (destination != nullptr || *destinationLength == 0) &&
	              valid_state(encoding, startState);
	if (!usable) {
		*sourceLength = 0;
		*destinationLength = 0;
	}
	return usable;
}

} // namespace

status_t convert_to_utf8(uint32 sourceEncoding, const char* source, int32* sourceLength,
                         char* destination, int32* destinationLength, int32* state, char substitute)
{
	if (!usable_arguments(sourceEncoding, source, sourceLength, destination, destinationLength,
	                      state))
		return B_BAD_VALUE;
	iconv_t handle = sCache.Get(encoding_index(sourceEncoding), kToUtf8);
	if (handle == kNoHandle) {
		*sourceLength = 0;
		*destinationLength = 0;
		return B_NOT_SUPPORTED;
	}

	int32 jisState = state != nullptr && sourceEncoding == B_JIS_CONVERSION ? *state : 0;
	if (sourceEncoding == B_JIS_CONVERSION && jis_designation(jisState) != nullptr) {
		// Put the decoder into the state the text continues in; a designation writes nothing.
		char* prime = const_cast<char*>(jis_designation(jisState));
		size_t primeLeft = 3;
		char scratch[8];
		char* out = scratch;
		size_t outLeft = sizeof(scratch);
		iconv(handle, &prime, &primeLeft, &out, &outLeft);
	}

	Buffers buffers{source, size_t(*sourceLength), destination, size_t(*destinationLength)};
	if (jisState == JIS_STATE_ASCII)
		copy_ascii_prefix(sourceEncoding, &buffers);
	convert_bulk(handle, sourceEncoding, false, &buffers, &jisState, substitute);

	*sourceLength = int32(buffers.in - source);
	*destinationLength = int32(buffers.out - destination);
	if (state != nullptr)
		*state = jisState;
	return B_OK;
}

status_t convert_from_utf8(uint32 destinationEncoding, const char* source, int32* sourceLength,
                           char* destination, int32* destinationLength, int32* state,
                           char substitute)
{
	if (!usable_arguments(destinationEncoding, source, sourceLength, destination, destinationLength,
	                      state))
		return B_BAD_VALUE;
	iconv_t handle = sCache.Get(encoding_index(destinationEncoding), kFromUtf8);
	if (handle == kNoHandle) {
		*sourceLength = 0;
		*destinationLength = 0;
		return B_NOT_SUPPORTED;
	}

	Buffers buffers{source, size_t(*sourceLength), destination, size_t(*destinationLength)};
	if (destinationEncoding == B_JIS_CONVERSION) {
		bool startShifted = state != nullptr && *state != JIS_STATE_ASCII;
		convert_to_jis(handle, &buffers, startShifted, substitute);
	} else {
		int32 unused = 0;
		convert_bulk(handle, destinationEncoding, true, &buffers, &unused, substitute);
	}

	bool wroteNothing = buffers.out == destination;
	*sourceLength = int32(buffers.in - source);
	*destinationLength = int32(buffers.out - destination);
	// A JIS call that had no room even to return to the initial state leaves the state as it
	// was; every other call ends in the initial state.
	if (state != nullptr && !(destinationEncoding == B_JIS_CONVERSION && wroteNothing))
		*state = 0;
	return B_OK;
}
