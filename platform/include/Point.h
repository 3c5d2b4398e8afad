/*
 * Holds a pair of float coordinates, (0, 0) by default; equality is exact, with no rounding
 * tolerance.
 */
#ifndef FOLDTALLY_PLATFORM_POINT_H
#define FOLDTALLY_PLATFORM_POINT_H

class BPoint {
public:
	constexpr BPoint() = default;
	constexpr BPoint(float px, float py) :
		x(px),
		y(py)
	{
	}

	constexpr bool operator==(const BPoint& other) const { return x == other.x && y == other.y; }

	float x = 0;
	float y = 0;
};

#endif
