#include <OS.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "FixedLocations.h"
#include "ThreadRegistry.h"

extern char** environ;

using namespace BPrivate;

namespace {

// Starts the team: posix_spawn, so no shell ever sees the arguments, in a
// session of its own so that it outlives a closing terminal, with its input
// from /dev/null and default signal handling. A thread of ours reaps it, so
// that it never lingers as a zombie; nobody needs to wait for it.
status_t SpawnTeam(ThreadRecord& record, std::vector<std::string> arguments,
	std::vector<std::string> environment, bool inheritEnvironment)
{
	std::vector<char*> argv;
	for (std::string& argument : arguments)
		argv.push_back(argument.data());
	argv.push_back(nullptr);
	std::vector<char*> envp;
	for (std::string& variable : environment)
		envp.push_back(variable.data());
	envp.push_back(nullptr);

	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
	posix_spawnattr_t attributes;
	posix_spawnattr_init(&attributes);
	sigset_t signals;
	sigemptyset(&signals);
	posix_spawnattr_setsigmask(&attributes, &signals);
	sigfillset(&signals);
	posix_spawnattr_setsigdefault(&attributes, &signals);
	posix_spawnattr_setflags(&attributes,
		POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);

	pid_t child = 0;
	int error = posix_spawnp(&child, argv[0], &actions, &attributes, argv.data(),
		inheritEnvironment ? environ : envp.data());
	posix_spawnattr_destroy(&attributes);
	posix_spawn_file_actions_destroy(&actions);
	if (error != 0)
		return B_FROM_POSIX_ERROR(error);

	std::shared_ptr<ThreadRecord> self = FindThreadRecord(record.id);
	std::thread([child, self] {
		int status = 0;
		while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
		}
		status_t exitValue = WIFEXITED(status) ? WEXITSTATUS(status) : B_ERROR;
		if (self != nullptr)
			self->MarkEnded(exitValue);
	}).detach();
	return B_OK;
}

} // namespace

thread_id load_image(int32 argc, const char** argv, const char** environment)
{
	if (argc < 1 || argv == nullptr || argv[0] == nullptr)
		return B_BAD_VALUE;

	std::vector<std::string> arguments(argv, argv + argc);
	std::string program = ProgramForApplication(arguments[0]);
	if (!program.empty()) {
		arguments[0] = program;
		// The platform's applications take every argument as a file; this
		// system's stand-ins take a leading '-' as an option. A relative
		// path keeps its meaning with "./" in front.
		for (size_t i = 1; i < arguments.size(); i++) {
			if (!arguments[i].empty() && arguments[i][0] == '-')
				arguments[i] = "./" + arguments[i];
		}
	}
	std::vector<std::string> variables;
	bool inherit = environment == nullptr;
	for (const char** variable = environment; variable != nullptr && *variable != nullptr;
		 variable++)
		variables.emplace_back(*variable);

	auto record = std::make_shared<ThreadRecord>();
	record->name = arguments[0];
	record->start = [arguments, variables, inherit](ThreadRecord& self) {
		return SpawnTeam(self, arguments, variables, inherit);
	};
	return RegisterThread(std::move(record));
}
