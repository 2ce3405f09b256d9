/*
 * Computes the codes at compile time, first character in the highest byte, so "BOOL" is
 * 0x424F4F4C. The fixed underlying type lets them pass as a type_code without a cast.
 */
#pragma once

// Type codes of message fields and attributes: each is its four characters as a 32-bit number.

#include "platform/support/SupportDefs.h"

enum : type_code {
	B_ANY_TYPE = four_char_code("ANYT"),
	B_BOOL_TYPE = four_char_code("BOOL"),
	B_CHAR_TYPE = four_char_code("CHAR"),
	B_DOUBLE_TYPE = four_char_code("DBLE"),
	B_FLOAT_TYPE = four_char_code("FLOT"),
	// The text need not resemble the name: 8-bit integers use "BYTE" and 32-bit ones "LONG".
	B_INT8_TYPE = four_char_code("BYTE"),
	B_INT16_TYPE = four_char_code("SHRT"),
	B_INT32_TYPE = four_char_code("LONG"),
	B_INT64_TYPE = four_char_code("LLNG"),
	B_UINT8_TYPE = four_char_code("UBYT"),
	B_UINT16_TYPE = four_char_code("USHT"),
	B_UINT32_TYPE = four_char_code("ULNG"),
	B_UINT64_TYPE = four_char_code("ULLG"),
	B_MESSAGE_TYPE = four_char_code("MSGG"),
	B_MESSENGER_TYPE = four_char_code("MSNG"),
	B_MIME_TYPE = four_char_code("MIME"),
	// Differs from B_MIME_TYPE only in the last character, yet compares as a separate type.
	B_MIME_STRING_TYPE = four_char_code("MIMS"),
	B_POINT_TYPE = four_char_code("BPNT"),
	B_POINTER_TYPE = four_char_code("PNTR"),
	B_RAW_TYPE = four_char_code("RAWT"),
	B_RECT_TYPE = four_char_code("RECT"),
	B_REF_TYPE = four_char_code("RREF"),
	B_STRING_TYPE = four_char_code("CSTR"),
};
