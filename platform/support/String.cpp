/*
 * Edits the text held in a std::string, turning null input into "" or into no change before it can
 * reach the library. The editing methods return the string itself so that calls can be chained.
 */
#include "platform/support/String.h"

#include <cstring>

BString::BString(const char* text) : fText(text != nullptr ? text : "")
{
}

BString::BString(const char* text, int32 length)
{
	SetTo(text, length);
}

BString& BString::operator=(const char* text)
{
	return SetTo(text);
}

BString& BString::SetTo(const char* text)
{
	fText.assign(text != nullptr ? text : "");
	return *this;
}

BString& BString::SetTo(const char* text, int32 length)
{
	// Cleared first, so a null text or a length of 0 or less leaves "".
	fText.clear();
	return Append(text, length);
}

BString& BString::Append(const char* text)
{
	if (text != nullptr)
		fText.append(text);
	return *this;
}

BString& BString::Append(const char* text, int32 length)
{
	if (text == nullptr || length <= 0)
		return *this;
	// Like strnlen: the copy stops at a terminator within the first length bytes.
	fText.append(text, strnlen(text, size_t(length)));
	return *this;
}

BString& BString::Append(char c, int32 count)
{
	if (count > 0)
		fText.append(size_t(count), c);
	return *this;
}

BString& BString::Truncate(int32 newLength)
{
	// Only shortens: a negative or larger length changes nothing. It counts bytes, so a cut can
	// split a multi-byte character.
	if (newLength >= 0 && size_t(newLength) < fText.size())
		fText.resize(size_t(newLength));
	return *this;
}

BString& BString::operator+=(const BString& text)
{
	fText.append(text.fText);
	return *this;
}

BString& BString::operator+=(char c)
{
	fText.push_back(c);
	return *this;
}

BString& BString::operator<<(int32 number)
{
	fText.append(std::to_string(number));
	return *this;
}

BString& BString::operator<<(uint32 number)
{
	fText.append(std::to_string(number));
	return *this;
}

BString& BString::operator<<(int64 number)
{
	fText.append(std::to_string(number));
	return *this;
}

int BString::Compare(const char* text) const
{
	// Negative, zero or positive as in strcmp, with null equal to "".
	return strcmp(fText.c_str(), text != nullptr ? text : "");
}
