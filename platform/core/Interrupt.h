#ifndef FOLDTALLY_PLATFORM_INTERRUPT_H
#define FOLDTALLY_PLATFORM_INTERRUPT_H

#include <pthread.h>

namespace BPrivate {

// How a thread is broken out of a blocking call: a signal whose handler
// does nothing and is installed without SA_RESTART, so that the call it
// lands in fails with EINTR instead of going on waiting. SIGURG, which is
// ignored by default, so that one sent astray ends nothing. Installs the
// handler on first use and returns the signal's number.
int InterruptSignal();

// Sends the interrupt signal to `thread` once.
void InterruptOnce(pthread_t thread);

} // namespace BPrivate

#endif
