/*
 * Wraps a std::string behind calls that take C strings and int32 lengths. The changing calls
 * return a BString reference so that they can be chained, and the stream operators for text and
 * single characters are shorthand for appending.
 */
#pragma once

// A byte string that owns its text. It never holds a null pointer: an unset string is "".
// Not thread-safe; each copy is independent.

#include <string>
#include <string_view>

#include "platform/support/SupportDefs.h"

class BString {
public:
	BString() = default;
	BString(const char* text);
	BString(const char* text, int32 length);
	// Takes the view's full size, so zero bytes inside it are kept.
	BString(std::string_view text) : fText(text) {}
	BString(const BString&) = default;
	BString(BString&&) noexcept = default;

	BString& operator=(const BString&) = default;
	BString& operator=(BString&&) noexcept = default;
	BString& operator=(const char* text);

	// The pointer holds only until the string is changed or destroyed.
	const char* String() const { return fText.c_str(); }
	// Counts bytes, not characters: a two-byte UTF-8 letter adds 2.
	int32 Length() const { return int32(fText.size()); }
	bool IsEmpty() const { return fText.empty(); }

	BString& SetTo(const char* text);
	BString& SetTo(const char* text, int32 length);
	BString& Append(const char* text);
	BString& Append(const char* text, int32 length);
	BString& Append(char c, int32 count);
	BString& Truncate(int32 newLength);

	BString& operator+=(const char* text) { return Append(text); }
	BString& operator+=(const BString& text);
	BString& operator+=(char c);
	BString& operator<<(const char* text) { return Append(text); }
	BString& operator<<(const BString& text) { return *this += text; }
	BString& operator<<(char c) { return *this += c; }
	BString& operator<<(int32 number);
	BString& operator<<(uint32 number);
	BString& operator<<(int64 number);

	int Compare(const char* text) const;
	// Compares the whole stored length, including anything after a zero byte.
	bool operator==(const BString& other) const { return fText == other.fText; }
	bool operator==(const char* text) const { return Compare(text) == 0; }
	bool operator!=(const BString& other) const { return !(*this == other); }
	bool operator!=(const char* text) const { return !(*this == text); }
	bool operator<(const BString& other) const { return fText < other.fText; }

	// The index is not checked and must lie between 0 and Length(); at Length() it reads the
	// terminator.
	char operator[](int32 index) const { return fText[size_t(index)]; }
	// Converting a temporary gives a pointer that dies with it at the end of the full expression.
	operator const char*() const { return String(); }

	const std::string& Std() const { return fText; }

private:
	std::string fText;
};
