#include "window/MatchHighlighter.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <cwctype>
#include <langinfo.h>
#include <mutex>
#include <regex.h>

#include "platform/support/Utf8Characters.h"
#include "search/GrepCommand.h"

namespace {

// A unit of a line that no character of a pattern matches: a byte that is not part of a valid
// UTF-8 sequence (grep in a UTF-8 locale never matches an encoding error either).
constexpr char32_t kInvalid = kUtf8Invalid;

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

// Decodes the UTF-8 character at text[*at] and steps past it (an invalid byte decodes as
// kInvalid on its own).
char32_t decode_utf8(const unsigned char* text, int32 length, int32* at)
{
	size_t size = 1;
	const char32_t c =
	    ::decode_utf8(reinterpret_cast<const char*>(text) + *at, size_t(length - *at), &size);
	*at += int32(size);
	return c;
}

// The locale that grep ran in, as far as matching goes (its characters and their case, and the
// order that ranges of an expression follow): the user's, from the environment grep inherits,
// when that is a UTF-8 one, else C.UTF-8 (the files are searched as decoded UTF-8 text whatever
// their encoding). The caller frees it.
locale_t grep_locale()
{
	locale_t user = newlocale(LC_CTYPE_MASK | LC_COLLATE_MASK, "", locale_t(0));
	if (user == locale_t(0))
		user = newlocale(LC_CTYPE_MASK, "", locale_t(0));
	if (user != locale_t(0) && strcmp(nl_langinfo_l(CODESET, user), "UTF-8") == 0)
		return user;
	if (user != locale_t(0))
		freelocale(user);
	return newlocale(LC_ALL_MASK, "C.UTF-8", locale_t(0));
}

// The syntax of the GNU regular expressions is one setting of the whole process: compiling
// takes this lock around setting it and using it.
std::mutex gSyntaxLock;

// Makes a locale the calling thread's for the life of the object.
class ThreadLocale {
public:
	explicit ThreadLocale(locale_t locale) : fOld(uselocale(locale)) {}
	~ThreadLocale() { (void)uselocale(fOld); }
	ThreadLocale(const ThreadLocale&) = delete;
	ThreadLocale& operator=(const ThreadLocale&) = delete;

private:
	locale_t fOld;
};

void add_unique(std::vector<char32_t>* set, char32_t c)
{
	if (std::find(set->begin(), set->end(), c) == set->end())
		set->push_back(c);
}

// An expression compiled as grep -E compiles it, with the map of the bytes a match can start
// with.
struct CompiledExpression {
	CompiledExpression() { memset(&buffer, 0, sizeof(buffer)); }
	~CompiledExpression()
	{
		regfree(&buffer); // frees the fastmap as well
		free(regs.start);
		free(regs.end);
	}
	CompiledExpression(const CompiledExpression&) = delete;
	CompiledExpression& operator=(const CompiledExpression&) = delete;

	// False when the expression does not compile in `locale`.
	bool Compile(const char* text, bool caseSensitive, locale_t locale)
	{
		buffer.fastmap = static_cast<char*>(malloc(256));
		if (buffer.fastmap == nullptr)
			return false;
		ThreadLocale inLocale(locale);
		std::lock_guard<std::mutex> syntax(gSyntaxLock);
		(void)re_set_syntax(RE_SYNTAX_EGREP | (caseSensitive ? 0 : RE_ICASE));
		if (re_compile_pattern(text, strlen(text), &buffer) != nullptr)
			return false;
		// Made now, so that matching only ever reads the pattern.
		return re_compile_fastmap(&buffer) == 0;
	}

