/*
 * Escapes byte by byte; UTF-8 sequences pass whole, having no ASCII bytes.
 */
#include "search/ShellEscape.h"

std::string shell_escape(const std::string& text)
{
	std::string escaped;
	escaped.reserve(text.size());
	for (char c : text) {
		if (c == '"' || c == '$' || c == '`' || c == '\\')
			escaped += '\\';
		escaped += c;
	}
	return escaped;
}
