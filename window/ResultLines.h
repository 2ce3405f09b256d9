#pragma once

// ResultLines: the "text" values of one result report read back as grep's lines. A value
// starts a line with the line's number and a colon (a matching line) or a dash (a line of
// context around the matches), or is the "--" that grep puts between two groups of lines with
// their context, unless it continues the value before it:
// the worker cuts a line longer than its read buffer into pieces, and only the first piece ends
// where the buffer did rather than with the line's end. Matches are looked for in each whole
// line and handed back piece by piece, so that a match split between two rows is highlighted
// in both. The texts are not copied: they must outlive the object (the report in hand does).
// Used by the window's thread.

#include <string>
#include <vector>

#include "platform/interface/TextRanges.h"
#include "platform/support/SupportDefs.h"

class BMessage;
class MatchHighlighter;

class ResultLines {
public:
	explicit ResultLines(const BMessage& message);
	explicit ResultLines(const std::vector<std::string>& texts);

	int32 CountPieces() const { return int32(fPieces.size()); }
	const char* PieceAt(int32 index) const { return fPieces[size_t(index)].text; }
	// The piece goes on with the line of the piece before it.
	bool PieceContinuesLine(int32 index) const { return !fPieces[size_t(index)].startsLine; }
	// The piece ends with the line's end.
	bool PieceEndsLine(int32 index) const
	{
		const Piece& piece = fPieces[size_t(index)];
		return piece.length > 0 && piece.text[piece.length - 1] == '\n';
	}
	// The lines grep printed: pieces that start one with its number.
	// A line of context, or a piece of one: no match of its own.
	bool IsContext(int32 index) const { return fPieces[size_t(index)].kind == kContext; }
	// The gap between two groups of lines: no line of the file.
	bool IsSeparator(int32 index) const { return fPieces[size_t(index)].kind == kSeparator; }
	// The length of the piece's line number with its colon or dash (0 for none).
	int32 NumberLength(int32 index) const { return fPieces[size_t(index)].textStart; }
	// The matching lines grep printed: pieces that start one with its number and a colon.
	int32 CountLines() const { return fLines; }

	// The matches in each piece of a matching line, as byte ranges of that piece (the line
	// number excluded).
	std::vector<TextRanges> Highlight(const MatchHighlighter& highlighter) const;

private:
	enum Kind : uint8 {
		kMatch,     // a matching line of the file, or a piece of one
		kContext,   // a line of context, or a piece of one
		kSeparator, // grep's "--" between two groups
		kRemark,    // a text without a number ("Binary file matches")
	};
	struct Piece {
		// Sixteen bytes a piece: a report may hold a million.
		const char* text = nullptr;
		int32 length = 0;
		uint16 textStart = 0; // where the line's own text begins in the piece
		bool startsLine = true;
		Kind kind = kMatch;
	};
	void Add(const char* text, int32 length);
	// The piece's text without the line end grep printed.
	static int32 ContentEnd(const Piece& piece);

	std::vector<Piece> fPieces;
	int32 fLines = 0;
	bool fLineEnded = true;
};
