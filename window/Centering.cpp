#include "Centering.h"

#include <Screen.h>

BRect CenterRectOnScreen(BRect rect)
{
	// Both centres are in their rect's own coordinates, so a screen whose
	// frame does not start at (0, 0) is centred on as if it did. The rect
	// made has its own centre at the screen's centre: it reaches as far
	// from there on each side as its centre lies from its own corner.
	BPoint screenCenter = GetRectCenter(BScreen(B_MAIN_SCREEN_ID).Frame());
	BPoint rectCenter = GetRectCenter(rect);
	return BRect(screenCenter.x - rectCenter.x, screenCenter.y - rectCenter.y,
		screenCenter.x + rectCenter.x, screenCenter.y + rectCenter.y);
}

BPoint GetRectCenter(BRect rect)
{
	return BPoint((rect.right - rect.left) * 0.5f, (rect.bottom - rect.top) * 0.5f);
}
