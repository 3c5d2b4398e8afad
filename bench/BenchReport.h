#ifndef FOLDTALLY_BENCH_REPORT_H
#define FOLDTALLY_BENCH_REPORT_H

// The benchmark's report, made from the runs that run.sh recorded: for each
// tree and mode the median time of every command with the spread of its
// runs, its peak memory and, cold, the queue depth its disk saw; the ratios
// of foldtally-list's time to each other command's, paired within a
// repetition (each repetition runs every command once, in turn), as a median
// and the spread of the ratios; a summary in plain text and in Markdown; and
// one PASS, FAIL or SKIP line per target, with the floor's own ratio beside
// it: how far any listing making these system calls could go. The forms get
// a table of their own, with each one's output and peak memory.
//
// SAMPLES holds one record a line, its fields separated by tabs:
//
//   tree    TREE ENTRIES LABEL           a tree ("mixed-200000", "chain-10000",
//                                        "folders-200000") and its label
//   listing TREE BYTES                   the size of foldtally-list's listing
//   output  TREE NAME BYTES OPTIONS      the size of a form's output, and the
//                                        options that make it
//   failed  TREE MODE NAME REASON        NAME is not timed there (MODE "*": in
//                                        no mode)
//   run     TREE MODE REP NAME NS KIB STATUS [QUEUE_DEPTH READS]
//   drops   TREE RUNS BEFORE MOST_AFTER  dentries cached before the first drop of
//                                        the cache, and the most right after one
//
// MODE is warm (all cores), onecore (taskset -c 0), twocores (taskset -c 0,1)
// or cold (all cores, the page cache dropped before each run); forms (all
// cores) and forms-onecore (taskset -c 0) time foldtally-list's forms and
// options. NAME is fold (foldtally-list with all data columns), a peer (gdu,
// ncdu, find, tree), floor: the same system calls as a listing and no text
// (bench/plain-walk on one core, bench/parallel-walk elsewhere), or, in the
// forms modes, one of fold's forms and options, named for what it adds:
// fold-names, fold-sort-name, fold-sort-mtime, fold-du, fold-jsonl,
// fold-jsonl-sort-name, fold-jsonl-du, fold-ncdu (the targets name them; a
// -sort-... or -du form is compared with the same name without it).
//
// Returns 0, or 1 when SAMPLES cannot be read.
int PrintBenchReport(const char* samplesPath);

#endif
