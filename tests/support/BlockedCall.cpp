/*
 * Polls the threads of a process through /proc until one sleeps in the given system call. Each
 * round lists the task folder, classifies every thread and combines the answers, so one matching
 * thread is enough.
 */
#include "BlockedCall.h"

#include <dirent.h>
#include <time.h>

#include <cerrno>
#include <fstream>
#include <string>

namespace fixture {

namespace {

enum class TaskState {
	kInCall,
	kElsewhere,
	kUnreadable
};

// One thread: its state is S (sleeping) and /proc/.../syscall starts with
// the call's number.
TaskState StateOf(const std::string& task, long number)
{
	std::ifstream syscall(task + "/syscall");
	std::string first;
	// Nothing can be read without permission, or once the thread has ended.
	if (!(syscall >> first))
		return TaskState::kUnreadable;
	if (first != std::to_string(number))
		return TaskState::kElsewhere;
	std::ifstream stat(task + "/stat");
	std::string line;
	std::getline(stat, line);
	// The program name stands in parentheses and may itself contain spaces or ')', so the last one
	// counts: in "12 (a) b) S 1" the state is two characters after it.
	size_t close = line.rfind(')');
	if (close == std::string::npos || close + 2 >= line.size())
		return TaskState::kElsewhere;
	return line[close + 2] == 'S' ? TaskState::kInCall : TaskState::kElsewhere;
}

} // namespace

BlockedCall WaitForBlockedCall(pid_t pid, long number, std::chrono::milliseconds limit)
{
	std::string tasks = "/proc/" + std::to_string(pid) + "/task";
	auto deadline = std::chrono::steady_clock::now() + limit;
	while (std::chrono::steady_clock::now() < deadline) {
		DIR* folder = opendir(tasks.c_str());
		// The task folder goes away with the process.
		if (folder == nullptr)
			return BlockedCall::kNotSeen;
		bool anyReadable = false;
		bool seen = false;
		while (dirent* entry = readdir(folder)) {
			if (entry->d_name[0] == '.')
				continue;
			TaskState state = StateOf(tasks + "/" + entry->d_name, number);
			anyReadable = anyReadable || state != TaskState::kUnreadable;
			seen = seen || state == TaskState::kInCall;
		}
		closedir(folder);
		if (seen)
			return BlockedCall::kSeen;
		// One readable thread is enough to keep polling.
		if (!anyReadable)
			return BlockedCall::kUnknown;
		timespec pause {0, 2 * 1000 * 1000};
		nanosleep(&pause, nullptr);
	}
	return BlockedCall::kNotSeen;
}

} // namespace fixture
