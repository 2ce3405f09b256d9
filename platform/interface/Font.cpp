#include "platform/interface/Font.h"

#include <cstring>

#include "platform/support/Utf8Characters.h"

namespace {

constexpr float kDefaultSize = 12.0f;
// Average advance of a character relative to the font size: close to the desktop's sans fonts,
// so that fallback layouts look like real ones.
constexpr float kAdvanceRatio = 0.6f;

BFont make_font(uint16 face)
{
	BFont font;
	font.SetFace(face);
	return font;
}

BFont make_fixed_font()
{
	BFont font;
	font.SetFamily("Monospace");
	return font;
}

const BFont sPlainFont = make_font(B_REGULAR_FACE);
const BFont sBoldFont = make_font(B_BOLD_FACE);
const BFont sFixedFont = make_fixed_font();

} // namespace

const BFont* be_plain_font = &sPlainFont;
const BFont* be_bold_font = &sBoldFont;
const BFont* be_fixed_font = &sFixedFont;

BFont::BFont() : fFamily("Sans"), fSize(kDefaultSize), fFace(B_REGULAR_FACE)
{
}

void BFont::SetSize(float size)
{
	// Zero and negative sizes leave the old size in place.
	if (size <= 0)
		return;
	fSize = size;
}

void BFont::SetFace(uint16 face)
{
	fFace = face == 0 ? uint16(B_REGULAR_FACE) : face;
}

void BFont::SetFamily(const char* family)
{
	fFamily = family != nullptr ? family : "";
}

// Copies only family, size and face; other mask bits have no field here and do nothing.
void BFont::Apply(const BFont& other, uint32 mask)
{
	if ((mask & B_FONT_FAMILY_AND_STYLE) != 0)
		fFamily = other.fFamily;
	if ((mask & B_FONT_SIZE) != 0)
		fSize = other.fSize;
	if ((mask & B_FONT_FACE) != 0)
		fFace = other.fFace;
}

float BFont::StringWidth(const char* string) const
{
	if (string == nullptr)
		return 0;
	return StringWidth(string, int32(strlen(string)));
}

float BFont::StringWidth(const char* string, int32 length) const
{
	if (string == nullptr || length <= 0)
		return 0;
	// Count characters, not bytes: continuation bytes of UTF-8 add no width.
	size_t characters = count_utf8_characters(string, size_t(length));
	float width = float(characters) * fSize * kAdvanceRatio;
	if ((fFace & B_BOLD_FACE) != 0)
		width *= 1.1f;
	return width;
}

bool BFont::operator==(const BFont& other) const
{
	return fFamily == other.fFamily && fSize == other.fSize && fFace == other.fFace;
}
