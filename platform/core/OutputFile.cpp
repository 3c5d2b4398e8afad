#include <OutputFile.h>

#include <StorageDefs.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string_view>
#include <cstdlib>
#include <vector>

namespace BPrivate {

namespace {

using BPrivate::LastErrorStatus;

// Holds SIGPIPE and SIGXFSZ back from this thread while it lives, and takes
// the ones its writes raised before it lets them through again: the write
// reports EPIPE or EFBIG instead, and the program decides what follows,
// whatever it does with these signals elsewhere.
class QuietWriteSignals {
public:
	QuietWriteSignals()
	{
		sigemptyset(&fSet);
		sigaddset(&fSet, SIGPIPE);
		sigaddset(&fSet, SIGXFSZ);
		pthread_sigmask(SIG_BLOCK, &fSet, &fPrevious);
		sigpending(&fPendingBefore);
	}

	~QuietWriteSignals()
	{
		int savedError = errno;
		sigset_t pending;
		sigpending(&pending);
		for (int signal : {SIGPIPE, SIGXFSZ}) {
			if (!sigismember(&pending, signal) || sigismember(&fPendingBefore, signal)
				|| sigismember(&fPrevious, signal))
				continue;
			sigset_t one;
			sigemptyset(&one);
			sigaddset(&one, signal);
			timespec noWait {0, 0};
			while (sigtimedwait(&one, nullptr, &noWait) < 0 && errno == EINTR) {
			}
		}
		pthread_sigmask(SIG_SETMASK, &fPrevious, nullptr);
		errno = savedError;
	}

