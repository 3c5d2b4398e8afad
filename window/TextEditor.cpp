/*
 * Launches a program as a team of its own with the file as sole argument, neither waiting for it
 * nor reporting failure.
 */
#include "TextEditor.h"

#include <OS.h>

const char* const kTextEditorPath = "/boot/apps/StyledEdit";
const char* const kWebBrowserPath = "/boot/apps/WebPositive";

namespace {

void Start(const char* application, const char* path)
{
	const char* arguments[] = {application, path, nullptr};
	thread_id team = load_image(2, arguments, nullptr);
	// load_image leaves the new team's main thread suspended, so the program runs only once
	// resumed; a negative value is an error code.
	if (team >= 0)
		resume_thread(team);
}

} // namespace

void ShowInTextEditor(const char* path)
{
	Start(kTextEditorPath, path);
}

void ShowInWebBrowser(const char* path)
{
	Start(kWebBrowserPath, path);
}
