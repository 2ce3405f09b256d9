/*
 * Holds an x and y pair, starting at the origin, with arithmetic that works on each coordinate
 * separately.
 */
#pragma once

// A point in view or screen coordinates. Plain value type.

#include "platform/support/SupportDefs.h"

class BPoint {
public:
	float x = 0;
	float y = 0;

	constexpr BPoint() = default;
	constexpr BPoint(float px, float py) : x(px), y(py) {}

	void Set(float px, float py)
	{
		x = px;
		y = py;
	}
	BPoint operator+(const BPoint& other) const { return BPoint(x + other.x, y + other.y); }
	BPoint operator-(const BPoint& other) const { return BPoint(x - other.x, y - other.y); }
	BPoint& operator+=(const BPoint& other)
	{
		x += other.x;
		y += other.y;
		return *this;
	}
	// Exact float comparison: results of different calculations may differ in the last bit and
	// then count as unequal.
	bool operator==(const BPoint& other) const { return x == other.x && y == other.y; }
	bool operator!=(const BPoint& other) const { return !(*this == other); }
};