	QuietWriteSignals(const QuietWriteSignals&) = delete;
	QuietWriteSignals& operator=(const QuietWriteSignals&) = delete;

private:
	sigset_t fSet;
	sigset_t fPrevious;
	sigset_t fPendingBefore;
};

void CloseDescriptor(int& descriptor)
{
	if (descriptor >= 0)
		close(descriptor);
	descriptor = -1;
}

// open(), waited for as long as it takes unless `isCanceled` says stop
// when a signal breaks in.
status_t OpenWaiting(const std::string& path, int flags, const std::function<bool()>& isCanceled,
	int* descriptor)
{
	for (;;) {
		errno = 0;
		int result = open(path.c_str(), flags | O_CLOEXEC, 0666);
		if (result >= 0) {
			*descriptor = result;
			return B_OK;
		}
		if (errno != EINTR)
			return LastErrorStatus();
		if (isCanceled && isCanceled())
			return B_CANCELED;
	}
}

std::string FolderOf(const std::string& path)
{
	size_t slash = path.rfind('/');
	if (slash == std::string::npos)
		return ".";
	return slash == 0 ? "/" : path.substr(0, slash);
}

// Where a chain of links that starts at `path` ends, when it ends at a
// name that does not exist: the file that opening `path` with O_CREAT
// would make.
bool DanglingLinkEnd(const std::string& path, std::string* end)
{
	std::string current = path;
	for (int links = 0; links <= B_MAX_SYMLINKS; links++) {
		struct stat info {};
		if (lstat(current.c_str(), &info) != 0) {
			if (errno != ENOENT || links == 0)
				return false;
			*end = current;
			return true;
		}
		if (!S_ISLNK(info.st_mode))
			return false;
		std::vector<char> target(PATH_MAX + 1);
		ssize_t length = readlink(current.c_str(), target.data(), PATH_MAX);
		if (length <= 0)
			return false;
		std::string next(target.data(), static_cast<size_t>(length));
		current = next[0] == '/' ? next : FolderOf(current) + "/" + next;
	}
	return false;
}

// An unnamed file in the folder `folder`, or -1.
int UnnamedFileIn(const std::string& folder)
{
	int descriptor = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
	if (descriptor >= 0)
		return descriptor;
	// A file system without O_TMPFILE: a named file, unnamed at once.
	std::string pattern = folder + "/.foldtally-old-XXXXXX";
	std::vector<char> name(pattern.begin(), pattern.end());
	name.push_back('\0');
	descriptor = mkostemp(name.data(), O_CLOEXEC);
	if (descriptor >= 0)
		unlink(name.data());
	return descriptor;
}

// Copies all of `from` into `to`, both from their first byte; `to` is
// empty. A clone where the file system shares the blocks; else a copy in
// steps, between which `isCanceled` (when given) may stop it, so that a
// very large file does not hold up a cancel.
status_t CopyWhole(int from, int to, const std::function<bool()>& isCanceled = {})
{
	if (ioctl(to, FICLONE, from) == 0)
		return B_OK;
	constexpr size_t kStep = 64 << 20;
	loff_t in = 0;
	loff_t out = 0;
	for (;;) {
		if (isCanceled && isCanceled())
			return B_CANCELED;
		ssize_t copied = copy_file_range(from, &in, to, &out, kStep, 0);
		if (copied == 0)
			return B_OK;
		if (copied > 0)
			continue;
		if (errno == EINTR)
			continue;
		if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP)
			return LastErrorStatus();
		break;
	}
	// No kernel copy between these files: through a buffer.
	std::vector<char> buffer(1 << 20);
	for (;;) {
		if (isCanceled && isCanceled())
			return B_CANCELED;
		ssize_t length = pread(from, buffer.data(), buffer.size(), in);
		if (length < 0 && errno == EINTR)
			continue;
		if (length < 0)
			return LastErrorStatus();
		if (length == 0)
			return B_OK;
		for (ssize_t done = 0; done < length;) {
			ssize_t written = pwrite(to, buffer.data() + done, length - done, out);
			if (written < 0 && errno == EINTR)
				continue;
			if (written < 0)
				return LastErrorStatus();
			done += written;
			out += written;
		}
		in += length;
	}
}

// The descriptor that `path` names when it is one of the names of this
// process's open descriptors: /dev/stdout, /dev/stderr, /dev/fd/N or
// /proc/self/fd/N; else -1.
int DescriptorNamed(const char* path)
{
	std::string_view name = path;
	int descriptor = -1;
	if (name == "/dev/stdout")
		descriptor = 1;
	else if (name == "/dev/stderr")
		descriptor = 2;
	for (std::string_view folder : {"/dev/fd/", "/proc/self/fd/"}) {
		if (!name.starts_with(folder) || name.size() == folder.size()
			|| name.size() > folder.size() + 9)
			continue;
		std::string_view digits = name.substr(folder.size());
		if (digits.find_first_not_of("0123456789") != std::string_view::npos)
			return -1;
		descriptor = std::stoi(std::string(digits));
	}
	if (descriptor < 0 || fcntl(descriptor, F_GETFD) < 0)
		return -1;
	return descriptor;
}

} // namespace

OutputFile::OutputFile(std::function<bool()> isCanceled) :
	fIsCanceled(std::move(isCanceled))
{
}

OutputFile::~OutputFile()
{
	Abandon();
}

bool OutputFile::NamesFile(const char* path, uint64 device, uint64 inode)
{
	struct stat info {};
	return stat(path, &info) == 0 && static_cast<uint64>(info.st_dev) == device
		&& static_cast<uint64>(info.st_ino) == inode;
}

