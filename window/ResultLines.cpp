#include "window/ResultLines.h"

#include <cctype>
#include <cstring>

#include "platform/app/Message.h"
#include "window/MatchHighlighter.h"

namespace {

// The length of a line's "number:" or "number-" prefix, or 0 when the text has none (a line
// number has a few digits; a run of thousands is no number grep printed).
uint16 number_prefix(const char* text, int32 length)
{
	constexpr int32 kMaxDigits = 20;
	int32 digits = 0;
	while (digits < length && digits <= kMaxDigits &&
	       isdigit(static_cast<unsigned char>(text[digits])) != 0)
		digits++;
	if (digits == 0 || digits > kMaxDigits || digits >= length ||
	    (text[digits] != ':' && text[digits] != '-'))
		return 0;
	return uint16(digits + 1);
}

} // namespace

ResultLines::ResultLines(const BMessage& message)
{
	type_code type;
	int32 count = 0;
	if (message.GetInfo("text", &type, &count) == B_OK)
		fPieces.reserve(size_t(count));
	const char* text = nullptr;
	for (int32 i = 0; message.FindString("text", i, &text) == B_OK; i++)
		Add(text, int32(strlen(text)));
}

ResultLines::ResultLines(const std::vector<std::string>& texts)
{
	for (const std::string& text : texts)
		Add(text.c_str(), int32(text.size()));
}

void ResultLines::Add(const char* text, int32 length)
{
	Piece piece;
	piece.text = text;
	piece.length = length;
	piece.startsLine = fLineEnded;
	if (!fLineEnded) {
		// A piece that continues a line is of the line's kind.
		piece.kind = fPieces.empty() ? kMatch : fPieces.back().kind;
	} else if ((piece.textStart = number_prefix(text, length)) > 0) {
		piece.kind = text[piece.textStart - 1] == ':' ? kMatch : kContext;
	} else if ((length == 3 && memcmp(text, "--\n", 3) == 0) ||
	           (length == 2 && memcmp(text, "--", 2) == 0)) {
		piece.kind = kSeparator;
	} else {
		// A text that starts without a number is no line of the file ("Binary file matches"):
		// it is neither counted nor searched.
		piece.kind = kRemark;
	}
	if (piece.startsLine && piece.kind == kMatch)
		fLines++;
	fLineEnded = length > 0 && text[length - 1] == '\n';
	fPieces.push_back(piece);
}

int32 ResultLines::ContentEnd(const Piece& piece)
{
	return piece.length > 0 && piece.text[piece.length - 1] == '\n' ? piece.length - 1
	                                                                : piece.length;
}

std::vector<TextRanges> ResultLines::Highlight(const MatchHighlighter& highlighter) const
{
	std::vector<TextRanges> result(fPieces.size());
	if (!highlighter.CanHighlight())
		return result;
	for (size_t first = 0; first < fPieces.size();) {
		// A line: its first piece and the pieces that continue it.
		size_t last = first + 1;
		while (last < fPieces.size() && !fPieces[last].startsLine)
			last++;
		if (fPieces[first].kind != kMatch) {
			first = last;
			continue;
		}
		if (last == first + 1) {
			// The usual case: the line is one piece, searched where it stands.
			const Piece& piece = fPieces[first];
			auto matches =
			    highlighter.Find(piece.text + piece.textStart, ContentEnd(piece) - piece.textStart);
			for (auto& [start, end] : matches) {
				start += piece.textStart;
				end += piece.textStart;
			}
			result[first] = TextRanges(matches);
			first = last;
			continue;
		}
		std::string line;
		std::vector<size_t> lineOffsets; // where each piece's text begins in the line
		for (size_t i = first; i < last; i++) {
			const Piece& piece = fPieces[i];
			lineOffsets.push_back(line.size());
			line.append(piece.text + piece.textStart, size_t(ContentEnd(piece) - piece.textStart));
		}
		const auto matches = highlighter.Find(line.data(), int32(line.size()));
		for (size_t i = first; i < last; i++) {
			const Piece& piece = fPieces[i];
			const int32 from = int32(lineOffsets[i - first]);
			const int32 to = from + ContentEnd(piece) - piece.textStart;
			std::vector<std::pair<int32, int32>> ranges;
			for (const auto& [start, end] : matches) {
				if (end <= from || start >= to)
					continue;
				ranges.emplace_back(std::max(start, from) - from + piece.textStart,
				                    std::min(end, to) - from + piece.textStart);
			}
			result[i] = TextRanges(ranges);
		}
		first = last;
	}
	return result;
}
