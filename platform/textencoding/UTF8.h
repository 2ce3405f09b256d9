#pragma once

// Conversion between UTF-8 and the Japanese encodings that searched files may be written in,
// built on iconv. Any thread may call the converters; each thread keeps its own converter
// handles, so calls on different threads never share state.
//
// Both converters take the same arguments in the same order:
//   encoding     one of the *_CONVERSION codes below;
//   source       the bytes to convert; *sourceLength holds their count on entry and the count
//                consumed on return;
//   destination  where the converted bytes go; *destinationLength holds its space on entry and
//                the count written on return. Nothing is written past that space, and no
//                terminator is added;
//   state        the shift state the call starts in (0 is the initial state); on return, the
//                state the converted text ends in. Only JIS has states; for the other encodings
//                it is ignored and set to 0. May be null, which means the initial state;
//   substitute   the byte written for each character that the target cannot hold and for each
//                invalid sequence of the source.
// When the destination fills up, the call stops at a character boundary and *sourceLength tells
// how far it got. An unknown encoding, a missing argument, a negative length or an unknown
// JIS state returns B_BAD_VALUE, and a conversion that the system's iconv lacks returns
// B_NOT_SUPPORTED, both with nothing consumed and nothing written.

#include "platform/support/SupportDefs.h"

enum : uint32 {
	// Shift-JIS in its common superset with the vendor extensions (CP932).
	B_SJIS_CONVERSION = 11,
	// EUC-JP (packed form).
	B_EUC_CONVERSION = 12,
	// ISO-2022-JP, the stateful 7-bit "JIS" encoding.
	B_JIS_CONVERSION = 13,
};

// Shift states of B_JIS_CONVERSION text. Output in JIS always ends in JIS_STATE_ASCII: a call
// that shifted away writes ESC ( B before it returns. Text read from JIS reports the state it
// ended in, so that a caller can continue with the rest of the same text.
enum : int32 {
	JIS_STATE_ASCII = 0,
	// JIS X 0208 double-byte characters (after ESC $ B or ESC $ @).
	JIS_STATE_KANJI = 1,
	// JIS X 0201 Roman (after ESC ( J).
	JIS_STATE_ROMAN = 2,
};

status_t convert_to_utf8(uint32 sourceEncoding, const char* source, int32* sourceLength,
                         char* destination, int32* destinationLength, int32* state,
                         char substitute);

status_t convert_from_utf8(uint32 destinationEncoding, const char* source, int32* sourceLength,
                           char* destination, int32* destinationLength, int32* state,
                           char substitute);
