// foldtally-window-demo: opens the options window on DIRECTORY, as the
// add-on does, and exits when the window has closed.

#include <cstdio>
#include <ctime>
#include <string>

#include <Entry.h>
#include <FindDirectory.h>
#include <OS.h>
#include <Path.h>
#include <TextControl.h>

#include "FoldtallyWindow.h"

namespace {

// The output path that the add-on proposes: in the home folder, named
// after the directory and the time, ctime's line feed included.
std::string ProposedOutputPath(const BEntry& entry)
{
	BPath home;
	find_directory(B_USER_DIRECTORY, &home);
	char name[B_FILE_NAME_LENGTH] = "";
	entry.GetName(name);
	time_t now = time(NULL);
	std::string path = home.Path() != NULL ? home.Path() : "";
	path += "/listing.[";
	path += name;
	path += "]@";
	path += ctime(&now);
	return path;
}

} // namespace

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
	std::string outputPath = ProposedOutputPath(entry);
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
