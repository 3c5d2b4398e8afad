#ifndef FOLDTALLY_PLATFORM_INTERFACE_LABEL_BOX_H
#define FOLDTALLY_PLATFORM_INTERFACE_LABEL_BOX_H

#include <FL/Fl_Box.H>

namespace BPrivate {

// A box whose label is drawn in the whole box and nowhere else. FLTK draws
// a widget's left- or right-aligned label 3 pixels in from either side,
// room that the kits' frames do not leave: a text measured to fit the box
// loses its last characters. A label wider than its box starts at the
// box's left edge, whatever its alignment, and is cut at the right edge:
// ink outside the box would stay on screen when the box alone is redrawn
// (greyed when disabled, say).
//
// `trailing` keeps a right-aligned label that many pixels short of the
// box's right edge, as long as the label fits in what is left.
class LabelBox : public Fl_Box {
public:
	LabelBox(int x, int y, int width, int height, int trailing = 0);

	void draw() override;

private:
	int fTrailing;
};

} // namespace BPrivate

#endif
