/*
 * Holds a MIME type string together with a status that says whether the string may be used. SetTo
 * is the one way in: it clears the object, checks the text with the static IsValid and stores it
 * only if that passes, so the other methods test fStatus and then rely on a well-formed string.
 * Letter case is kept as given but ignored when comparing.
 */
#include "platform/storage/MimeType.h"

#include <cstring>
#include <strings.h>

namespace {

// Characters allowed in a type or subtype token: printable ASCII apart from space and the
// separators of MIME headers.
bool is_token_char(char c)
{
	// Where char is signed, bytes from 0x80 up are negative and fail the first test; where it is
	// unsigned, they fail the second. NUL is refused here too, which matters because strchr would
	// find it at the end of the separator list.
	if (c <= ' ' || c >= 127)
		return false;
	return strchr("()<>@,;:\\\"/[]?=", c) == nullptr;
}

} // namespace

BMimeType::BMimeType() : fStatus(B_NO_INIT)
{
}

BMimeType::BMimeType(const char* type) : fStatus(B_NO_INIT)
{
	(void)SetTo(type); // the outcome is InitCheck's
}

BMimeType::~BMimeType() = default;

status_t BMimeType::SetTo(const char* type)
{
	Unset();
	if (type == nullptr)
		return fStatus = B_BAD_VALUE;
	if (!IsValid(type))
		return fStatus = B_BAD_VALUE;
	fType.SetTo(type);
	return fStatus = B_OK;
}

void BMimeType::Unset()
{
	fType.SetTo("");
	fStatus = B_NO_INIT;
}

status_t BMimeType::InitCheck() const
{
	return fStatus;
}

const char* BMimeType::Type() const
{
	return fStatus == B_OK ? fType.String() : nullptr;
}

bool BMimeType::IsValid() const
{
	return fStatus == B_OK;
}

bool BMimeType::IsSupertypeOnly() const
{
	return fStatus == B_OK && strchr(fType.String(), '/') == nullptr;
}

status_t BMimeType::GetSupertype(BMimeType* supertype) const
{
	if (supertype == nullptr)
		return B_BAD_VALUE;
	supertype->Unset();
	if (fStatus != B_OK)
		return fStatus;
	const char* slash = strchr(fType.String(), '/');
	if (slash == nullptr)
		return B_BAD_VALUE; // a supertype has none above it
	BString super;
	// For "text/plain" the slash is at index 4, so the first 4 characters, "text", are copied.
	super.SetTo(fType.String(), int32(slash - fType.String()));
	return supertype->SetTo(super.String());
}

bool BMimeType::operator==(const BMimeType& other) const
{
	// Two objects without a valid type compare equal, whatever their error codes; one with and one
	// without do not.
	if (fStatus != B_OK || other.fStatus != B_OK)
		return fStatus != B_OK && other.fStatus != B_OK;
	return strcasecmp(fType.String(), other.fType.String()) == 0;
}

bool BMimeType::operator==(const char* type) const
{
	if (fStatus != B_OK || type == nullptr)
		return false;
	return strcasecmp(fType.String(), type) == 0;
}

bool BMimeType::IsValid(const char* type)
{
	if (type == nullptr || type[0] == '\0' || strlen(type) >= size_t(B_MIME_TYPE_LENGTH))
		return false;
	const char* slash = strchr(type, '/');
	size_t superLength = slash != nullptr ? size_t(slash - type) : strlen(type);
	if (superLength == 0)
		return false;
	for (size_t i = 0; i < superLength; i++) {
		if (!is_token_char(type[i]))
			return false;
	}
	if (slash == nullptr)
		return true;
	const char* sub = slash + 1;
	if (sub[0] == '\0')
		return false;
	// A second slash fails here because '/' is among the separators, so "a/b/c" is refused.
	for (const char* c = sub; *c != '\0'; c++) {
		if (!is_token_char(*c))
			return false;
	}
	return true;
}
