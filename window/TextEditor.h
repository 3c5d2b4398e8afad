#ifndef FOLDTALLY_TEXT_EDITOR_H
#define FOLDTALLY_TEXT_EDITOR_H

// The path of the text editor that a finished listing is opened in.
extern const char* const kTextEditorPath; // "/boot/apps/StyledEdit"

// Starts the text editor on the file, in the background; its outcome does
// not concern the listing. The fronts call it once a listing that is to be
// shown was written.
void ShowInTextEditor(const char* path);

// The path of the web browser that a finished page is opened in.
extern const char* const kWebBrowserPath; // "/boot/apps/WebPositive"

// Starts the web browser on the page, in the background, as the editor.
void ShowInWebBrowser(const char* path);

#endif
