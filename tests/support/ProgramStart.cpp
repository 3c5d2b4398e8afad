/*
 * Launches a program with fork and execve and tells the caller, before returning, whether the exec
 * worked. The parent prepares the path and the argument and environment arrays first; the child
 * then rearranges descriptors and execs, sending its errno over a close-on-exec pipe if a step
 * fails. A successful exec closes that pipe, so the parent reads nothing and returns the process
 * id, which is the caller's to wait for.
 */
#include "ProgramStart.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fixture {

namespace {

// The pointers lead into `strings`, which must outlive them unchanged; the final null is the end
// mark execve needs.
std::vector<char*> PointersTo(std::vector<std::string>& strings)
{
	std::vector<char*> pointers;
	for (std::string& string : strings)
		pointers.push_back(string.data());
	pointers.push_back(nullptr);
	return pointers;
}

// Moves `fd` above the standard streams and the passed descriptor's
// number, so that setting those up cannot close it.
int AboveChildStreams(int fd)
{
	// Descriptor 2 is duplicated to 4 or higher, 7 stays as it is, and -1 passes through as not
	// given.
	return fd >= 0 && fd <= kPassedDescriptorNumber
		? fcntl(fd, F_DUPFD_CLOEXEC, kPassedDescriptorNumber + 1)
		: fd;
}

} // namespace

Environment::Environment()
{
	for (char** entry = environ; *entry != nullptr; entry++) {
		// Splits at the first equals sign, so A=b=c gives A the value b=c; an entry without one is
		// dropped.
		const char* equals = std::strchr(*entry, '=');
		if (equals != nullptr)
			fVariables[std::string(*entry, equals - *entry)] = equals + 1;
	}
}

void Environment::Set(const std::string& name, const std::string& value)
{
	fVariables[name] = value;
}

void Environment::Unset(const std::string& name)
{
	fVariables.erase(name);
}

std::vector<std::string> Environment::Entries() const
{
	std::vector<std::string> entries;
	for (const auto& [name, value] : fVariables)
		entries.push_back(name + "=" + value);
	return entries;
}

// Between fork and exec the child makes only calls that are safe in a
// child of a process with threads.
pid_t StartChild(const std::vector<std::string>& argv, const std::vector<std::string>* environment,
	const ChildStreams& streams, std::string* problem)
{
	if (argv.empty()) {
		*problem = std::strerror(EINVAL);
		return -1;
	}
	std::string program = argv[0].find('/') == std::string::npos ? FindProgram(argv[0]) : argv[0];
	if (program.empty()) {
		*problem = std::strerror(ENOENT);
		return -1;
	}
	std::vector<std::string> argumentCopy = argv;
	std::vector<char*> arguments = PointersTo(argumentCopy);
	std::vector<std::string> environmentCopy;
	std::vector<char*> variables;
	if (environment != nullptr) {
		environmentCopy = *environment;
		variables = PointersTo(environmentCopy);
	}
	char** envp = environment != nullptr ? variables.data() : environ;
	// The child's errno, should it fail before its program runs.
	int report[2];
	if (pipe2(report, O_CLOEXEC) != 0) {
		*problem = std::strerror(errno);
		return -1;
	}
	pid_t parent = getpid();
	pid_t pid = fork();
	if (pid == 0) {
		int input = AboveChildStreams(streams.input);
		int output = AboveChildStreams(streams.output);
		int error = AboveChildStreams(streams.error);
		int passed = AboveChildStreams(streams.passed);
		int reportEnd = AboveChildStreams(report[1]);
		// A changed parent id means the parent ended before prctl took effect, so no kill signal
		// would come. A standard stream left at -1 makes its dup2 fail, while `passed` may be
		// absent.
		bool ready = prctl(PR_SET_PDEATHSIG, SIGKILL) == 0 && getppid() == parent
			&& dup2(input, STDIN_FILENO) >= 0 && dup2(output, STDOUT_FILENO) >= 0
			&& dup2(error, STDERR_FILENO) >= 0
			&& (passed < 0 || dup2(passed, kPassedDescriptorNumber) >= 0)
			&& (streams.cwd.empty() || chdir(streams.cwd.c_str()) == 0);
		if (ready)
			execve(program.c_str(), arguments.data(), envp);
		int failure = errno;
		ssize_t ignored = write(reportEnd, &failure, sizeof failure);
		(void)ignored;
		_exit(127);
	}
	// While the parent held this end open, the read below would never see the end of the pipe.
	close(report[1]);
	if (pid < 0) {
		*problem = std::strerror(errno);
		close(report[0]);
		return -1;
	}
	int failure = 0;
	ssize_t got;
	do
		got = read(report[0], &failure, sizeof failure);
	while (got < 0 && errno == EINTR);
	close(report[0]);
	// A whole int means the program never ran; the child is reaped here because the caller gets no
	// id to wait for.
	if (got == static_cast<ssize_t>(sizeof failure)) {
		waitpid(pid, nullptr, 0);
		*problem = std::strerror(failure);
		return -1;
	}
	return pid;
}

std::string FindProgram(const std::string& program)
{
	const char* path = std::getenv("PATH");
	std::string folders = path != nullptr ? path : "/usr/bin:/bin";
	std::string::size_type start = 0;
	// The bound includes size() so that an empty last folder counts: "/bin:" gives "/bin", then at
	// start 5 an empty one, searched as ".".
	while (start <= folders.size()) {
		std::string::size_type end = folders.find(':', start);
		if (end == std::string::npos)
			end = folders.size();
		std::string folder = folders.substr(start, end - start);
		std::string candidate = (folder.empty() ? "." : folder) + "/" + program;
		struct stat status;
		if (stat(candidate.c_str(), &status) == 0 && S_ISREG(status.st_mode)
			&& access(candidate.c_str(), X_OK) == 0)
			return candidate;
		start = end + 1;
	}
	return std::string();
}

} // namespace fixture
