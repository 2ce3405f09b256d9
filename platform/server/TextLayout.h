#pragma once

// TextLayout: lays out a text view's text as its widget shows it (the view's font, and when it
// is stylable the fonts and colours of its runs), both for the widget itself and to measure the
// size the text takes at a given width, so that the kit sizes alerts from the real fonts.
// Main thread only (fonts).

#include <QSize>

#include <vector>

#include "platform/interface/DisplayConnection.h"

class QTextDocument;

class TextLayout {
public:
	// Styles the document's text with the runs (all of it with the first run when the view is
	// not stylable). The runs' offsets are UTF-8 byte offsets into the document's text.
	static void ApplyRuns(QTextDocument* document, bool stylable, const std::vector<TextRun>& runs);
	// The pixels the view's text takes, wrapped at the width of its frame: the width of its
	// widest line and its height, the document's margins included.
	static QSize Measure(const ViewState& state);
};
