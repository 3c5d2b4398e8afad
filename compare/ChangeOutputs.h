#ifndef FOLDTALLY_COMPARE_CHANGE_OUTPUTS_H
#define FOLDTALLY_COMPARE_CHANGE_OUTPUTS_H

#include <functional>
#include <string>

#include <SupportDefs.h>

#include "ChangeVocabulary.h"
#include "Comparison.h"

// The forms a comparison is written in for programs (the tree, for people,
// is ChangeTree.h's). Each appends to `out` and calls `flush(out)` whenever
// a good piece has gathered, which hands the bytes on and empties it, and
// returns false when they could not be handed on: the writer then stops at
// once and returns false, as the listing stops at its first failed write.
// What is left at the end is the caller's to hand on.
using OutputFlush = std::function<bool(std::string& out)>;
// About how much gathers before a flush.
constexpr size_t kFlushSize = 1 << 20;

// As `git diff --name-status`: "A", "D", "M" or "R", a tab, the path (for
// R the old path, a tab, the new one), a line feed. A path holding a
// control character, a quote or a backslash is written in double quotes
// with C escapes. With `nulTerminated` every field ends with a NUL instead
// and paths are written as they are.
bool WriteNameStatus(const Comparison& comparison, bool nulTerminated, std::string& out,
	const OutputFlush& flush);

// One JSON object per line for each change, then a summary:
// {"record":"change","change":"added"|"removed"|"changed"|"moved",
//  "path":..., ("old_path":... for a move), "changed":["type","size",...],
//  "old":{...}, "new":{...}} where each side holds "type", "size" (bytes)
// or "size_text" (a text listing's), "mtime_ns", "mtime_s" or
// "mtime_text" by the side's precision, and a link's "target".
// {"record":"summary","added":N,"removed":N,"changed":N,"moved":N,
//  "size_change":N or null}
bool WriteChangeRecords(const Comparison& comparison, std::string& out, const OutputFlush& flush);

#endif
