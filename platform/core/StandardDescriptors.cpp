// Linked into every program of ours: before anything else of the program
// runs, a standard descriptor (0, 1 or 2) that its parent left closed is
// opened on /dev/null, as the GNU tools do. Otherwise the first file the
// program opens takes that number, and whatever goes to "standard error"
// (messages, the progress line) would be written into it: into a listing.
//
// Standard input and output are opened for reading only, so that a write
// to a standard output that was closed still fails (EBADF), as it would
// with no descriptor at all; standard error is opened for writing, so that
// the messages of a program told to keep them away simply vanish.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace {

// Priority 101: before the constructors of this object that could open a
// file. (The libraries' own constructors open none.)
__attribute__((constructor(101))) void OpenClosedStandardDescriptors()
{
	for (int descriptor = 0; descriptor <= 2; descriptor++) {
		if (fcntl(descriptor, F_GETFD) >= 0 || errno != EBADF)
			continue;
		int opened = open("/dev/null", descriptor == 2 ? O_WRONLY : O_RDONLY);
		if (opened >= 0 && opened != descriptor) {
			dup2(opened, descriptor);
			close(opened);
		}
	}
}

} // namespace
