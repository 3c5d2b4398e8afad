#ifndef FOLDTALLY_PLATFORM_TERMINAL_H
#define FOLDTALLY_PLATFORM_TERMINAL_H

// What a command-line front end needs of the terminal and of the signals
// that end a program, which the kits leave to the C library.

#include <atomic>
#include <cstdio>
#include <functional>

#include <OS.h>
#include <SupportDefs.h>

namespace BPrivate {

bool IsTerminal(FILE* stream);
// The width of the terminal `stream` writes to, in columns; 80 when it is
// not a terminal or does not say.
int32 TerminalColumns(FILE* stream);

// Watches for SIGINT, SIGTERM and SIGHUP while it lives. They are blocked in
// the calling thread and in every thread it starts afterwards, so none of
// them interrupts the work; a thread of the watcher's own takes them and
// calls `onSignal` there (not in a signal handler) for the first. A second
// one ends the program by that signal at once. Make it before any other
// thread is started.
class TerminationWatch {
public:
	explicit TerminationWatch(std::function<void(int signal)> onSignal);
	~TerminationWatch();
	TerminationWatch(const TerminationWatch&) = delete;
	TerminationWatch& operator=(const TerminationWatch&) = delete;

	// The signal that arrived, or 0.
	int Signal() const { return fSignal.load(); }
	// Ends the program by the signal that arrived, as if it had not been
	// caught: the exit status its parent sees is that signal's.
	[[noreturn]] void EndBySignal();

private:
	static status_t Watch(void* data);

	std::function<void(int)> fOnSignal;
	std::atomic<int> fSignal {0};
	std::atomic<bool> fStopping {false};
	thread_id fThread = -1;
};

} // namespace BPrivate

#endif
