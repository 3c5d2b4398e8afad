#ifndef FOLDTALLY_ADDON_ENTRY_H
#define FOLDTALLY_ADDON_ENTRY_H

#include <Entry.h>

class BMessage;

// The Tracker's way into the add-on. `message` carries the selection in its
// "refs" field, and may say in "output_extension" (a string, ".html" for a
// web page) how the proposed output's name ends; `directory` (the folder
// the Tracker window shows) and `reserved` are not used. Returns once the
// options window has closed.
extern "C" void process_refs(entry_ref directory, BMessage* message, void* reserved);

// Replaces the link `entry` by the entry it leads to, following chains of
// links. True when the chain ends at a directory; otherwise the user has
// been told and the entry holds whatever the chain ended on.
bool Handle_Symlink(BEntry* entry);

#endif
