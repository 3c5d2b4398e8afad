#!/usr/bin/env bash
# The benchmark at scale: foldtally-list's forms on trees of millions of
# entries, side by side with gdu, ncdu and find on the same cores, for the
# time and the peak memory of each.
#
# Usage: bench/scale.sh [OPTION]... [N]...
#
# It builds, one at a time in a temporary folder, a tree of N entries
# (default: 1000000 and 10000000) of a large disk's shape (bench/trees.sh
# real-N: about 94 % files, 5.5 % folders, a folder of 100,000 files every
# 2,000,000 entries), and times each command with bench/measure, every one
# under `taskset -c CPUS`. Each command's runs come one after another, after
# one untimed run of its own, so that each finds the caches as it leaves
# them itself: a tree of millions of entries does not fit them beside a
# program of gigabytes (gdu), which leaves them emptied for the next
# command, and whichever command came after it would pay for that. With
# --cold, the caches are dropped before every run instead (as root). Each
# run's output is removed once it is measured. The commands:
#
#   text             foldtally-list -o FILE DIR                 (names only)
#   text, all        foldtally-list --symlinks --size --createtime
#                      --modifiedtime -o FILE DIR
#   jsonl            foldtally-list --format=jsonl -o FILE DIR
#   ncdu form        foldtally-list --format=ncdu -o FILE DIR
#   html page        foldtally-list --format=html --symlinks --size
#                      --createtime --modifiedtime -o FILE DIR
#   gdu              gdu -n -p -o FILE DIR
#   ncdu             ncdu -0 -x -e -o FILE DIR                 (one thread)
#   find             find DIR -printf '%d %f %s %Bt %t\n' > FILE
#
# and, with --before PATH, foldtally-list's forms again with the program at
# PATH (a build to compare with: "before" in the table). A tree needs an
# inode for each entry (see `df -i`); it is removed once measured, unless
# --keep. The report is a Markdown table for each tree: the median time
# with the range of the runs, the median peak resident memory, the peak's
# bytes for each entry, and the time against gdu's.
#
# Options:
#   --cpus LIST       the CPUs every command runs on (default 0-3)
#   --reps R          timed repetitions (default 3; at most 2 from 10,000,000
#                     entries)
#   --cold            drop the page, dentry and inode caches before every
#                     run, with no untimed run (needs root)
#   --seed S          make-tree's seed (default 20030115)
#   --timeout SEC     give up on one run after SEC seconds (default 900)
#   --build-dir DIR   the Release build (default: build-bench in the source)
#   --tool PATH       time this foldtally-list instead of building one
#   --before PATH     time this foldtally-list's forms too
#   --tmp DIR         make the trees under DIR (default: $TMPDIR or /tmp)
#   --samples FILE    keep the recorded runs in FILE (tab-separated: tree,
#                     command, repetition, nanoseconds, peak KiB, status)
#   --keep            keep the trees and the outputs
#   --trees DIR       the trees are DIR/tree-real-N: made there when missing,
#                     and kept (a tree of 10,000,000 takes minutes to make)
#   --report FILE     only print the tables of the runs recorded in FILE
#
# The exit status is 1 when foldtally-list fails, else 0.
set -euo pipefail

sourceDir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
benchDir="$sourceDir/bench"
buildDir="$sourceDir/build-bench"
tool="" before="" reps=3 seed=20030115 timeout=900 tmpBase=${TMPDIR:-/tmp} cpus=0-3
cold=false keep=false samplesKept="" reportOnly="" treesDir="" counts=()

usage() { sed -n '2,/^$/s/^# \{0,1\}//p' "${BASH_SOURCE[0]}"; }
die() { echo "scale.sh: $*" >&2; exit 1; }

while [ $# -gt 0 ]; do
	case $1 in
		--cpus) cpus=${2:?}; shift ;;
		--reps) reps=${2:?}; shift ;;
		--seed) seed=${2:?}; shift ;;
		--timeout) timeout=${2:?}; shift ;;
		--build-dir) buildDir=${2:?}; shift ;;
		--tool) tool=$(readlink -f "${2:?}"); shift ;;
		--before) before=$(readlink -f "${2:?}"); shift ;;
		--tmp) tmpBase=${2:?}; shift ;;
		--samples) samplesKept=${2:?}; shift ;;
		--report) reportOnly=${2:?}; shift ;;
		--keep) keep=true ;;
		--cold) cold=true ;;
		--trees) treesDir=$(readlink -f "${2:?}"); shift ;;
		-h|--help) usage; exit 0 ;;
		-*) usage >&2; exit 2 ;;
		*) [[ $1 =~ ^[0-9]+$ ]] || die "not a count of entries: $1"; counts+=("$1") ;;
	esac
	shift
