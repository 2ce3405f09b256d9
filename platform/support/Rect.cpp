/*
 * Moves, insets and compares rectangles by arithmetic on their edges, which all count as inside.
 */
#include "platform/support/Rect.h"

#include <cmath>

BRect& BRect::OffsetBy(float dx, float dy)
{
	left += dx;
	right += dx;
	top += dy;
	bottom += dy;
	return *this;
}

BRect& BRect::OffsetTo(float x, float y)
{
	return OffsetBy(x - left, y - top);
}

BRect BRect::OffsetToCopy(float x, float y) const
{
	BRect copy = *this;
	return copy.OffsetTo(x, y);
}

// Negative amounts grow the rectangle. Too large an inset crosses the edges: 0 to 10 inset by 6
// becomes 6 to 4, which IsValid rejects.
BRect& BRect::InsetBy(float dx, float dy)
{
	left += dx;
	right -= dx;
	top += dy;
	bottom -= dy;
	return *this;
}

BRect BRect::InsetByCopy(float dx, float dy) const
{
	BRect copy = *this;
	return copy.InsetBy(dx, dy);
}

bool BRect::Contains(BPoint point) const
{
	return point.x >= left && point.x <= right && point.y >= top && point.y <= bottom;
}

bool BRect::Contains(const BRect& other) const
{
	return other.left >= left && other.right <= right && other.top >= top && other.bottom <= bottom;
}

// Sharing one edge is enough: 0 to 10 meets 10 to 20. An invalid rectangle, such as a default one,
// intersects nothing.
bool BRect::Intersects(const BRect& other) const
{
	return IsValid() && other.IsValid() && other.left <= right && other.right >= left &&
	       other.top <= bottom && other.bottom >= top;
}

bool BRect::operator==(const BRect& other) const
{
	return left == other.left && top == other.top && right == other.right && bottom == other.bottom;
}
