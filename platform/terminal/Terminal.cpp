#include "Terminal.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <iterator>
#include <pthread.h>
#include <semaphore.h>
#include <time.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "Interrupt.h"
#include "StandardOutput.h"

namespace BPrivate {

namespace {

constexpr int kWatchedSignals[] = {SIGINT, SIGTERM, SIGHUP};

// What the signal handler needs, set while a watch lives.
volatile sig_atomic_t sSignal = 0;
void (*sOnSignal)(void*) = nullptr;
void* sOnSignalData = nullptr;
pthread_t sWorker {};
int sInterruptSignal = 0;
// Posted by the handler, so that the pump starts (sem_post may be called
// in a handler), and by the watch's end, so that it stops.
sem_t sWake;
volatile sig_atomic_t sHasPump = 0;
struct sigaction sPrevious[std::size(kWatchedSignals)];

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
	// pump repeats it in case the worker was just about to enter one.
	if (!pthread_equal(pthread_self(), sWorker))
		pthread_kill(sWorker, sInterruptSignal);
	if (sHasPump != 0)
		sem_post(&sWake);
	errno = savedError;
}

} // namespace

// A thread that waits for the first signal, then interrupts the worker
// every few milliseconds until the watch goes. It holds no descriptor: a
// program may be left with very few.
struct TerminationWatch::Pump {
	pthread_t thread {};
	pthread_t worker {};
	std::atomic<bool> stopping {false};

	static void* Run(void* data)
	{
		Pump* pump = static_cast<Pump*>(data);
		while (sem_wait(&sWake) != 0 && errno == EINTR) {
		}
		while (!pump->stopping) {
			InterruptOnce(pump->worker);
			timespec until {};
			clock_gettime(CLOCK_REALTIME, &until);
			until.tv_nsec += 10 * 1000 * 1000;
			if (until.tv_nsec >= 1000 * 1000 * 1000) {
				until.tv_sec++;
				until.tv_nsec -= 1000 * 1000 * 1000;
			}
			sem_timedwait(&sWake, &until);
		}
		return nullptr;
	}
};

bool IsTerminal(FILE* stream)
{
	return stream != nullptr && isatty(fileno(stream)) == 1;
}

int32 TerminalColumns(FILE* stream)
{
	winsize size {};
	if (stream != nullptr && ioctl(fileno(stream), TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
		return size.ws_col;
	return 80;
}

TerminationWatch::TerminationWatch(void (*onSignal)(void* data), void* data)
{
	// Taken here, once: the handler may not run what installs it.
	sInterruptSignal = InterruptSignal();
	sSignal = 0;
	sOnSignal = onSignal;
	sOnSignalData = data;
	sWorker = pthread_self();

	sem_init(&sWake, 0, 0);
	auto* pump = new Pump;
	pump->worker = sWorker;
	// The pump takes none of the watched signals: they go to the threads
	// that work.
	sigset_t watched;
	sigset_t previous;
	sigemptyset(&watched);
	for (int signal : kWatchedSignals)
		sigaddset(&watched, signal);
	pthread_sigmask(SIG_BLOCK, &watched, &previous);
	if (pthread_create(&pump->thread, nullptr, Pump::Run, pump) == 0) {
		fPump = pump;
		sHasPump = 1;
	} else {
		// No thread to spare: the handler's one interruption has to do.
		delete pump;
	}
	pthread_sigmask(SIG_SETMASK, &previous, nullptr);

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
	if (fPump != nullptr) {
		sHasPump = 0;
		fPump->stopping = true;
		sem_post(&sWake);
		pthread_join(fPump->thread, nullptr);
		delete fPump;
	}
	sem_destroy(&sWake);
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

status_t CloseStandardOutput()
{
	return B_FROM_POSIX_ERROR(CloseStandardOutputErrno());
}

} // namespace BPrivate
