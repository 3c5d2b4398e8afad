// foldtally-window-demo: opens the options window on DIRECTORY, as the
// add-on does, and exits when the window has closed.

#include <cstdio>
#include <ctime>
#include <string>

#include <Entry.h>
#include <OS.h>
#include <TextControl.h>

#include "FoldtallyWindow.h"
#include "OutputPath.h"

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

	FoldtallyWindow* window = new FoldtallyWindow();
	window->fEntry = entry;
	std::string outputPath = ProposedOutputPath(entry, time(NULL));
	window->Lock();
	window->fOutputPath->SetText(outputPath.c_str());
	window->Unlock();

	window->Show();
	thread_id thread = window->Thread();
	status_t exitValue = B_OK;
	wait_for_thread(thread, &exitValue);
	// A window that could not be shown ends its thread but stays; quitting
	// it deletes it.
	if (exitValue != B_OK) {
		window->Lock();
		window->Quit();
		return 1;
	}
	return 0;
}