	re_pattern_buffer buffer;
	// Where matching puts the match's bounds. The buffer allocates them at its first match and
	// reuses them after, so each buffer has its own: one shared with another buffer would be
	// allocated anew, and the first allocation lost.
	mutable re_registers regs = {0, nullptr, nullptr};
};

bool is_ascii(const char* text, int32 length)
{
	for (int32 i = 0; i < length; i++) {
		if ((static_cast<unsigned char>(text[i]) & 0x80) != 0)
			return false;
	}
	return true;
}

// Whether an ASCII expression matches ASCII text in `locale` exactly as it does in the C locale,
// where the expressions run many times faster than in a multi-byte one: the locale gives the
// ASCII characters their usual classes and cases, and the expression has no range or
// equivalence class whose meaning could follow the locale's collation instead.
bool ascii_matches_as_in_c(const char* expression, locale_t locale, locale_t c)
{
	if (!is_ascii(expression, int32(strlen(expression))))
		return false;
	const char* bracket = strchr(expression, '[');
	if (bracket != nullptr) {
		const char* collation = nl_langinfo_l(_NL_LOCALE_NAME(LC_COLLATE), locale);
		const bool plainOrder = strcmp(collation, "C") == 0 || strcmp(collation, "POSIX") == 0 ||
		                        strncmp(collation, "C.", 2) == 0;
		if (!plainOrder && (strchr(bracket, '-') != nullptr || strstr(bracket, "[=") != nullptr ||
		                    strstr(bracket, "[.") != nullptr))
			return false;
	}
	for (wint_t ch = 0; ch < 0x80; ch++) {
		if (towupper_l(ch, locale) != wint_t(toupper_l(int(ch), c)) ||
		    towlower_l(ch, locale) != wint_t(tolower_l(int(ch), c)) ||
		    (iswalpha_l(ch, locale) != 0) != (isalpha_l(int(ch), c) != 0) ||
		    (iswdigit_l(ch, locale) != 0) != (isdigit_l(int(ch), c) != 0) ||
		    (iswspace_l(ch, locale) != 0) != (isspace_l(int(ch), c) != 0) ||
		    (iswpunct_l(ch, locale) != 0) != (ispunct_l(int(ch), c) != 0) ||
		    (iswcntrl_l(ch, locale) != 0) != (iscntrl_l(int(ch), c) != 0) ||
		    (iswprint_l(ch, locale) != 0) != (isprint_l(int(ch), c) != 0) ||
		    (iswblank_l(ch, locale) != 0) != (isblank_l(int(ch), c) != 0) ||
		    (iswupper_l(ch, locale) != 0) != (isupper_l(int(ch), c) != 0) ||
		    (iswlower_l(ch, locale) != 0) != (islower_l(int(ch), c) != 0) ||
		    (iswxdigit_l(ch, locale) != 0) != (isxdigit_l(int(ch), c) != 0))
			return false;
	}
	return true;
}

} // namespace

// The expression in grep's locale, and for ASCII lines, where it can, the same expression in the
// C locale; the registers that matching fills.
struct MatchHighlighter::Expression {
	~Expression()
	{
		if (cLocale != locale_t(0))
			freelocale(cLocale);
	}

	CompiledExpression inLocale;
	std::unique_ptr<CompiledExpression> ascii;
	locale_t cLocale = locale_t(0);
};

MatchHighlighter::MatchHighlighter(const char* text, bool caseSensitive, bool escapeText,
                                   uint32 encoding, bool regularExpression, bool wholeWords)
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
	fWholeWords = escapeText && wholeWords;
	if (escapeText && regularExpression)
		PrepareExpression(fExact.c_str(), caseSensitive);
	else
		PrepareCharacters(fExact.c_str(), caseSensitive);
}

void MatchHighlighter::PrepareExpression(const char* text, bool caseSensitive)
{
	auto expression = std::make_unique<Expression>();
	// An expression grep refuses starts no search; one that only this fails on shows no
	// highlights.
	if (!expression->inLocale.Compile(text, caseSensitive, fLocale))
		return;
	expression->cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
	if (expression->cLocale != locale_t(0) &&
	    ascii_matches_as_in_c(text, fLocale, expression->cLocale)) {
		auto ascii = std::make_unique<CompiledExpression>();
		if (ascii->Compile(text, caseSensitive, expression->cLocale))
			expression->ascii = std::move(ascii);
	}
	fExpression = std::move(expression);
	fPrepared = true;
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
	if (fExpression != nullptr)
		return FindExpression(text, length);
	if (fWholeWords)
		return FindWholeLiterals(text, length);
	return FindCharacters(text, length, /*overlapping=*/false);
}

bool MatchHighlighter::IsWordCharacter(char32_t c) const
{
	return c == U'_' || (c != kInvalid && iswalnum_l(wint_t(c), fLocale) != 0);
}

