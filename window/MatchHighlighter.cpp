#include "window/MatchHighlighter.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <cwctype>
#include <langinfo.h>

#include "search/GrepCommand.h"

namespace {

// A unit of a line that no character of a pattern matches: a byte that is not part of a valid
// UTF-8 sequence (grep in a UTF-8 locale never matches an encoding error either).
constexpr char32_t kInvalid = 0xffffffff;

// Matching by character costs at most about this many comparisons per line; a pathological
// line (a long run of almost-matches) is left without highlights rather than stall the window.
constexpr int64 kComparisonBudget = 20000000;

// Characters whose upper case has another lower case than themselves (the micro sign's upper
// case is the Greek capital mu, whose lower case is the small mu, and so on): grep -i counts
// each as a case variant of that upper case too, though no lower-casing leads to it.
constexpr char32_t kLonesomeLower[] = {
    0x00B5, 0x0131, 0x017F, 0x01C5, 0x01C8, 0x01CB, 0x01F2, 0x0345, 0x03C2, 0x03D0,
    0x03D1, 0x03D5, 0x03D6, 0x03F0, 0x03F1, 0x03F2, 0x03F5, 0x1E9B, 0x1FBE,
};

// Decodes the UTF-8 character at text[*at], strictly (no overlong forms, surrogates or values
// beyond U+10FFFF); an invalid byte decodes as kInvalid on its own.
char32_t decode_utf8(const unsigned char* text, int32 length, int32* at)
{
	const unsigned char lead = text[*at];
	int32 extra = 0;
	char32_t c = 0;
	char32_t minimum = 0;
	if (lead < 0x80) {
		(*at)++;
		return lead;
	} else if (lead >= 0xc2 && lead <= 0xdf) {
		extra = 1;
		c = lead & 0x1f;
		minimum = 0x80;
	} else if (lead >= 0xe0 && lead <= 0xef) {
		extra = 2;
		c = lead & 0x0f;
		minimum = 0x800;
	} else if (lead >= 0xf0 && lead <= 0xf4) {
		extra = 3;
		c = lead & 0x07;
		minimum = 0x10000;
	} else {
		(*at)++;
		return kInvalid;
	}
	for (int32 i = 1; i <= extra; i++) {
		if (*at + i >= length || (text[*at + i] & 0xc0) != 0x80) {
			(*at)++;
			return kInvalid;
		}
		c = (c << 6) | (text[*at + i] & 0x3f);
	}
	if (c < minimum || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff)) {
		(*at)++;
		return kInvalid;
	}
	*at += 1 + extra;
	return c;
}

// The LC_CTYPE locale that grep ran in: the user's, from the environment it inherits, when that
// is a UTF-8 one, else C.UTF-8 (the files are searched as decoded UTF-8 text whatever their
// encoding). The caller frees it.
locale_t grep_locale()
{
	locale_t user = newlocale(LC_CTYPE_MASK, "", locale_t(0));
	if (user != locale_t(0) && strcmp(nl_langinfo_l(CODESET, user), "UTF-8") == 0)
		return user;
	if (user != locale_t(0))
		freelocale(user);
	return newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
}

void add_unique(std::vector<char32_t>* set, char32_t c)
{
	if (std::find(set->begin(), set->end(), c) == set->end())
		set->push_back(c);
}

} // namespace

MatchHighlighter::MatchHighlighter(const char* text, bool caseSensitive, bool escapeText,
                                   uint32 encoding)
{
	if (text == nullptr || text[0] == '\0')
		return;
	// Unescaped, the text is grep's own syntax, and the shell's before that.
	if (!escapeText && !IsPlainWord(text))
		return;
	fLocale = grep_locale();
	if (fLocale == locale_t(0))
		return;
	// What grep looked for: the text as the files' encoding names its characters.
	fExact = GrepCommand::SearchText(encoding, text);
	fFolding = !caseSensitive;
	PrepareCharacters(fExact.c_str(), caseSensitive);
}

