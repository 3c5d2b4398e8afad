#ifndef FOLDTALLY_CENTERING_H
#define FOLDTALLY_CENTERING_H

#include <Point.h>
#include <Rect.h>

// A rect of the same size as `rect`, centred on the main screen.
BRect CenterRectOnScreen(BRect rect);

// Half the rect's width and half its height: its centre, relative to its
// own top-left corner.
BPoint GetRectCenter(BRect rect);

#endif