status_t OutputFile::Open(const char* path)
{
	if (path == nullptr || path[0] == '\0')
		return B_ENTRY_NOT_FOUND;
	// Whether this object makes the file decides what a failure leaves: a
	// made file goes, one that was there comes back.
	if (int named = DescriptorNamed(path); named >= 0)
		return OpenDescriptor(named);
	std::string made = path;
	status_t status = OpenWaiting(made, O_WRONLY | O_CREAT | O_EXCL, fIsCanceled, &fDescriptor);
	// A name that leads somewhere (a link to a file, one of /proc's links
	// to a pipe) is opened as it is; only a link that leads nowhere makes
	// the file at its end.
	struct stat existing {};
	if (status == B_FILE_EXISTS && stat(path, &existing) != 0 && DanglingLinkEnd(path, &made))
		status = OpenWaiting(made, O_WRONLY | O_CREAT | O_EXCL, fIsCanceled, &fDescriptor);
	if (status == B_FILE_EXISTS)
		return OpenExisting(path);
	if (status != B_OK)
		return status;
	fCreated = true;
	fRegular = true;
	fMadePath = made;
	struct stat info {};
	if (fstat(fDescriptor, &info) == 0) {
		fDevice = info.st_dev;
		fInode = info.st_ino;
	}
	return B_OK;
}

// Another name of one of this process's descriptors, as the shell gives
// them (>(command) is /dev/fd/63): written through that descriptor, as
// a redirection to it would be, at its offset and with its flags (a file
// opened to append is appended to), and never emptied, restored or
// removed, as standard output is not.
status_t OutputFile::OpenDescriptor(int descriptor)
{
	fDescriptor = fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
	if (fDescriptor < 0)
		return LastErrorStatus();
	struct stat info {};
	if (fstat(fDescriptor, &info) == 0) {
		fDevice = info.st_dev;
		fInode = info.st_ino;
	}
	fRegular = false;
	return B_OK;
}

status_t OutputFile::OpenExisting(const char* path)
{
	// A FIFO blocks here until somebody reads it.
	status_t status = OpenWaiting(path, O_WRONLY, fIsCanceled, &fDescriptor);
	if (status != B_OK)
		return status;
	struct stat info {};
	if (fstat(fDescriptor, &info) != 0) {
		status = LastErrorStatus();
		CloseAll();
		return status;
	}
	fDevice = info.st_dev;
	fInode = info.st_ino;
	fRegular = S_ISREG(info.st_mode);
	if (!fRegular)
		return B_OK;
	fOldTimes[0] = info.st_atim.tv_sec;
	fOldTimes[1] = info.st_atim.tv_nsec;
	fOldTimes[2] = info.st_mtim.tv_sec;
	fOldTimes[3] = info.st_mtim.tv_nsec;
	status = KeepOldContent(path);
	if (status == B_OK) {
		QuietWriteSignals quiet;
		if (ftruncate(fDescriptor, 0) != 0)
			status = LastErrorStatus();
	}
	if (status != B_OK) {
		CloseAll();
		return status;
	}
	fEmptied = true;
	return B_OK;
}

