#pragma once

// Conversions between UTF-8 and the encoding of the searched files, into new strings that the
// caller releases with free(). Any thread may call them; every call starts in the initial
// conversion state.

#include "platform/support/SupportDefs.h"

// The first `length` bytes of `text`, converted from `encoding` to UTF-8. The output has room
// for three times the input, the most these encodings grow by; a text that still outgrows it is
// cut short, and a diagnostic line goes to standard error.
char* strdup_to_utf8(uint32 encoding, const char* text, int32 length);
// The first `length` bytes of the UTF-8 `text`, converted into `encoding`. The output has room
// for what the encoding needs: the input's length, more for EUC-JP's three-byte letters and
// JIS's shift sequences; a text that still
// outgrows it is cut short, and a diagnostic line goes to standard error.
char* strdup_from_utf8(uint32 encoding, const char* text, int32 length);
