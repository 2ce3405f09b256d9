#include "search/NameOrder.h"

#include <clocale>
#include <cstring>
#include <cwctype>
#include <locale.h>

#include "platform/support/Utf8Characters.h"

namespace {

// Where a dot, a number and the other characters stand: a dot first, a number where the digit
// 0 would, every other character by its folded code point, a stray byte after all of them.
constexpr unsigned long kDotKey = 1;
constexpr unsigned long kCharacterBase = 2;
constexpr unsigned long kStrayByteBase = kCharacterBase + 0x110000;

// Unicode's case mappings without the user's locale: C.UTF-8 holds them for every character.
locale_t folding_locale()
{
	static locale_t sLocale = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
	return sLocale;
}

unsigned long fold(unsigned long codePoint)
{
	if (codePoint < 0x80)
		return codePoint >= 'A' && codePoint <= 'Z' ? codePoint + ('a' - 'A') : codePoint;
	locale_t locale = folding_locale();
	if (locale == locale_t(0))
		return codePoint;
	return static_cast<unsigned long>(towlower_l(static_cast<wint_t>(codePoint), locale));
}

// Decodes one UTF-8 character at `at`; *length gets its bytes (1 for a stray byte, which is
// returned as kStrayByteBase plus the byte).
unsigned long decode(const unsigned char* at, const unsigned char* end, size_t* length)
{
	const char32_t c = decode_utf8(reinterpret_cast<const char*>(at), size_t(end - at), length);
	return c == kUtf8Invalid ? kStrayByteBase + at[0] : c;
}

bool is_digit(unsigned char c)
{
	return c >= '0' && c <= '9';
}

// Compares the runs of digits at a and b as numbers; advances both past them. 0 when the
// numbers are equal, whatever their leading zeros.
int compare_numbers(const unsigned char*& a, const unsigned char* aEnd, const unsigned char*& b,
                    const unsigned char* bEnd)
{
	while (a < aEnd && *a == '0' && a + 1 < aEnd && is_digit(a[1]))
		a++;
	while (b < bEnd && *b == '0' && b + 1 < bEnd && is_digit(b[1]))
		b++;
	const unsigned char* aStart = a;
	const unsigned char* bStart = b;
	while (a < aEnd && is_digit(*a))
		a++;
	while (b < bEnd && is_digit(*b))
		b++;
	size_t aDigits = size_t(a - aStart);
	size_t bDigits = size_t(b - bStart);
	if (aDigits != bDigits)
		return aDigits < bDigits ? -1 : 1;
	int order = memcmp(aStart, bStart, aDigits);
	return order < 0 ? -1 : order > 0 ? 1 : 0;
}

unsigned long key_of(unsigned long codePoint)
{
	if (codePoint == '.')
		return kDotKey;
	if (codePoint >= kStrayByteBase)
		return codePoint;
	return kCharacterBase + fold(codePoint);
}

} // namespace

int compare_names(const std::string& left, const std::string& right)
{
	const auto* a = reinterpret_cast<const unsigned char*>(left.data());
	const auto* b = reinterpret_cast<const unsigned char*>(right.data());
	const unsigned char* aEnd = a + left.size();
	const unsigned char* bEnd = b + right.size();
	while (a < aEnd && b < bEnd) {
		if (is_digit(*a) && is_digit(*b)) {
			int order = compare_numbers(a, aEnd, b, bEnd);
			if (order != 0)
				return order;
			continue;
		}
		size_t aLength;
		size_t bLength;
		unsigned long aKey = key_of(decode(a, aEnd, &aLength));
		unsigned long bKey = key_of(decode(b, bEnd, &bLength));
		if (aKey != bKey)
			return aKey < bKey ? -1 : 1;
		a += aLength;
		b += bLength;
	}
	if (a < aEnd || b < bEnd)
		return a < aEnd ? 1 : -1; // the shorter name first
	// Alike but for case or leading zeros: by their bytes.
	int order = left.compare(right);
	return order < 0 ? -1 : order > 0 ? 1 : 0;
}
