/*
 * Copies the process environment without an inherited kUtf8CharacterLocaleVariable entry, then
 * adds a fresh one if the named locale is UTF-8.
 */
#include "search/DecoderEnvironment.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <langinfo.h>

extern char** environ;

namespace {

// The value of the variable that names the locale of character types, as setlocale reads
// them; empty for none.
std::string character_locale_value()
{
	for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
		const char* value = getenv(name);
		// An empty LC_ALL with LANG=C.UTF-8 gives C.UTF-8.
		if (value != nullptr && value[0] != '\0')
			return value;
	}
	return "";
}

bool names_utf8_character_type()
{
	// A separate locale object leaves the process's own locale unchanged.
	locale_t locale = newlocale(LC_CTYPE_MASK, "", locale_t(0));
	if (locale == locale_t(0))
		return false;
	bool utf8 = strcmp(nl_langinfo_l(CODESET, locale), "UTF-8") == 0;
	freelocale(locale);
	return utf8;
}

} // namespace

DecoderEnvironment::DecoderEnvironment()
{
	const std::string prefix = std::string(kUtf8CharacterLocaleVariable) + "=";
	for (char** entry = environ; entry != nullptr && *entry != nullptr; entry++) {
		if (strncmp(*entry, prefix.c_str(), prefix.size()) != 0)
			fEntries.emplace_back(*entry);
	}
	const std::string value = character_locale_value();
	if (!value.empty() && names_utf8_character_type())
		fEntries.push_back(prefix + value);
	// Only once fEntries is complete: growing it later could move the strings and leave these
	// pointers dangling.
	for (std::string& entry : fEntries)
		fPointers.push_back(entry.data());
	fPointers.push_back(nullptr);
}
