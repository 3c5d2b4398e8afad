#ifndef FOLDTALLY_PLATFORM_APP_DEFS_H
#define FOLDTALLY_PLATFORM_APP_DEFS_H

#include <SupportDefs.h>

// The `what` codes of the system's own messages.
enum : uint32 {
	B_ABOUT_REQUESTED = '_ABR',
	B_QUIT_REQUESTED = '_QRQ',
	B_READY_TO_RUN = '_RTR',
	B_REFS_RECEIVED = 'RREF',
	B_KEY_DOWN = '_KYD',
	B_MOUSE_DOWN = '_MDN',
	B_MOUSE_UP = '_MUP',
	B_SIMPLE_DATA = 'DATA',
};

#endif