// Keeps the old bytes of the regular file, before it is emptied, in an
// unnamed file: in the file's own folder (the same file system, where a
// clone shares the blocks and costs nothing), else in the temporary folder.
// A file this program may write but not read is not kept; it is left
// empty when the listing fails.
status_t OutputFile::KeepOldContent(const char* path)
{
	fRestoreDescriptor = fcntl(fDescriptor, F_DUPFD_CLOEXEC, 0);
	if (fRestoreDescriptor < 0)
		return LastErrorStatus();
	struct stat info {};
	if (fstat(fDescriptor, &info) != 0)
		return LastErrorStatus();
	if (info.st_size == 0)
		return B_OK;

	// Where the file really is (past any link): through /proc, else (a
	// chroot without it) from the path as given. A file that cannot be found
	// again cannot be kept, and is then not emptied either: the listing
	// fails with the reason before it has touched the file.
	char realPath[PATH_MAX];
	if (realpath(("/proc/self/fd/" + std::to_string(fDescriptor)).c_str(), realPath) == nullptr
		&& realpath(path, realPath) == nullptr)
		return LastErrorStatus();
	int reader = open(realPath, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
	struct stat readerInfo {};
	if (reader >= 0
		&& (fstat(reader, &readerInfo) != 0 || readerInfo.st_ino != info.st_ino
			|| readerInfo.st_dev != info.st_dev))
		CloseDescriptor(reader);
	if (reader < 0)
		return errno == EACCES ? B_OK : LastErrorStatus();

	int copy = UnnamedFileIn(FolderOf(realPath));
	if (copy < 0) {
		const char* temporary = getenv("TMPDIR");
		copy = UnnamedFileIn(temporary != nullptr && temporary[0] == '/' ? temporary : "/tmp");
	}
	if (copy < 0) {
		status_t status = LastErrorStatus();
		close(reader);
		return status;
	}
	status_t status;
	{
		QuietWriteSignals quiet;
		status = CopyWhole(reader, copy, fIsCanceled);
	}
	close(reader);
	if (status != B_OK) {
		close(copy);
		return status;
	}
	fOldContent = copy;
	return B_OK;
}

status_t OutputFile::Write(const void* data, size_t length)
{
	if (fDescriptor < 0)
		return B_FILE_ERROR;
	const char* bytes = static_cast<const char*>(data);
	QuietWriteSignals quiet;
	while (length > 0) {
		errno = 0;
		ssize_t written = write(fDescriptor, bytes, length);
		if (written < 0 && errno == EINTR) {
			if (IsCanceled())
				return B_CANCELED;
			continue;
		}
		if (written <= 0)
			return LastErrorStatus();
		bytes += written;
		length -= static_cast<size_t>(written);
		// A write that a signal cut short: the rest waits for the reader.
		if (length > 0 && IsCanceled())
			return B_CANCELED;
	}
	return B_OK;
}

status_t OutputFile::Commit()
{
	if (fDescriptor < 0)
		return B_FILE_ERROR;
	errno = 0;
	int result = close(fDescriptor);
	fDescriptor = -1;
	// Linux closes the descriptor even when close() is broken into; only a
	// cancel makes that a failure.
	if (result != 0 && (errno != EINTR || IsCanceled()))
		return errno == EINTR ? B_CANCELED : LastErrorStatus();
	CloseAll();
	fDone = true;
	return B_OK;
}

void OutputFile::Abandon()
{
	if (fDone)
		return;
	fDone = true;
	CloseDescriptor(fDescriptor);
	if (fCreated) {
		struct stat info {};
		if (lstat(fMadePath.c_str(), &info) == 0 && info.st_dev == fDevice && info.st_ino == fInode)
			unlink(fMadePath.c_str());
	} else if (fEmptied) {
		RestoreOldContent();
	}
	CloseAll();
}

// Puts back the bytes and the times the file had before it was emptied,
// through the second descriptor: the first may be closed already. The
// signals that end a program wait meanwhile (a second Ctrl-C, say): cut
// short here, the old bytes would be lost with their unnamed copy.
void OutputFile::RestoreOldContent()
{
	if (fRestoreDescriptor < 0)
		return;
	sigset_t ending;
	sigset_t previous;
	sigemptyset(&ending);
	for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
		sigaddset(&ending, signal);
	pthread_sigmask(SIG_BLOCK, &ending, &previous);
	RestoreOldBytes();
	pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

void OutputFile::RestoreOldBytes()
{
	QuietWriteSignals quiet;
	while (ftruncate(fRestoreDescriptor, 0) != 0 && errno == EINTR) {
	}
	if (fOldContent >= 0)
		CopyWhole(fOldContent, fRestoreDescriptor);
	timespec times[2] = {{static_cast<time_t>(fOldTimes[0]), static_cast<long>(fOldTimes[1])},
		{static_cast<time_t>(fOldTimes[2]), static_cast<long>(fOldTimes[3])}};
	futimens(fRestoreDescriptor, times);
}

void OutputFile::CloseAll()
{
	CloseDescriptor(fDescriptor);
	CloseDescriptor(fOldContent);
	CloseDescriptor(fRestoreDescriptor);
}

} // namespace BPrivate
