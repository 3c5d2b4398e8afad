#ifndef FOLDTALLY_PLATFORM_STANDARD_OUTPUT_H
#define FOLDTALLY_PLATFORM_STANDARD_OUTPUT_H

namespace BPrivate {

// Flushes and closes standard output: 0 when all that was written to it
// reached it, the C library's error number otherwise (a full disk, a reader
// that went). It needs nothing of the kits, so that the resource compiler,
// which links none of them, checks its output as the other programs do;
// those take CloseStandardOutput() (Terminal.h), its status.
int CloseStandardOutputErrno();

} // namespace BPrivate

#endif
