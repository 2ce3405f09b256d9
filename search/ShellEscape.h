#pragma once

// Text for the shell's double quotes: what goes between them so that the shell hands the text on
// as it is.

#include <string>

// `text` with a backslash before each of the four characters that the shell still treats
// specially between double quotes: the double quote, the dollar, the backquote and the
// backslash.
std::string shell_escape(const std::string& text);
