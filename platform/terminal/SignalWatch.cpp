#include "SignalWatch.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <iterator>
#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include "Interrupt.h"

namespace BPrivate {

namespace {

constexpr int kWatchedSignals[] = {SIGINT, SIGTERM, SIGHUP};

// What the signal handler needs, set while a watch lives.
volatile sig_atomic_t sSignal = 0;
void (*sOnSignal)(void*) = nullptr;
void* sOnSignalData = nullptr;
pthread_t sWorker {};
int sInterruptSignal = 0;
// A timer that sends the interrupt signal to the worker, started by the
// first signal's handler (which may start a timer, but not make one):
// at once, then every few milliseconds, since a signal that comes just
// before the worker enters a call that waits is lost. A timer rather than
// a thread of its own, so that the program keeps to one thread when its
// work does (and the kernel's calls are cheaper for a process of one
// thread).
timer_t sRepeater {};
volatile sig_atomic_t sHasRepeater = 0;
struct sigaction sPrevious[std::size(kWatchedSignals)];

constexpr long kRepeatNs = 10 * 1000 * 1000;

[[noreturn]] void DieBy(int signal)
{
	struct sigaction action {};
	action.sa_handler = SIG_DFL;
	sigemptyset(&action.sa_mask);
	sigaction(signal, &action, nullptr);
	sigset_t set;
	sigemptyset(&set);
	sigaddset(&set, signal);
	pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
	raise(signal);
	_exit(128 + signal);
}

void HandleSignal(int signal)
{
	if (sSignal != 0)
		DieBy(signal);
	int savedError = errno;
	sSignal = signal;
	if (sOnSignal != nullptr)
		sOnSignal(sOnSignalData);
	// Landed in another thread: break into the worker's call at once; the
	// timer repeats it in case the worker was just about to enter one.
	if (!pthread_equal(pthread_self(), sWorker))
		pthread_kill(sWorker, sInterruptSignal);
	if (sHasRepeater != 0) {
		itimerspec every {};
		every.it_value.tv_nsec = 1;
		every.it_interval.tv_nsec = kRepeatNs;
		timer_settime(sRepeater, 0, &every, nullptr);
	}
	errno = savedError;
}

} // namespace

TerminationWatch::TerminationWatch(void (*onSignal)(void* data), void* data)
{
	// Taken here, once: the handler may not run what installs it.
	sInterruptSignal = InterruptSignal();
	sSignal = 0;
	sOnSignal = onSignal;
	sOnSignalData = data;
	sWorker = pthread_self();

	sigevent event {};
	event.sigev_notify = SIGEV_THREAD_ID;
	event.sigev_signo = sInterruptSignal;
#ifdef sigev_notify_thread_id
	event.sigev_notify_thread_id = gettid();
#else
	// The C library names the field only from version 2.38 on.
	event._sigev_un._tid = gettid();
#endif
	// Without a timer, the handler's one interruption has to do.
	sHasRepeater = timer_create(CLOCK_MONOTONIC, &event, &sRepeater) == 0 ? 1 : 0;

	struct sigaction action {};
	action.sa_handler = HandleSignal;
	sigemptyset(&action.sa_mask);
	// No SA_RESTART: a call that waits (a write to a pipe nobody reads) is
	// broken into, so that the work sees the cancel.
	action.sa_flags = 0;
	for (size_t i = 0; i < std::size(kWatchedSignals); i++)
		sigaction(kWatchedSignals[i], &action, &sPrevious[i]);
}

TerminationWatch::~TerminationWatch()
{
	for (size_t i = 0; i < std::size(kWatchedSignals); i++)
		sigaction(kWatchedSignals[i], &sPrevious[i], nullptr);
	sOnSignal = nullptr;
	sOnSignalData = nullptr;
	if (sHasRepeater != 0) {
		sHasRepeater = 0;
		timer_delete(sRepeater);
	}
}

int TerminationWatch::Signal() const
{
	return sSignal;
}

void TerminationWatch::EndBySignal()
{
	// Only the messages: standard output may be a pipe that nobody reads.
	fflush(stderr);
	DieBy(sSignal != 0 ? static_cast<int>(sSignal) : SIGTERM);
}

namespace {

void Ignore(int signal)
{
	struct sigaction action {};
	action.sa_handler = SIG_IGN;
	sigemptyset(&action.sa_mask);
	sigaction(signal, &action, nullptr);
}

} // namespace

void IgnoreBrokenPipes()
{
	Ignore(SIGPIPE);
}

void IgnoreFileSizeLimitSignal()
{
	Ignore(SIGXFSZ);
}

} // namespace BPrivate
