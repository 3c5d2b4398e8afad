#ifndef FOLDTALLY_PLATFORM_SCREEN_H
#define FOLDTALLY_PLATFORM_SCREEN_H

#include <Rect.h>
#include <SupportDefs.h>

struct screen_id {
	int32 id;
};

constexpr screen_id B_MAIN_SCREEN_ID = {0};

// A screen of the display. The main screen is the whole display.
class BScreen {
public:
	BScreen(screen_id id = B_MAIN_SCREEN_ID);

	// The screen's frame, inclusive: (0, 0, 1023, 767) for a 1024 x 768
	// screen; (0, 0, -1, -1) when there is no display. On a screen that the
	// desktop scales, in the platform's coordinates: (0, 0, 1023, 767) for
	// a 2048 x 1536 screen at a scale of 2.
	BRect Frame() const;

private:
	BRect fFrame;
};

#endif
