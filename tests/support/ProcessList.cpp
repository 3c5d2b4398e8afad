/*
 * Finds this process's children by scanning /proc for stat lines that name it as the parent; the
 * wait repeats that scan every 20 milliseconds and leaves out the pids of an earlier list. Nothing
 * here reaps a child.
 */
#include "ProcessList.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <optional>
#include <thread>
#include <unistd.h>

namespace fixture {

namespace {

std::optional<ChildInfo> ReadStat(const std::string& pidText)
{
	FILE* file = std::fopen(("/proc/" + pidText + "/stat").c_str(), "r");
	// A process may end between the listing of /proc and this open; it is then left out.
	if (file == nullptr)
		return std::nullopt;
	char buffer[1024];
	size_t got = std::fread(buffer, 1, sizeof buffer - 1, file);
	std::fclose(file);
	buffer[got] = '\0';
	std::string line(buffer);
	std::string::size_type open = line.find('(');
	// The name may hold parentheses itself, so its end is the last one in the line. In "42 (a) b)
	// S 7" the name is "a) b", the state S stands two characters after that end and the parent 7
	// starts four after it.
	std::string::size_type close = line.rfind(')');
	if (open == std::string::npos || close == std::string::npos || close + 4 > line.size())
		return std::nullopt;
	ChildInfo info;
	info.pid = static_cast<pid_t>(std::atoi(pidText.c_str()));
	info.name = line.substr(open + 1, close - open - 1);
	info.state = line[close + 2];
	long parent = std::strtol(line.c_str() + close + 4, nullptr, 10);
	if (parent != getpid())
		return std::nullopt;
	return info;
}

} // namespace

std::vector<ChildInfo> ChildrenOfThisProcess()
{
	std::vector<ChildInfo> children;
	DIR* proc = opendir("/proc");
	if (proc == nullptr)
		return children;
	while (dirent* entry = readdir(proc)) {
		if (entry->d_name[0] < '0' || entry->d_name[0] > '9')
			continue;
		if (std::optional<ChildInfo> info = ReadStat(entry->d_name))
			children.push_back(*info);
	}
	closedir(proc);
	return children;
}

std::vector<ChildInfo> WaitForChildrenToGo(const std::vector<ChildInfo>& before, int timeoutMs)
{
	auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
	while (true) {
		std::vector<ChildInfo> left;
		for (const ChildInfo& child : ChildrenOfThisProcess()) {
			bool known = false;
			for (const ChildInfo& old : before)
				known = known || old.pid == child.pid;
			if (!known)
				left.push_back(child);
		}
		// The list is tested before the clock, so even a timeout of 0 gets one scan.
		if (left.empty() || std::chrono::steady_clock::now() > deadline)
			return left;
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
	}
}

} // namespace fixture
