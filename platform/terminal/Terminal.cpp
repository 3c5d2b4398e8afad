#include "Terminal.h"

#include <csignal>
#include <ctime>
#include <sys/ioctl.h>
#include <unistd.h>

namespace BPrivate {

namespace {

constexpr int kWatchedSignals[] = {SIGINT, SIGTERM, SIGHUP};

sigset_t WatchedSet()
{
	sigset_t set;
	sigemptyset(&set);
	for (int signal : kWatchedSignals)
		sigaddset(&set, signal);
	return set;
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

TerminationWatch::TerminationWatch(std::function<void(int signal)> onSignal)
	:
	fOnSignal(std::move(onSignal))
{
	sigset_t set = WatchedSet();
	pthread_sigmask(SIG_BLOCK, &set, nullptr);
	fThread = spawn_thread(Watch, "signal watch", B_NORMAL_PRIORITY, this);
	if (fThread >= 0)
		resume_thread(fThread);
}

TerminationWatch::~TerminationWatch()
{
	fStopping = true;
	if (fThread >= 0)
		wait_for_thread(fThread, nullptr);
	sigset_t set = WatchedSet();
	pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

status_t TerminationWatch::Watch(void* data)
{
	TerminationWatch& watch = *static_cast<TerminationWatch*>(data);
	sigset_t set = WatchedSet();
	// Woken now and then to see whether the watch is over.
	timespec wait {0, 100 * 1000 * 1000};
	while (!watch.fStopping) {
		int signal = sigtimedwait(&set, nullptr, &wait);
		if (signal <= 0)
			continue;
		int none = 0;
		if (watch.fSignal.compare_exchange_strong(none, signal)) {
			if (watch.fOnSignal)
				watch.fOnSignal(signal);
		} else {
			watch.EndBySignal();
		}
	}
	return B_OK;
}

void TerminationWatch::EndBySignal()
{
	int signal = fSignal.load();
	if (signal == 0)
		signal = SIGTERM;
	fflush(nullptr);
	std::signal(signal, SIG_DFL);
	sigset_t set;
	sigemptyset(&set);
	sigaddset(&set, signal);
	pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
	raise(signal);
	_exit(128 + signal);
}

} // namespace BPrivate
