#pragma once

// DecoderEnvironment: the environment that the search's per-file commands run in. It is the
// program's own, plus one entry for the decoder: when the locale of character types that the
// environment names is a UTF-8 one, kUtf8CharacterLocaleVariable holds the value that named
// it (LC_ALL's, else LC_CTYPE's, else LANG's). The decoder's front then knows that grep may
// read a non-ASCII text in the user's locale without looking the locale up itself (see
// DecoderLocaleWord.h). Made once per search run, from the environment of that moment.

#include <string>
#include <vector>

#include "search/DecoderLocaleWord.h"

class DecoderEnvironment {
public:
	DecoderEnvironment();

	DecoderEnvironment(const DecoderEnvironment&) = delete;
	DecoderEnvironment& operator=(const DecoderEnvironment&) = delete;

	// The entries, nullptr last; valid as long as the object.
	char* const* Entries() const { return fPointers.data(); }

private:
	std::vector<std::string> fEntries;
	std::vector<char*> fPointers;
};