bool MatchHighlighter::IsWholeWord(const char* text, int32 length, int32 start, int32 end) const
{
	const auto* bytes = reinterpret_cast<const unsigned char*>(text);
	if (end < length) {
		int32 at = end;
		if (IsWordCharacter(decode_utf8(bytes, length, &at)))
			return false;
	}
	if (start > 0) {
		// The character before: back over continuation bytes to its lead byte.
		int32 lead = start - 1;
		while (lead > 0 && start - lead < 4 && is_utf8_continuation(bytes[lead]))
			lead--;
		int32 at = lead;
		char32_t before = decode_utf8(bytes, start, &at);
		if (at != start) {
			// Not one character that ends right at the match: the byte before stands alone.
			at = start - 1;
			before = decode_utf8(bytes, start, &at);
		}
		if (IsWordCharacter(before))
			return false;
	}
	return true;
}

std::vector<std::pair<int32, int32>> MatchHighlighter::FindWholeLiterals(const char* text,
                                                                         int32 length) const
{
	// A literal matches at a place in one way only, so grep -w's shorter tries find nothing:
	// it takes the first place at or after the last match that stands alone as a word.
	std::vector<std::pair<int32, int32>> matches;
	int32 from = 0;
	for (const auto& [start, end] : FindCharacters(text, length, /*overlapping=*/true)) {
		if (start < from || !IsWholeWord(text, length, start, end))
			continue;
		matches.emplace_back(start, end);
		from = end;
	}
	return matches;
}

std::vector<std::pair<int32, int32>> MatchHighlighter::FindExpression(const char* text,
                                                                      int32 length) const
{
	// A line of ASCII characters alone is matched in the C locale where that matches the same.
	const bool ascii = fExpression->ascii != nullptr && is_ascii(text, length);
	ThreadLocale inGrepsLocale(ascii ? fExpression->cLocale : fLocale);
	CompiledExpression& compiled = ascii ? *fExpression->ascii : fExpression->inLocale;
	re_pattern_buffer* buffer = &compiled.buffer;
	re_registers* regs = &compiled.regs;
	std::vector<std::pair<int32, int32>> matches;
	// As grep -o does: the leftmost longest match at or after where the last one ended, in the
	// whole line (anchors and word edges see the text before it); an empty match is passed over.
	for (int32 from = 0; from < length;) {
		buffer->not_eol = 0;
		regoff_t start = re_search(buffer, text, length, from, length - from, regs);
		if (start < 0)
			break;
		regoff_t matched = regs->end[0] - start;
		if (fWholeWords) {
			// grep -w: a match that does not stand alone as a word gives way to the longest
			// shorter one at the same place, and then to the next place.
			for (;;) {
				if (IsWholeWord(text, length, start, start + matched))
					break;
				regoff_t shorter = 0;
				if (matched > 0) {
					buffer->not_eol = 1;
					shorter = re_match(buffer, text, start + matched - 1, start, regs);
				}
				if (shorter > 0) {
					matched = shorter;
					continue;
				}
				buffer->not_eol = 0;
				if (start + 1 > length)
					break;
				start = re_search(buffer, text, length, start + 1, length - start - 1, regs);
				if (start < 0)
					break;
				matched = regs->end[0] - start;
			}
			if (start < 0)
				break;
			if (!IsWholeWord(text, length, start, start + matched))
				break;
		}
		if (matched == 0) {
			// The next character, whole.
			int32 next = start;
			(void)decode_utf8(reinterpret_cast<const unsigned char*>(text), length, &next);
			from = std::max(next, from + 1);
			continue;
		}
		matches.emplace_back(int32(start), int32(start + matched));
		from = int32(start + matched);
	}
	return matches;
}

std::vector<std::pair<int32, int32>>
MatchHighlighter::FindCharacters(const char* text, int32 length, bool overlapping) const
{
	const auto* bytes = reinterpret_cast<const unsigned char*>(text);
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
			int32 next = start + int32(fExact.size());
			if (overlapping) {
				// The next character: valid UTF-8 starts one after the lead byte's sequence.
				next = start;
				(void)decode_utf8(bytes, length, &next);
			}
			at = text + next;
		}
		return matches;
	}

	// The line as characters, each with the byte offset where it starts.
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
			start += overlapping ? 1 : patternLength;
		} else {
			start++;
		}
	}
	return matches;
}
