/*
 * Starts from the application's current UI font on each call and replaces only what the kit font
 * specifies: family, scaled size and face.
 */
#include "platform/server/FontMapper.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>

#include <cstring>

#include "platform/server/MainThread.h"

namespace {

// Null, empty and "Sans" all mean no particular family, so the UI font's own stays.
bool is_generic_family(const char* family)
{
	return family == nullptr || family[0] == '\0' || strcmp(family, "Sans") == 0 ||
	       strcmp(family, "sans") == 0;
}

} // namespace

QFont FontMapper::ToQFont(const BFont& font)
{
	MainThread::AssertCurrent("FontMapper::ToQFont");
	QFont result = QApplication::font();
	if (strcmp(font.Family(), "Mono") == 0 || strcmp(font.Family(), "Monospace") == 0)
		result = QFontDatabase::systemFont(QFontDatabase::FixedFont);
	else if (!is_generic_family(font.Family()))
		result.setFamily(QString::fromUtf8(font.Family()));

	// A font set in pixels reports a point size of -1; 10 is used then.
	const qreal base =
	    QApplication::font().pointSizeF() > 0 ? QApplication::font().pointSizeF() : 10.0;
	// With a 10-point UI font, kit size 18 gives 10 * 18 / 12 = 15 points.
	if (font.Size() > 0)
		result.setPointSizeF(base * font.Size() / kPlainSize);
	const uint16 face = font.Face();
	result.setBold((face & B_BOLD_FACE) != 0);
	result.setItalic((face & B_ITALIC_FACE) != 0);
	result.setUnderline((face & B_UNDERSCORE_FACE) != 0);
	result.setStrikeOut((face & B_STRIKEOUT_FACE) != 0);
	return result;
}

QFont FontMapper::ListFont()
{
	MainThread::AssertCurrent("FontMapper::ListFont");
	QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
	const QFont ui = QApplication::font();
	if (ui.pointSizeF() > 0)
		fixed.setPointSizeF(ui.pointSizeF());
	return fixed;
}
