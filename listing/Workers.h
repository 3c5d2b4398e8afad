#ifndef FOLDTALLY_WORKERS_H
#define FOLDTALLY_WORKERS_H

#include <functional>

#include <SupportDefs.h>

// The number of threads a listing uses when it is not told: as many as the
// processors this process may run on.
int32 DefaultWorkerCount();
// The number of threads that read folders when not told: a few for each
// processor, since a thread that reads a folder not in the cache waits for
// the disk, and the disk answers sooner when more reads are in flight.
int32 DefaultWalkerCount();
// Threads that make an output's pieces (or pack them) beside the one that
// writes them, at most. The writer copies every byte into the file, one
// piece after the other (the file system takes the writes to one file one
// at a time), and a few makers keep it fed; more would only page in more
// fresh buffers.
constexpr int32 kMostMakers = 4;

// Starts `count` platform threads running body(worker) for worker 0 to
// count - 1, runs `inCaller` in the calling thread, then waits until the
// threads have returned. When fewer threads can be started than asked for,
// the work runs on those that could: the bodies share their work rather
// than split it by worker number. When not even one can be started and
// `needOne` is set, nothing runs and the status says why.
status_t RunOnWorkers(int32 count, bool needOne, const std::function<void(int32 worker)>& body,
	const std::function<void()>& inCaller);

#endif
