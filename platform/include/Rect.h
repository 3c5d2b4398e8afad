/*
 * Keeps four float edges; OffsetToCopy() goes through OffsetTo() to OffsetBy(), which shifts
 * opposite edges equally.
 */
#ifndef FOLDTALLY_PLATFORM_RECT_H
#define FOLDTALLY_PLATFORM_RECT_H

#include <Point.h>

// A rectangle with inclusive edges: (0, 0, 450, 180) covers 451 x 181 pixels.
// Width() and Height() are right - left and bottom - top, as on the platform.
class BRect {
public:
	constexpr BRect() = default;
	constexpr BRect(float l, float t, float r, float b) :
		left(l),
		top(t),
		right(r),
		bottom(b)
	{
	}

	constexpr float Width() const { return right - left; }
	constexpr float Height() const { return bottom - top; }
	// Equal edges are valid: left == right is one pixel wide, though Width() is 0.
	constexpr bool IsValid() const { return left <= right && top <= bottom; }
	constexpr BPoint LeftTop() const { return BPoint(left, top); }

	void OffsetBy(float dx, float dy)
	{
		left += dx;
		right += dx;
		top += dy;
		bottom += dy;
	}
	// Moves (10, 10, 30, 20) to (0, 0) by (-10, -10), giving (0, 0, 20, 10).
	void OffsetTo(float x, float y) { OffsetBy(x - left, y - top); }
	BRect OffsetToCopy(float x, float y) const
	{
		BRect r = *this;
		r.OffsetTo(x, y);
		return r;
	}
	constexpr bool operator==(const BRect& o) const
	{
		return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
	}
	constexpr bool operator!=(const BRect& o) const { return !(*this == o); }

	float left = 0;
	float top = 0;
	// With left and top at 0, -1 makes a default rectangle invalid.
	float right = -1;
	float bottom = -1;
};

#endif