done
[[ $reps =~ ^[1-9][0-9]*$ ]] || die "not a number of repetitions: $reps"
[ ${#counts[@]} -gt 0 ] || counts=(1000000 10000000)
! $cold || [ -w /proc/sys/vm/drop_caches ] || die "--cold needs root (to drop the caches)"
mapfile -t counts < <(printf '%s\n' "${counts[@]}" | sort -n -u)

# --- The commands' names ----------------------------------------------------

allColumns="--symlinks --size --createtime --modifiedtime"
formNames=(text text-all jsonl ncdu-form page)
declare -A formOptions=([text]="" [text-all]="$allColumns" [jsonl]="--format=jsonl"
	[ncdu-form]="--format=ncdu" [page]="--format=html $allColumns")
declare -A labelOf=([text]="text, names only" [text-all]="text, all columns" [jsonl]="jsonl"
	[ncdu-form]="ncdu form" [page]="html page, all columns" [gdu]="gdu -n -p -o" [ncdu]="ncdu -0 -x -e -o (one thread)"
	[find]="find -printf")
for name in "${formNames[@]}"; do labelOf[before-$name]="${labelOf[$name]}, before"; done

# --- The report: a table for each tree --------------------------------------

# The median; of an even number of values, the mean of the middle two.
median() { sort -n | awk '{ v[NR] = $1 } END { if (NR) print (v[int((NR + 1) / 2)] + v[int(NR / 2) + 1]) / 2 }'; }
runsOf() { # $1: samples, $2: tree, $3: command, $4: field
	awk -F'\t' -v t="$2" -v c="$3" -v f="$4" '$1 == t && $2 == c && $6 == 0 { print $f }' "$1"
}

# Prints the table of every tree in the samples file $1, its commands in the
# order they were first run.
report() {
	local file=$1 tree n name times peak gduTime
	for tree in $(cut -f1 "$file" | awk '!seen[$0]++'); do
		n=${tree#real-}
		echo "$(printf "%'d" "$n" 2>/dev/null || echo "$n") entries ($tree):"
		echo
		echo "| | time (s), median (range) | peak (MiB) | bytes an entry | time / gdu's |"
		echo "|---|---|---|---|---|"
		gduTime=$(runsOf "$file" "$tree" gdu 4 | median)
		for name in $(awk -F'\t' -v t="$tree" '$1 == t { print $2 }' "$file" | awk '!seen[$0]++'); do
			times=$(runsOf "$file" "$tree" "$name" 4 | sort -n | tr '\n' ' ')
			if [ -z "$times" ]; then echo "| ${labelOf[$name]:-$name} | failed | | | |"; continue; fi
			peak=$(runsOf "$file" "$tree" "$name" 5 | median)
			echo "$times" | awk -v label="${labelOf[$name]:-$name}" -v n="$n" -v gdu="${gduTime:-0}" \
				-v peak="$peak" '{
				m = ($(int((NF + 1) / 2)) + $(int(NF / 2) + 1)) / 2
				ratio = gdu > 0 ? sprintf("%.2f", m / gdu) : "-"
				printf "| %s | %.2f (%.2f-%.2f) | %.0f | %.0f | %s |\n", label, m / 1e9, $1 / 1e9,
					$NF / 1e9, peak / 1024, peak * 1024 / n, ratio
			}'
		done
		echo
	done
}

if [ -n "$reportOnly" ]; then report "$reportOnly"; exit 0; fi

# --- Building: the helpers by hand, foldtally-list unless given -------------

mkdir -p "$buildDir"
bin="$buildDir/bench-tools"
mkdir -p "$bin"
"${CXX:-c++}" -std=c++20 -O2 -o "$bin/make-tree" "$benchDir/make-tree.cpp" ||
	die "cannot compile make-tree"
"${CXX:-c++}" -std=c++20 -O2 -o "$bin/measure" "$benchDir/measure.cpp" "$benchDir/BenchReport.cpp" ||
	die "cannot compile measure"
if [ -z "$tool" ]; then
	if [ "$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$buildDir/CMakeCache.txt" 2>/dev/null)" != Release ]; then
		cmake -S "$sourceDir" -B "$buildDir" -DCMAKE_BUILD_TYPE=Release -DFOLDTALLY_BUILD_TESTS=OFF \
			>"$buildDir/bench-configure.log" 2>&1 || die "cmake failed, see $buildDir/bench-configure.log"
	fi
	jobs=$(nproc); [ "$jobs" -le 8 ] || jobs=8 # the machine may be shared
	cmake --build "$buildDir" -j "$jobs" --target foldtally-list >"$buildDir/bench-build.log" 2>&1 ||
		die "the build failed, see $buildDir/bench-build.log"
	tool="$buildDir/cli/foldtally-list"
fi
[ -x "$tool" ] || die "not a program: $tool"
[ -z "$before" ] || [ -x "$before" ] || die "not a program: $before"

declare -A programOf
while IFS=$'\t' read -r name program _; do
	programOf[$name]=$program
done < <("$benchDir/peers.sh")

# --- The commands -----------------------------------------------------------

names=("${formNames[@]}")
if [ -n "$before" ]; then
	for name in "${formNames[@]}"; do
		names+=("before-$name")
	done
fi
for name in gdu ncdu find; do [ -z "${programOf[$name]:-}" ] || names+=("$name"); done

mkdir -p "$tmpBase"
work=$(mktemp -d "$tmpBase/foldtally-scale.XXXXXX")
if $keep; then echo "Keeping the trees in $work"; else trap 'rm -rf "$work"' EXIT; fi
trap 'exit 130' INT TERM
samples="$work/samples"
: >"$samples"

# Where tree $1 lies.
treeDir() { if [ -n "$treesDir" ]; then echo "$treesDir/tree-$1"; else echo "$work/tree-$1"; fi; }

# Sets args (the command line of $1 on tree $2) and stdoutFile.
commandFor() {
	local dir out="$work/out-$2.$1" program=$tool name=$1
	dir=$(treeDir "$2")
	stdoutFile=/dev/null
	args=(taskset -c "$cpus")
	if [[ $name == before-* ]]; then program=$before; name=${name#before-}; fi
	case $name in
		gdu) args+=("${programOf[gdu]}" -n -p -o "$out" "$dir") ;;
		ncdu) args+=("${programOf[ncdu]}" -0 -x -e -o "$out" "$dir") ;;
		find) args+=("${programOf[find]}" "$dir" -printf '%d %f %s %Bt %t\n'); stdoutFile=$out ;;
		*)
			local options
			read -r -a options <<<"${formOptions[$name]}"
			args+=("$program" "${options[@]}" -o "$out" "$dir") ;;
	esac
}

