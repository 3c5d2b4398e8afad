#include "TextEditor.h"

#include <OS.h>

const char* const kTextEditorPath = "/boot/apps/StyledEdit";

void ShowInTextEditor(const char* path)
{
	const char* arguments[] = {kTextEditorPath, path, nullptr};
	thread_id team = load_image(2, arguments, nullptr);
	if (team >= 0)
		resume_thread(team);
}
