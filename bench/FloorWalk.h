#ifndef FOLDTALLY_BENCH_FLOOR_WALK_H
#define FOLDTALLY_BENCH_FLOOR_WALK_H

// What the two floors of a listing (plain-walk on one thread, parallel-walk
// on all) share: their command line, their output, and the reading of one
// folder with the calls a listing cannot do without (getdents64, then one
// statx per entry, not following links). They use the system directly, not
// the platform's kits: a floor must not carry the costs it is compared with.

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace floor_walk {

struct LinuxDirent64 {
	uint64_t d_ino;
	int64_t d_off;
	unsigned short d_reclen;
	unsigned char d_type;
	char d_name[];
};

constexpr uint64_t kWriteSize = 256 * 1024;

struct Arguments {
	const char* root = nullptr;
	const char* outputPath = nullptr;
	uint64_t bytesPerEntry = 0;
	int threads = 0; // -j, for the program that takes it
};

inline const char* sProgram = "floor";

[[noreturn]] inline void Fail(const char* what, const std::string& path)
{
	fprintf(stderr, "%s: %s '%s': %s\n", sProgram, what, path.c_str(), strerror(errno));
	exit(1);
}

// Reads `[-j THREADS] [--bytes-per-entry B] [-o FILE] DIR` (-j only when
// `takesThreads`); prints the usage and exits with 2 on anything else.
inline Arguments ReadArguments(int argc, char** argv, bool takesThreads, int threads)
{
	Arguments arguments;
	arguments.threads = threads;
	bool wrong = false;
	for (int i = 1; i < argc && !wrong; i++) {
		if (strcmp(argv[i], "--bytes-per-entry") == 0 && i + 1 < argc)
			arguments.bytesPerEntry = strtoull(argv[++i], nullptr, 10);
		else if (strcmp(argv[i], "-o") == 0 && i + 1 < argc)
			arguments.outputPath = argv[++i];
		else if (takesThreads && strcmp(argv[i], "-j") == 0 && i + 1 < argc)
			arguments.threads = std::max(atoi(argv[++i]), 1);
		else if (arguments.root == nullptr)
			arguments.root = argv[i];
		else
			wrong = true;
	}
	if (wrong || arguments.root == nullptr) {
		fprintf(stderr, "usage: %s %s[--bytes-per-entry B] [-o FILE] DIR\n", sProgram,
			takesThreads ? "[-j THREADS] " : "");
		exit(2);
	}
	return arguments;
}

// The output's descriptor: FILE, else standard output; -1 when no bytes are
// asked for.
inline int OpenOutput(const Arguments& arguments)
{
	if (arguments.bytesPerEntry == 0)
		return -1;
	if (arguments.outputPath == nullptr)
		return STDOUT_FILENO;
	int output = open(arguments.outputPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
	if (output < 0)
		Fail("cannot open", arguments.outputPath);
	return output;
}

inline int OpenRoot(const Arguments& arguments)
{
	int top = open(arguments.root, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	if (top < 0)
		Fail("cannot open", arguments.root);
	return top;
}

// Reads the open folder `folder` (at `path`, for messages) with `buffer`,
// calling found(name, isFolder) for each entry that statx could look at.
template <typename Found>
void ReadFolder(int folder, const std::string& path, std::vector<char>& buffer, Found found)
{
	for (;;) {
		long got = syscall(SYS_getdents64, folder, buffer.data(), buffer.size());
		if (got < 0)
			Fail("cannot read", path);
		if (got == 0)
			return;
		for (long offset = 0; offset < got;) {
			auto* entry = reinterpret_cast<LinuxDirent64*>(buffer.data() + offset);
			offset += entry->d_reclen;
			const char* name = entry->d_name;
			if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
				continue;
			struct statx info;
			if (statx(folder, name, AT_SYMLINK_NOFOLLOW,
					STATX_TYPE | STATX_SIZE | STATX_MTIME | STATX_BTIME, &info)
				!= 0) {
				continue;
			}
			found(name, S_ISDIR(info.stx_mode));
		}
	}
}

} // namespace floor_walk

#endif
