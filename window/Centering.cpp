#include "Centering.h"

#include <Screen.h>

BRect CenterRectOnScreen(BRect rect)
{
	// Both centres are taken from their own top-left corners, so a screen
	// whose frame does not start at (0, 0) is centred as if it did.
	BPoint screenCenter = GetRectCenter(BScreen(B_MAIN_SCREEN_ID).Frame());
	BPoint halfSize = GetRectCenter(rect);
	return BRect(screenCenter.x - halfSize.x, screenCenter.y - halfSize.y,
		screenCenter.x + halfSize.x, screenCenter.y + halfSize.y);
}

BPoint GetRectCenter(BRect rect)
{
	return BPoint((rect.right - rect.left) * 0.5f, (rect.bottom - rect.top) * 0.5f);
}
