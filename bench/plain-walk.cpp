// plain-walk: the floor of a listing on one thread. It makes the system
// calls a listing of every entry with its size and times cannot do without,
// and nothing else: each folder opened once and read with getdents64, one
// statx per entry (not following links), each folder closed; and, with
// --bytes-per-entry B, B bytes written per entry in 256 KiB writes, as many
// as the listing it is compared with writes. No text is made: the bytes are
// whatever the buffer holds.
//
//   plain-walk [--bytes-per-entry B] [-o FILE] DIR
//
// It prints the number of entries it saw (DIR itself not counted) on
// standard error, for a run by hand to be checked against the tree; the
// benchmark keeps it in its log. Folders are walked depth first by
// recursion, each one's descriptor open while its subfolders are walked, so
// a chain deeper than the descriptor limit is out of its reach; the
// benchmark runs it on the mixed trees only.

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

namespace {

struct LinuxDirent64 {
	uint64_t d_ino;
	int64_t d_off;
	unsigned short d_reclen;
	unsigned char d_type;
	char d_name[];
};

constexpr size_t kReadBufferSize = 32 * 1024;
constexpr size_t kWriteSize = 256 * 1024;

int sOutput = -1;
uint64_t sBytesPerEntry = 0;
uint64_t sPending = 0;
uint64_t sEntries = 0;
std::vector<char> sWriteBuffer(kWriteSize, 'x');

void Fail(const char* what, const std::string& path)
{
	fprintf(stderr, "plain-walk: %s '%s': %s\n", what, path.c_str(), strerror(errno));
	exit(1);
}

void CountEntry()
{
	sEntries++;
	if (sOutput < 0)
		return;
	sPending += sBytesPerEntry;
	while (sPending >= kWriteSize) {
		if (write(sOutput, sWriteBuffer.data(), kWriteSize) != (ssize_t)kWriteSize)
			Fail("cannot write", "output");
		sPending -= kWriteSize;
	}
}

void Walk(int folder, const std::string& path, std::vector<char>& buffer)
{
	std::vector<std::string> subfolders;
	for (;;) {
		long got = syscall(SYS_getdents64, folder, buffer.data(), buffer.size());
		if (got < 0)
			Fail("cannot read", path);
		if (got == 0)
			break;
		for (long offset = 0; offset < got;) {
			auto* entry = reinterpret_cast<LinuxDirent64*>(buffer.data() + offset);
			offset += entry->d_reclen;
			const char* name = entry->d_name;
			if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0)
				continue;
			struct statx info;
			if (statx(folder, name, AT_SYMLINK_NOFOLLOW,
					STATX_TYPE | STATX_SIZE | STATX_MTIME | STATX_BTIME, &info)
				!= 0) {
				continue;
			}
			CountEntry();
			if (S_ISDIR(info.stx_mode))
				subfolders.emplace_back(name);
		}
	}
	for (const std::string& name : subfolders) {
		int child = openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
		if (child < 0)
			continue;
		Walk(child, path + "/" + name, buffer);
		close(child);
	}
}

} // namespace

int main(int argc, char** argv)
{
	const char* outputPath = nullptr;
	const char* root = nullptr;
	for (int i = 1; i < argc; i++) {
		if (strcmp(argv[i], "--bytes-per-entry") == 0 && i + 1 < argc)
			sBytesPerEntry = strtoull(argv[++i], nullptr, 10);
		else if (strcmp(argv[i], "-o") == 0 && i + 1 < argc)
			outputPath = argv[++i];
		else if (root == nullptr)
			root = argv[i];
		else
			root = nullptr, i = argc;
	}
	if (root == nullptr) {
		fprintf(stderr, "usage: plain-walk [--bytes-per-entry B] [-o FILE] DIR\n");
		return 2;
	}
	if (sBytesPerEntry > 0) {
		sOutput = outputPath != nullptr
			? open(outputPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)
			: STDOUT_FILENO;
		if (sOutput < 0)
			Fail("cannot open", outputPath);
	}
	int top = open(root, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	if (top < 0)
		Fail("cannot open", root);
	std::vector<char> buffer(kReadBufferSize);
	Walk(top, root, buffer);
	close(top);
	if (sOutput >= 0 && sPending > 0
		&& write(sOutput, sWriteBuffer.data(), sPending) != (ssize_t)sPending) {
		Fail("cannot write", "output");
	}
	if (sOutput >= 0 && sOutput != STDOUT_FILENO && close(sOutput) != 0)
		Fail("cannot close", outputPath);
	fprintf(stderr, "%llu\n", (unsigned long long)sEntries);
	return 0;
}
