/*
 * Draws a label inside its box, settling its room and alignment afresh at each draw from the
 * label's measured width.
 */
#include "LabelBox.h"

namespace BPrivate {

LabelBox::LabelBox(int x, int y, int width, int height, int trailing) :
	Fl_Box(x, y, width, height),
	fTrailing(trailing)
{
	box(FL_NO_BOX);
}

void LabelBox::draw()
{
	draw_box();
	int labelWidth = 0;
	int labelHeight = 0;
	measure_label(labelWidth, labelHeight);
	Fl_Align where = align() | FL_ALIGN_INSIDE | FL_ALIGN_CLIP;
	int room = w();
	// With a width of 100 and a trailing of 3, a label of 97 gets 97 pixels, one of 98 all 100.
	if ((where & FL_ALIGN_RIGHT) != 0 && labelWidth <= w() - fTrailing)
		room = w() - fTrailing;
	if (labelWidth > room)
		where = (where & ~FL_ALIGN_RIGHT) | FL_ALIGN_LEFT;
	draw_label(x(), y(), room, h(), where);
}

} // namespace BPrivate
