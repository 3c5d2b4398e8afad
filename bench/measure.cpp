// measure: runs one command and reports its wall-clock time and peak memory,
// so the benchmark needs neither GNU time nor hyperfine; and makes the
// benchmark's report from the runs it recorded (see BenchReport.h).
//
//   measure [--timeout SECONDS] [--stdout FILE] [--disk DEVICE] -- COMMAND [ARGUMENT...]
//   measure report SAMPLES
//
// The command's standard output goes to FILE (/dev/null when not given); its
// standard error is left alone. One line is printed on standard output:
//
//   ELAPSED_NANOSECONDS PEAK_RSS_KIB STATUS [QUEUE_DEPTH READS]
//
// With --disk, the block device DEVICE (a name of /proc/diskstats, "vda")
// is read before and after the run: QUEUE_DEPTH is the mean number of
// requests in flight on it during the run (the time the requests spent in
// the queue over the run's time, iostat's aqu-sz), READS the reads it
// completed.
//
// STATUS is the command's exit status, 128 + the signal number when a signal
// ended it, 124 when it ran past the timeout and was killed, 127 when it could
// not be started. The peak is the kernel's high-water mark of the command's
// resident set (wait4's ru_maxrss), which is exact where polling
// /proc/PID/status could miss a short final peak.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "BenchReport.h"

namespace {

constexpr int kTimedOut = 124;
constexpr int kCannotStart = 127;

int Usage()
{
	fprintf(stderr,
		"usage: measure [--timeout SECONDS] [--stdout FILE] [--disk DEVICE] -- COMMAND [ARG...]\n"
		"       measure report SAMPLES\n");
	return 2;
}

long long NowNanoseconds()
{
	timespec now;
	clock_gettime(CLOCK_MONOTONIC, &now);
	return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

[[noreturn]] void RunChild(char** command, const char* outputPath, const sigset_t& oldMask)
{
	sigprocmask(SIG_SETMASK, &oldMask, nullptr);
	int fd = open(outputPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
	if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0) {
		fprintf(stderr, "measure: cannot open %s: %s\n", outputPath, strerror(errno));
		_exit(kCannotStart);
	}
	execvp(command[0], command);
	fprintf(stderr, "measure: cannot run %s: %s\n", command[0], strerror(errno));
	_exit(kCannotStart);
}

// Waits for the child with SIGCHLD blocked, so that the wait can time out
// without a polling loop that would blur the measured time.
bool WaitWithTimeout(pid_t child, double timeoutSeconds, int& status, rusage& usage)
{
	if (timeoutSeconds <= 0)
		return wait4(child, &status, 0, &usage) == child;
	sigset_t childSignal;
	sigemptyset(&childSignal);
	sigaddset(&childSignal, SIGCHLD);
	long long deadline = NowNanoseconds() + static_cast<long long>(timeoutSeconds * 1e9);
	for (;;) {
		if (wait4(child, &status, WNOHANG, &usage) == child)
			return true;
		long long left = deadline - NowNanoseconds();
		if (left <= 0)
			break;
		timespec wait = {static_cast<time_t>(left / 1000000000LL), left % 1000000000LL};
		sigtimedwait(&childSignal, nullptr, &wait);
	}
	kill(child, SIGKILL);
	wait4(child, &status, 0, &usage);
	return false;
}

struct DiskCounters {
	bool known = false;
	long long reads = 0;
	long long queueMilliseconds = 0;
};

// The counters of one device in /proc/diskstats: after the major and minor
// numbers and the name, the reads completed are the first field and the
// weighted time in the queue the eleventh.
DiskCounters ReadDisk(const std::string& device)
{
	DiskCounters counters;
	std::ifstream stats("/proc/diskstats");
	std::string line;
	while (std::getline(stats, line)) {
		std::istringstream fields(line);
		long long major, minor;
		std::string name;
		long long values[11] = {};
		if (!(fields >> major >> minor >> name) || name != device)
			continue;
		for (long long& value : values)
			fields >> value;
		counters.known = static_cast<bool>(fields);
		counters.reads = values[0];
		counters.queueMilliseconds = values[10];
		break;
	}
	return counters;
}

} // namespace

int main(int argc, char** argv)
{
	if (argc == 3 && std::string_view(argv[1]) == "report")
		return PrintBenchReport(argv[2]);

	double timeoutSeconds = 0;
	const char* outputPath = "/dev/null";
	const char* device = nullptr;
	int i = 1;
	for (; i < argc; i++) {
		std::string_view arg = argv[i];
		if (arg == "--") {
			i++;
			break;
		}
		if (arg == "--timeout" && i + 1 < argc)
			timeoutSeconds = atof(argv[++i]);
		else if (arg == "--stdout" && i + 1 < argc)
			outputPath = argv[++i];
		else if (arg == "--disk" && i + 1 < argc)
			device = argv[++i];
		else
			return Usage();
	}
	if (i >= argc)
		return Usage();

	sigset_t childSignal, oldMask;
	sigemptyset(&childSignal);
	sigaddset(&childSignal, SIGCHLD);
	sigprocmask(SIG_BLOCK, &childSignal, &oldMask);

	DiskCounters diskBefore;
	if (device != nullptr)
		diskBefore = ReadDisk(device);
	long long start = NowNanoseconds();
	pid_t child = fork();
	if (child < 0) {
		fprintf(stderr, "measure: cannot fork: %s\n", strerror(errno));
		return 1;
	}
	if (child == 0)
		RunChild(argv + i, outputPath, oldMask);

	int status = 0;
	rusage usage {};
	bool finished = WaitWithTimeout(child, timeoutSeconds, status, usage);
	long long elapsed = NowNanoseconds() - start;
	DiskCounters diskAfter;
	if (device != nullptr)
		diskAfter = ReadDisk(device);

	int code = kTimedOut;
	if (finished)
		code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
	printf("%lld %ld %d", elapsed, usage.ru_maxrss, code);
	if (diskBefore.known && diskAfter.known) {
		double queueDepth = (diskAfter.queueMilliseconds - diskBefore.queueMilliseconds) * 1e6
			/ static_cast<double>(elapsed > 0 ? elapsed : 1);
		printf(" %.2f %lld", queueDepth, diskAfter.reads - diskBefore.reads);
	}
	printf("\n");
	return 0;
}
