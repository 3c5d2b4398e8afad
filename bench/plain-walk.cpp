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

#include "FloorWalk.h"

namespace {

using namespace floor_walk;

constexpr size_t kReadBufferSize = 32 * 1024;

int sOutput = -1;
uint64_t sBytesPerEntry = 0;
uint64_t sPending = 0;
uint64_t sEntries = 0;
std::vector<char> sWriteBuffer(kWriteSize, 'x');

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
	ReadFolder(folder, path, buffer, [&](const char* name, bool isFolder) {
		CountEntry();
		if (isFolder)
			subfolders.emplace_back(name);
	});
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
	sProgram = "plain-walk";
	Arguments arguments = ReadArguments(argc, argv, false, 1);
	sBytesPerEntry = arguments.bytesPerEntry;
	sOutput = OpenOutput(arguments);
	const char* outputPath = arguments.outputPath;
	const char* root = arguments.root;
	int top = OpenRoot(arguments);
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
