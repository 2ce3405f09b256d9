#pragma once

// A rectangle in the toolkit's convention: the width is right - left, so a rectangle of width w
// covers w + 1 pixel columns. Plain value type; four floats, left, top, right, bottom, in this
// order and with no padding, so that its bytes are the stored form of a frame.

#include "platform/support/Point.h"

class BRect {
public:
	float left = 0;
	float top = 0;
	float right = -1;
	float bottom = -1;

	constexpr BRect() = default;
	constexpr BRect(float l, float t, float r, float b) : left(l), top(t), right(r), bottom(b) {}
	constexpr BRect(BPoint leftTop, BPoint rightBottom)
	    : left(leftTop.x), top(leftTop.y), right(rightBottom.x), bottom(rightBottom.y)
	{
	}

	void Set(float l, float t, float r, float b)
	{
		left = l;
		top = t;
		right = r;
		bottom = b;
	}
	float Width() const { return right - left; }
	float Height() const { return bottom - top; }
	bool IsValid() const { return left <= right && top <= bottom; }
	BPoint LeftTop() const { return BPoint(left, top); }

	BRect& OffsetBy(float dx, float dy);
	BRect& OffsetTo(float x, float y);
	BRect OffsetToCopy(float x, float y) const;
	BRect& InsetBy(float dx, float dy);
	BRect InsetByCopy(float dx, float dy) const;
	bool Contains(BPoint point) const;
	bool Contains(const BRect& other) const;
	bool Intersects(const BRect& other) const;

	bool operator==(const BRect& other) const;
	bool operator!=(const BRect& other) const { return !(*this == other); }
};

static_assert(sizeof(BRect) == 16, "a frame is stored as exactly four floats");
