#ifndef FOLDTALLY_PLATFORM_TERMINAL_H
#define FOLDTALLY_PLATFORM_TERMINAL_H

// What a command-line front end needs of the terminal, which the kits leave
// to the C library; the signals that end a program are SignalWatch.h's.

#include <cstdio>
#include <string_view>

#include <SupportDefs.h>

namespace BPrivate {

bool IsTerminal(FILE* stream);
// The width of the terminal `stream` writes to, in columns; 80 when it is
// not a terminal or does not say.
int32 TerminalColumns(FILE* stream);
// The columns a terminal gives the UTF-8 text, by the C library's widths of
// its characters in a UTF-8 locale (whatever the program's own): two for a
// wide one (日, most emoji), none for a combining mark, one for the others
// and for each byte that is not UTF-8 or not printable.
size_t TextColumns(std::string_view text);

// Flushes and closes standard output. B_OK when all that was written to it
// reached it; the reason otherwise (a full disk, a reader that went).
status_t CloseStandardOutput();

} // namespace BPrivate

#endif
