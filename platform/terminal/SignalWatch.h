#ifndef FOLDTALLY_PLATFORM_SIGNAL_WATCH_H
#define FOLDTALLY_PLATFORM_SIGNAL_WATCH_H

// What a command-line front end needs of the signals that end a program,
// which the kits leave to the C library.

namespace BPrivate {

// Takes SIGINT, SIGTERM and SIGHUP while it lives. The first calls
// onSignal(data) in the signal handler, so it may only do what a handler
// may (store to a lock-free atomic, say); the work then ends on its own and
// EndBySignal() finishes the program by that signal. A second signal ends
// the program at once (once an old output file has its bytes back: see
// BPrivate::OutputFile). One watch at a time.
//
// The signals are taken without SA_RESTART, and the thread that made the
// watch (the one doing the work) is broken out of whatever call it waits
// in, again and again until the watch goes, wherever the signal landed:
// an open or a write that waits for a reader fails with EINTR and sees the
// cancel. The work must therefore take EINTR as "look whether to stop".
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

// Lets a write to a pipe whose reader has gone fail with EPIPE instead of
// ending the program by SIGPIPE, for as long as the program runs.
void IgnoreBrokenPipes();
// Lets a write past the file size limit (ulimit -f) fail with EFBIG ("File
// too large") instead of ending the program by SIGXFSZ.
void IgnoreFileSizeLimitSignal();

} // namespace BPrivate

#endif
