// foldtally-window-demo: opens the options window on DIRECTORY, as the
// add-on does, and exits when the window has closed.

#include <cstdio>

#include <Entry.h>

#include "FoldtallyWindow.h"

int main(int argc, char** argv)
{
	if (argc != 2) {
		std::fprintf(stderr, "Usage: foldtally-window-demo DIRECTORY\n");
		return 2;
	}
	BEntry entry(argv[1], true);
	if (!entry.IsDirectory()) {
		std::fprintf(stderr, "foldtally-window-demo: %s is not a directory\n", argv[1]);
		return 1;
	}
	return ShowFoldtallyWindow(entry) == B_OK ? 0 : 1;
}
