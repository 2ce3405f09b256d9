#include "window/ResultLines.h"

#include <cctype>

#include "platform/app/Message.h"
#include "window/MatchHighlighter.h"

namespace {

// The length of a line's "number:" prefix, or 0 when the text has none.
int32 number_prefix(const std::string& text)
{
	size_t digits = 0;
	while (digits < text.size() && isdigit(static_cast<unsigned char>(text[digits])) != 0)
		digits++;
	if (digits == 0 || digits >= text.size() || text[digits] != ':')
		return 0;
	return int32(digits + 1);
}

// The line's text without the line end grep printed.
size_t content_end(const std::string& text)
{
	return !text.empty() && text.back() == '\n' ? text.size() - 1 : text.size();
}

} // namespace

ResultLines::ResultLines(const BMessage& message)
{
	std::vector<std::string> texts;
	const char* text = nullptr;
	for (int32 i = 0; message.FindString("text", i, &text) == B_OK; i++)
		texts.emplace_back(text);
	Read(texts);
}

ResultLines::ResultLines(const std::vector<std::string>& texts)
{
	Read(texts);
}

void ResultLines::Read(const std::vector<std::string>& texts)
{
	bool lineEnded = true;
	for (const std::string& text : texts) {
		Piece piece;
		piece.text = text;
		piece.startsLine = lineEnded;
		piece.textStart = lineEnded ? number_prefix(text) : 0;
		// A text that starts without a number is no line of the file ("Binary file
		// matches"): it is neither counted nor searched.
		piece.numbered = !lineEnded || piece.textStart > 0;
		if (piece.startsLine && piece.numbered)
			fLines++;
		lineEnded = !text.empty() && text.back() == '\n';
		fPieces.push_back(std::move(piece));
	}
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
		if (!fPieces[first].numbered) {
			first = last;
			continue;
		}
		std::string line;
		std::vector<size_t> lineOffsets; // where each piece's text begins in the line
		for (size_t i = first; i < last; i++) {
			const Piece& piece = fPieces[i];
			lineOffsets.push_back(line.size());
			line.append(piece.text, size_t(piece.textStart),
			            content_end(piece.text) - size_t(piece.textStart));
		}
		const auto matches = highlighter.Find(line.data(), int32(line.size()));
		for (size_t i = first; i < last; i++) {
			const Piece& piece = fPieces[i];
			const int32 from = int32(lineOffsets[i - first]);
			const int32 to = from + int32(content_end(piece.text)) - piece.textStart;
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