# Runs $1 on tree $2 under measure: sets result (nanoseconds, peak KiB,
# status). Untimed: with --cold, the caches are dropped first; the output is
# removed afterwards (unless --keep), so that it takes no room in the cache
# from the next runs.
runOnce() {
	commandFor "$1" "$2"
	rm -rf "$work/out-$2.$1" "$work/out-$2.$1.data"
	if $cold; then
		sync
		echo 3 >/proc/sys/vm/drop_caches
	fi
	result=$("$bin/measure" --timeout "$timeout" --stdout "$stdoutFile" -- "${args[@]}" \
		2>>"$work/log-$2.$1") || die "measure failed on: ${args[*]}"
	read -r -a result <<<"$result"
	$keep || rm -rf "$work/out-$2.$1" "$work/out-$2.$1.data"
}

# Runs $1 on tree $2 untimed, or (with --cold) the first timed run: sets
# failed[$1] when it fails.
firstRun() {
	runOnce "$1" "$2"
	if [ "${result[2]}" != 0 ]; then
		failed[$1]=1
		echo "   $1 failed (status ${result[2]}): $(tail -n 1 "$work/log-$2.$1" 2>/dev/null)"
		[[ $1 == gdu || $1 == ncdu || $1 == find ]] || toolFailed=true
	fi
}

record() { printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$1" "$2" "$3" "${result[@]:0:3}" >>"$samples"; }

header() { printf '%-16s %s\n' "$1:" "${*:2}"; }
header date "$(date -u '+%Y-%m-%d %H:%M UTC')"
header machine "$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1), $(nproc) CPUs," \
	"$(awk '/^MemTotal/ { printf "%.1f GiB", $2 / 1048576 }' /proc/meminfo)"
header "trees under" "${treesDir:-$work} ($(findmnt -n -o FSTYPE,SOURCE -T "${treesDir:-$work}" | tr -s ' '))"
header cpus "$cpus (taskset -c)"
header caches "$($cold && echo "dropped before every run" || echo "as each command's untimed run leaves them")"
header load "$(cut -d' ' -f1-3 /proc/loadavg) at the start"
header foldtally-list "$("$tool" --version | head -n 1) ($tool)"
[ -z "$before" ] || header before "$("$before" --version | head -n 1) ($before)"
echo

toolFailed=false
for n in "${counts[@]}"; do
	tree="real-$n"
	runs=$reps
	[ "$n" -lt 10000000 ] || [ "$runs" -le 2 ] || runs=2
	if [ -n "$treesDir" ] && [ -d "$(treeDir "$tree")" ]; then
		echo "== $tree: in $treesDir"
	else
		echo "== $tree: making it"
		"$benchDir/trees.sh" "$bin/make-tree" "$seed" "$tree" "$(treeDir "$tree")" || die "make-tree failed"
	fi
	declare -A failed=()
	for name in "${names[@]}"; do
		echo "   $name: $runs runs"
		firstRun "$name" "$tree"
		[ -z "${failed[$name]:-}" ] || continue
		r=0
		if $cold; then record "$tree" "$name" 0; r=1; fi
		for (( ; r < runs; r++)); do
			runOnce "$name" "$tree"
			record "$tree" "$name" "$r"
		done
	done
	$keep || rm -rf "$work"/out-"$tree".*
	$keep || [ -n "$treesDir" ] || rm -rf "$work/tree-$tree"
done

[ -z "$samplesKept" ] || cp "$samples" "$samplesKept"
echo
report "$samples"
echo "load at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
$toolFailed && exit 1
exit 0
