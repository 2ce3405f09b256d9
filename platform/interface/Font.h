#pragma once

// BFont: a font as a plain value (family, size, face). The display maps it onto a desktop font;
// nothing here measures text except the deterministic estimate StringWidth, used when no display
// is attached. A value type; each thread works on its own copy.

#include "platform/support/String.h"
#include "platform/support/SupportDefs.h"

// Faces; they combine, except that B_REGULAR_FACE means none of the others.
enum : uint16 {
	B_ITALIC_FACE = 0x0001,
	B_UNDERSCORE_FACE = 0x0002,
	B_NEGATIVE_FACE = 0x0004,
	B_OUTLINED_FACE = 0x0008,
	B_STRIKEOUT_FACE = 0x0010,
	B_BOLD_FACE = 0x0020,
	B_REGULAR_FACE = 0x0040,
};

// Which attributes of a font SetFont / SetFontAndColor apply.
enum : uint32 {
	B_FONT_FAMILY_AND_STYLE = 0x0001,
	B_FONT_SIZE = 0x0002,
	B_FONT_SHEAR = 0x0004,
	B_FONT_ROTATION = 0x0008,
	B_FONT_SPACING = 0x0010,
	B_FONT_ENCODING = 0x0020,
	B_FONT_FACE = 0x0040,
	B_FONT_FLAGS = 0x0080,
	B_FONT_ALL = 0x00ff,
};

class BFont {
public:
	BFont();
	BFont(const BFont& other) = default;
	BFont& operator=(const BFont& other) = default;

	float Size() const { return fSize; }
	void SetSize(float size);
	uint16 Face() const { return fFace; }
	void SetFace(uint16 face);
	const char* Family() const { return fFamily.String(); }
	void SetFamily(const char* family);

	// Copies the attributes that mask names from another font.
	void Apply(const BFont& other, uint32 mask);

	// An estimate of the width of a UTF-8 string in pixels, from the size alone: the fallback
	// used when no display can measure text.
	float StringWidth(const char* string) const;
	float StringWidth(const char* string, int32 length) const;

	bool operator==(const BFont& other) const;
	bool operator!=(const BFont& other) const { return !(*this == other); }

private:
	BString fFamily;
	float fSize;
	uint16 fFace;
};

// The desktop's normal and bold user-interface fonts (12 points, family "Sans").
extern const BFont* be_plain_font;
extern const BFont* be_bold_font;
extern const BFont* be_fixed_font;
