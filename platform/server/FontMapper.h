#pragma once

// FontMapper: turns the kit's fonts (a family, a size in the kit's points, a face) into desktop
// fonts. The kit's plain 12-point font is the desktop's own UI font; other sizes scale from it,
// so a 1.5 times larger kit font is 1.5 times the desktop size. Main thread only (QFont).

#include <QFont>

#include "platform/interface/Font.h"

class FontMapper {
public:
	// The desktop font that stands for the kit's font.
	static QFont ToQFont(const BFont& font);
	// The font of list rows: the desktop's fixed-width font at the UI font's size, readable
	// for source lines.
	static QFont ListFont();
	// The size the kit's plain font has, for turning desktop sizes back into kit sizes.
	static constexpr float kPlainSize = 12.0f;
};
