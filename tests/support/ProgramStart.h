#ifndef FOLDTALLY_TESTS_PROGRAM_START_H
#define FOLDTALLY_TESTS_PROGRAM_START_H

// Starting a program in a child process: what it gets (its environment,
// its streams) and where it is found. ProgramRun.h runs one to its end,
// ChildProcess.h keeps one in the background.

#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

namespace fixture {

// The environment of a program: this process's own as it was when the
// object was made, with some variables replaced or removed.
class Environment {
public:
	Environment();
	void Set(const std::string& name, const std::string& value);
	void Unset(const std::string& name);
	std::vector<std::string> Entries() const;

private:
	std::map<std::string, std::string> fVariables;
};

// The descriptor number at which a started program finds the descriptor
// passed to it (ChildStreams::passed).
constexpr int kPassedDescriptorNumber = 3;

// Where a started program's standard streams come from, and what else it
// gets.
struct ChildStreams {
	int input = -1;
	int output = -1;
	int error = -1;
	int passed = -1; // handed on as kPassedDescriptorNumber, if given
	std::string cwd;
};

// Starts argv (argv[0] looked up in PATH when it has no slash) with the
// given streams, in `environment` (this process's when null), in a child
// that ends at the latest with the thread that started it. Returns its
// process id, or -1 with the reason in `problem`.
pid_t StartChild(const std::vector<std::string>& argv, const std::vector<std::string>* environment,
	const ChildStreams& streams, std::string* problem);

// The full path of `program` in PATH, or empty.
std::string FindProgram(const std::string& program);

} // namespace fixture

#endif
