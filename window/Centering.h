#ifndef FOLDTALLY_CENTERING_H
#define FOLDTALLY_CENTERING_H

#include <Point.h>
#include <Rect.h>

// A rect of the same size as `rect`, centred on the main screen.
BRect CenterRectOnScreen(BRect rect);

// The centre of `rect` in the rect's own coordinates, those whose origin is
// its top-left corner: (width / 2, height / 2), wherever the rect lies. Add
// the rect's left and top for its centre in the coordinates it is given in.
BPoint GetRectCenter(BRect rect);

#endif
