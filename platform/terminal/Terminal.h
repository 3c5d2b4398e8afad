#ifndef FOLDTALLY_PLATFORM_TERMINAL_H
#define FOLDTALLY_PLATFORM_TERMINAL_H

// What a command-line front end needs of the terminal and of the signals
// that end a program, which the kits leave to the C library.

#include <cstdio>

#include <SupportDefs.h>

namespace BPrivate {

bool IsTerminal(FILE* stream);
// The width of the terminal `stream` writes to, in columns; 80 when it is
// not a terminal or does not say.
int32 TerminalColumns(FILE* stream);

// Takes SIGINT, SIGTERM and SIGHUP while it lives. The first calls
// onSignal(data) in the signal handler, so it may only do what a handler
// may (store to a lock-free atomic, say); the work then ends on its own and
// EndBySignal() finishes the program by that signal. A second signal ends
// the program at once. One watch at a time.
class TerminationWatch {
public:
	TerminationWatch(void (*onSignal)(void* data), void* data);
	~TerminationWatch();
	TerminationWatch(const TerminationWatch&) = delete;
	TerminationWatch& operator=(const TerminationWatch&) = delete;

	// The signal that arrived, or 0.
	int Signal() const;
	// Ends the program by the signal that arrived, as if it had not been
	// caught: the exit status its parent sees is that signal's.
	[[noreturn]] void EndBySignal();
};

} // namespace BPrivate

#endif
