/*
 * Offsets are translated by converting the part of the text before them to the other encoding and
 * measuring it; rows are merged in one pass that relies on ascending input.
 */
#include "platform/server/KitConversions.h"

#include <QByteArray>

#include <algorithm>
#include <cmath>

QString from_utf8(const BString& text)
{
	return QString::fromUtf8(text.String(), text.Length());
}

QString plain_label(const BString& label)
{
	QString text = from_utf8(label);
	text.replace(QLatin1Char('&'), QStringLiteral("&&"));
	return text;
}

int char_offset(const QString& text, int32 byteOffset)
{
	if (byteOffset <= 0)
		return 0;
	const QByteArray bytes = text.toUtf8();
	// At or past the end, the whole length counts. In "éa", byte 2 is character 1, since é takes
	// two bytes.
	if (byteOffset >= bytes.size())
		return int(text.size());
	return int(QString::fromUtf8(bytes.left(byteOffset)).size());
}

int32 byte_offset(const QString& text, int charOffset)
{
	return int32(text.left(charOffset).toUtf8().size());
}

QRect to_qrect(BRect frame)
{
	const int left = int(std::lround(frame.left));
	const int top = int(std::lround(frame.top));
	// The + 1 counts the right edge itself: 0 to 9 is 10 pixels wide.
	const int width = std::max(0, int(std::lround(frame.right)) - left + 1);
	const int height = std::max(0, int(std::lround(frame.bottom)) - top + 1);
	return QRect(left, top, width, height);
}

std::vector<std::pair<int32, int32>> to_ranges(const std::vector<int32>& rows)
{
	std::vector<std::pair<int32, int32>> ranges;
	for (int32 row : rows) {
		// Rows 3, 4, 5, 9 give (3, 3), (9, 1).
		if (!ranges.empty() && ranges.back().first + ranges.back().second == row)
			ranges.back().second++;
		else
			ranges.emplace_back(row, 1);
	}
	return ranges;
}

std::vector<std::pair<int32, int32>> to_ranges(const std::vector<std::pair<int32, int32>>& ranges)
{
	// Single rows let overlaps merge: (5, 2) and (3, 3) become (3, 4).
	std::vector<int32> rows;
	for (const auto& [first, count] : ranges) {
		for (int32 row = first; row < first + count; row++)
			rows.push_back(row);
	}
	std::sort(rows.begin(), rows.end());
	rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
	return to_ranges(rows);
}
