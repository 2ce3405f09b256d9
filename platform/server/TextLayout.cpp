/*
 * Turns runs with UTF-8 byte offsets into character formats on a Qt document, and measures a view
 * by laying its text out in a temporary one. Measuring uses the same run styling that callers
 * apply to their own documents. The text must be set before the runs, whose offsets are resolved
 * against it.
 */
#include "platform/server/TextLayout.h"

#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

#include "platform/server/FontMapper.h"
#include "platform/server/MainThread.h"

namespace {

// The character offset in text of a UTF-8 byte offset.
int char_offset(const QString& text, int32 byteOffset)
{
	if (byteOffset <= 0)
		return 0;
	const QByteArray bytes = text.toUtf8();
	if (byteOffset >= bytes.size())
		return int(text.size());
	// Counts UTF-16 units, as cursor positions do: in "aéb", byte offset 3 gives 2.
	return int(QString::fromUtf8(bytes.left(byteOffset)).size());
}

} // namespace

void TextLayout::ApplyRuns(QTextDocument* document, bool stylable, const std::vector<TextRun>& runs)
{
	MainThread::AssertCurrent("TextLayout::ApplyRuns");
	if (document == nullptr || runs.empty())
		return;
	const QString text = document->toPlainText();
	const int length = int(text.size());
	QTextCursor cursor(document);
	const size_t count = stylable ? runs.size() : 1;
	for (size_t i = 0; i < count; i++) {
		const int from = char_offset(text, runs[i].offset);
		// A run ends where the next begins, the last at the end of the text.
		const int to = i + 1 < count ? char_offset(text, runs[i + 1].offset) : length;
		// Skips runs left empty by duplicate, descending or past-the-end offsets.
		if (to <= from)
			continue;
		QTextCharFormat format;
		format.setFont(FontMapper::ToQFont(runs[i].font));
		const rgb_color color = runs[i].color;
		// Black is the kit's default: leave it to the desktop's palette (dark themes).
		if (color.red != 0 || color.green != 0 || color.blue != 0)
			format.setForeground(QColor(color.red, color.green, color.blue, color.alpha));
		cursor.setPosition(from);
		cursor.setPosition(to, QTextCursor::KeepAnchor);
		cursor.setCharFormat(format);
	}
}

QSize TextLayout::Measure(const ViewState& state)
{
	MainThread::AssertCurrent("TextLayout::Measure");
	QTextDocument document;
	// As a text edit does: its font is the document's default font.
	document.setDefaultFont(FontMapper::ToQFont(state.font));
	document.setPlainText(QString::fromUtf8(state.text.String(), state.text.Length()));
	ApplyRuns(&document, state.stylable, state.runs);
	// A frame width of 99 wraps at 100; the minimum of 1 matters because Qt takes a negative text
	// width as no wrapping.
	const int wrapWidth = std::max(1, int(std::lround(state.frame.Width())) + 1);
	document.setTextWidth(wrapWidth);
	// An unbreakable word can make the ideal width exceed the wrap width.
	const int width = std::min(wrapWidth, int(std::ceil(document.idealWidth())));
	const int height = int(std::ceil(document.size().height()));
	return QSize(std::max(1, width), std::max(1, height));
}