MatchHighlighter::~MatchHighlighter()
{
	if (fLocale != locale_t(0))
		freelocale(fLocale);
}

bool MatchHighlighter::IsPlainWord(const char* text)
{
	if (text == nullptr || text[0] == '\0' || text[0] == '-')
		return false;
	for (const char* c = text; *c != '\0'; c++) {
		const unsigned char byte = static_cast<unsigned char>(*c);
		if (byte >= 0x80 || isalnum(byte) != 0)
			continue;
		// Neither the shell nor grep's basic syntax reads these as anything but themselves.
		if (strchr("_,:/@%+=", byte) == nullptr)
			return false;
	}
	return true;
}

void MatchHighlighter::PrepareCharacters(const char* text, bool caseSensitive)
{
	const auto* bytes = reinterpret_cast<const unsigned char*>(text);
	const int32 length = int32(strlen(text));
	for (int32 at = 0; at < length;) {
		const char32_t c = decode_utf8(bytes, length, &at);
		if (c == kInvalid) {
			fCharacterSets.clear();
			return;
		}
		fCharacterSets.push_back(caseSensitive ? std::vector<char32_t>{c} : FoldedCounterparts(c));
	}
	fPrepared = true;
}

std::vector<char32_t> MatchHighlighter::FoldedCounterparts(char32_t c) const
{
	std::vector<char32_t> set{c};
	const char32_t upper = char32_t(towupper_l(wint_t(c), fLocale));
	const char32_t lower = char32_t(towlower_l(wint_t(upper), fLocale));
	add_unique(&set, upper);
	if (char32_t(towupper_l(wint_t(lower), fLocale)) == upper)
		add_unique(&set, lower);
	for (char32_t lonesome : kLonesomeLower) {
		if (char32_t(towupper_l(wint_t(lonesome), fLocale)) == upper)
			add_unique(&set, lonesome);
	}
	return set;
}

std::vector<std::pair<int32, int32>> MatchHighlighter::Find(const char* text, int32 length) const
{
	if (text == nullptr || length <= 0)
		return {};
	if (!fPrepared)
		return {};
	return FindCharacters(text, length);
}

std::vector<std::pair<int32, int32>> MatchHighlighter::FindCharacters(const char* text,
                                                                      int32 length) const
{
	std::vector<std::pair<int32, int32>> matches;
	if (!fFolding) {
		// Valid UTF-8 matched byte for byte starts and ends on character boundaries.
		const char* end = text + length;
		for (const char* at = text; at < end;) {
			const void* found = memmem(at, size_t(end - at), fExact.data(), fExact.size());
			if (found == nullptr)
				break;
			const int32 start = int32(static_cast<const char*>(found) - text);
			matches.emplace_back(start, start + int32(fExact.size()));
			at = static_cast<const char*>(found) + fExact.size();
		}
		return matches;
	}

	// The line as characters, each with the byte offset where it starts.
	const auto* bytes = reinterpret_cast<const unsigned char*>(text);
	std::vector<char32_t> characters;
	std::vector<int32> offsets;
	characters.reserve(size_t(length));
	offsets.reserve(size_t(length) + 1);
	for (int32 at = 0; at < length;) {
		offsets.push_back(at);
		characters.push_back(decode_utf8(bytes, length, &at));
	}
	offsets.push_back(length);

	const size_t count = characters.size();
	const size_t patternLength = fCharacterSets.size();
	int64 comparisons = 0;
	for (size_t start = 0; start + patternLength <= count;) {
		size_t matched = 0;
		while (matched < patternLength) {
			const std::vector<char32_t>& set = fCharacterSets[matched];
			if (std::find(set.begin(), set.end(), characters[start + matched]) == set.end())
				break;
			matched++;
		}
		comparisons += int64(matched) + 1;
		if (comparisons > kComparisonBudget)
			return {};
		if (matched == patternLength) {
			matches.emplace_back(offsets[start], offsets[start + patternLength]);
			start += patternLength;
		} else {
			start++;
		}
	}
	return matches;
}
