#include "Terminal.h"

#include <csignal>
#include <iterator>
#include <pthread.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace BPrivate {

namespace {

constexpr int kWatchedSignals[] = {SIGINT, SIGTERM, SIGHUP};

// What the signal handler needs, set while a watch lives.
volatile sig_atomic_t sSignal = 0;
void (*sOnSignal)(void*) = nullptr;
void* sOnSignalData = nullptr;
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
	sSignal = signal;
	if (sOnSignal != nullptr)
		sOnSignal(sOnSignalData);
}

} // namespace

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
	sSignal = 0;
	sOnSignal = onSignal;
	sOnSignalData = data;
	struct sigaction action {};
	action.sa_handler = HandleSignal;
	sigemptyset(&action.sa_mask);
	// The work goes on where a signal broke into it.
	action.sa_flags = SA_RESTART;
	for (size_t i = 0; i < std::size(kWatchedSignals); i++)
		sigaction(kWatchedSignals[i], &action, &sPrevious[i]);
}

TerminationWatch::~TerminationWatch()
{
	for (size_t i = 0; i < std::size(kWatchedSignals); i++)
		sigaction(kWatchedSignals[i], &sPrevious[i], nullptr);
	sOnSignal = nullptr;
	sOnSignalData = nullptr;
}

int TerminationWatch::Signal() const
{
	return sSignal;
}

void TerminationWatch::EndBySignal()
{
	fflush(nullptr);
	DieBy(sSignal != 0 ? static_cast<int>(sSignal) : SIGTERM);
}

} // namespace BPrivate
