#pragma once

// MatchHighlighter: finds where a search's text stands in the lines grep printed for it,
// matching as grep did, in the lines as the window receives them (UTF-8, whatever the files'
// encoding), in the UTF-8 locale grep ran in:
// - an escaped text as a literal (as the files' encoding names its characters), letters folded
//   the way grep -i folds them, character by character;
// - a regular expression with the same engine and syntax grep -E uses (the C library's GNU
//   regular expressions, with grep's case folding), each match as grep -o finds it;
// - with whole words, only matches that neither follow nor precede a letter, a digit or an
//   underscore, trying shorter matches and later ones as grep -w does.
// Where it cannot match exactly as grep did -- unescaped grep syntax that is more than a plain
// word -- it finds nothing, so that nothing is ever highlighted that grep did not match. Made
// by the window's thread when a search starts; used by that thread only (it switches that
// thread's locale, never the process's, while it compiles and matches).

#include <clocale>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/support/SupportDefs.h"

class MatchHighlighter {
public:
	// `text`: the search text in UTF-8, as typed. `escapeText` false means grep read it as its
	// own syntax. `encoding`: the files' encoding (0 for UTF-8). The locale grep runs in comes
	// from the environment, as grep's does.
	// `regularExpression` and `wholeWords` count only with `escapeText`, as in the search.
	MatchHighlighter(const char* text, bool caseSensitive, bool escapeText, uint32 encoding,
	                 bool regularExpression = false, bool wholeWords = false);
	~MatchHighlighter();
	MatchHighlighter(const MatchHighlighter&) = delete;
	MatchHighlighter& operator=(const MatchHighlighter&) = delete;

	// False when nothing will ever be found (see above).
	bool CanHighlight() const { return fPrepared; }

	// The matches in a line's text (without its number), leftmost first and not overlapping,
	// as byte ranges [start, end).
	std::vector<std::pair<int32, int32>> Find(const char* text, int32 length) const;

	// Whether grep, handed this text unescaped, reads it as the same plain word: no shell and
	// no pattern syntax in it, and not an option.
	static bool IsPlainWord(const char* text);

private:
	struct Expression;

	void PrepareCharacters(const char* text, bool caseSensitive);
	void PrepareExpression(const char* text, bool caseSensitive);
	// The places the literal matches, by start: leftmost first and not overlapping, or with
	// `overlapping` every place, overlapping ones included (each the next character on from the
	// start of the one before).
	std::vector<std::pair<int32, int32>> FindCharacters(const char* text, int32 length,
	                                                    bool overlapping) const;
	std::vector<std::pair<int32, int32>> FindWholeLiterals(const char* text, int32 length) const;
	std::vector<std::pair<int32, int32>> FindExpression(const char* text, int32 length) const;
	// Whether a match from `start` to `end` stands alone as a word: no word character (a letter,
	// a digit, an underscore) right before it or right after it.
	bool IsWholeWord(const char* text, int32 length, int32 start, int32 end) const;
	bool IsWordCharacter(char32_t c) const;
	// The characters that grep -i takes a character of the pattern to stand for.
	std::vector<char32_t> FoldedCounterparts(char32_t c) const;

	bool fPrepared = false;
	locale_t fLocale = locale_t(0);
	// The text as it must appear (a case-sensitive search, and the quick pre-check).
	std::string fExact;
	bool fFolding = false;
	bool fWholeWords = false;
	// The compiled expression, for a regular expression.
	std::unique_ptr<Expression> fExpression;
	// For each character of the text, every character that matches it.
	std::vector<std::vector<char32_t>> fCharacterSets;
};
