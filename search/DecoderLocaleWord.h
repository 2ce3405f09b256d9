#pragma once

// The program's word to the decoder's front on the user's locale (see DecoderEnvironment.h):
// an environment entry of this name holds the value of the locale variable (LC_ALL's, else
// LC_CTYPE's, else LANG's) whose character type the program found UTF-8. The front trusts it
// only while that value is still the one the environment names; neither decoder passes it on.

constexpr char kUtf8CharacterLocaleVariable[] = "RUMMIXFINDER_UTF8_CTYPE";
