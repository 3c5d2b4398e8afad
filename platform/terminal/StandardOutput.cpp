#include "StandardOutput.h"

#include <cerrno>
#include <cstdio>

namespace BPrivate {

int CloseStandardOutputErrno()
{
	// An error met earlier (ferror) counts even when the last flush works:
	// those bytes are lost all the same.
	errno = 0;
	bool failed = ferror(stdout) != 0;
	int error = errno;
	errno = 0;
	if (fclose(stdout) != 0 && !failed) {
		failed = true;
		error = errno;
	}
	if (!failed)
		return 0;
	return error != 0 ? error : EIO;
}

} // namespace BPrivate
