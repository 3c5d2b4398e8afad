#!/usr/bin/env bash
# The speed and memory benchmark of foldtally-list.
#
# Usage: bench/run.sh [OPTION]... [N]...
#
# For each N (default: 50000 200000) it builds a synthetic tree of N entries
# with make-tree (files of sizes from 0 to 1 GB, sparse; directories of 10 to
# 60 entries down to depth 8; links to files, to directories and dangling;
# names of 1 to 200 bytes, some in multi-byte UTF-8) in a temporary folder,
# warms the cache, and times, several times over, taking the median:
#
#   foldtally-list --size --createtime --modifiedtime --symlinks DIR > /dev/null
#   foldtally-list --size --createtime --modifiedtime --symlinks -o FILE DIR
#   find DIR -printf '%d %f %s %Bt %t\n' > /dev/null
#   tree -a -U -s -D --noreport --charset=ascii DIR > /dev/null
#
# It prints a table of the medians, the ratios of foldtally-list to find and
# to tree, the growth of foldtally-list's time with the tree's size, and
# foldtally-list's peak memory against the size of the listing, then one
# PASS or FAIL line per target:
#
#   - at 200000 entries (or the largest N when none reaches it): at most
#     1.2 times find's time and at most 0.8 times tree's;
#   - linear growth: time(N) / time(smallest N) at most 1.15 * N / smallest N
#     (4.6 for 200000 against 50000);
#   - peak memory at most 3 times the listing's size plus 32 MiB.
#
# Options:
#   --big             also run 1000000 entries (the tree takes about 25 s to build)
#   --reps R          timed repetitions per command (default 5; 3 from 1000000 up)
#   --seed S          make-tree's seed (default 20030115)
#   --timeout SEC     give up on one run after SEC seconds (default 900)
#   --build-dir DIR   where to build foldtally-list and the helpers in Release
#                     mode (default: build-bench in the source tree)
#   --tool PATH       time this foldtally-list instead of building one
#   --tmp DIR         make the trees under DIR (default: $TMPDIR or /tmp)
#   --keep            keep the trees and listings
#
# Times are wall-clock, measured by bench/measure (fork, exec, wait4), which
# also gives the peak resident memory (ru_maxrss) with no GNU time needed.
# tree comes from the Debian package "tree"; when it is missing the script
# installs it if it runs as root with apt-get, and otherwise says how and
# leaves the tree column out. The exit status is 0 whatever the targets say;
# it is 1 only when foldtally-list (or a helper) fails to run.

set -euo pipefail

sourceDir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
benchDir="$sourceDir/bench"
buildDir="$sourceDir/build-bench"
tool=""
reps=5
seed=20030115
timeout=900
tmpBase=${TMPDIR:-/tmp}
keep=false
big=false
counts=()

usage() { sed -n '2,/^$/s/^# \{0,1\}//p' "${BASH_SOURCE[0]}"; }
die() { echo "run.sh: $*" >&2; exit 1; }

while [ $# -gt 0 ]; do
	case $1 in
		--big) big=true ;;
		--reps) reps=${2:?}; shift ;;
		--seed) seed=${2:?}; shift ;;
		--timeout) timeout=${2:?}; shift ;;
		--build-dir) buildDir=${2:?}; shift ;;
		--tool) tool=${2:?}; shift ;;
		--tmp) tmpBase=${2:?}; shift ;;
		--keep) keep=true ;;
		-h|--help) usage; exit 0 ;;
		-*) usage >&2; exit 2 ;;
		*) [[ $1 =~ ^[0-9]+$ ]] || die "not a count of entries: $1"; counts+=("$1") ;;
	esac
	shift
done
[ ${#counts[@]} -gt 0 ] || counts=(50000 200000)
$big && counts+=(1000000)
mapfile -t counts < <(printf '%s\n' "${counts[@]}" | sort -n -u)

# --- Building --------------------------------------------------------------

# foldtally-list, make-tree and measure, in Release mode. The helpers are
# compiled directly when the build has no targets for them, or when
# foldtally-list was given and there is no build to reuse.
build() {
	local cache="$buildDir/CMakeCache.txt" type=""
	if [ -n "$tool" ] && [ ! -f "$cache" ]; then
		compileHelpers
		return
	fi
	[ -f "$cache" ] && type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$cache")
	if [ ! -f "$cache" ] || [ "$type" != Release ]; then
		echo "Configuring a Release build in $buildDir"
		cmake -S "$sourceDir" -B "$buildDir" -DCMAKE_BUILD_TYPE=Release \
			-DFOLDTALLY_BUILD_TESTS=OFF >"$buildDir/bench-configure.log" 2>&1 ||
			die "cmake configure failed, see $buildDir/bench-configure.log"
	fi
	local jobs
	jobs=$(nproc 2>/dev/null || echo 2)
	if [ -z "$tool" ]; then
		cmake --build "$buildDir" -j "$jobs" --target foldtally-list >"$buildDir/bench-build.log" 2>&1 ||
			die "building foldtally-list failed, see $buildDir/bench-build.log"
		tool="$buildDir/cli/foldtally-list"
	fi
	if cmake --build "$buildDir" -j "$jobs" --target make-tree measure \
		>>"$buildDir/bench-build.log" 2>&1; then
		makeTree="$buildDir/bench/make-tree"
		measure="$buildDir/bench/measure"
	else
		compileHelpers
	fi
}

compileHelpers() {
	mkdir -p "$buildDir/bench-tools"
	makeTree="$buildDir/bench-tools/make-tree"
	measure="$buildDir/bench-tools/measure"
	local program
	for program in make-tree measure; do
		"${CXX:-c++}" -std=c++20 -O2 -Wall -Wextra -o "$buildDir/bench-tools/$program" \
			"$benchDir/$program.cpp" || die "cannot compile $program"
	done
}

findTree() {
	if command -v tree >/dev/null; then
		treeTool=$(command -v tree)
	elif [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
		echo "Installing tree: apt-get install -y tree"
		apt-get install -y tree >/dev/null 2>&1 ||
			{ apt-get update >/dev/null 2>&1 && apt-get install -y tree >/dev/null 2>&1; } || true
		treeTool=$(command -v tree || true)
	fi
	if [ -z "${treeTool:-}" ]; then
		echo "tree is not installed; install it with: sudo apt-get install tree"
		echo "(the tree column and its target are left out)"
	fi
}

mkdir -p "$buildDir"
if [ -n "$tool" ]; then
	tool=$(readlink -f "$tool")
	[ -x "$tool" ] || die "not a program: $tool"
fi
build
treeTool=""
findTree

work=$(mktemp -d "$tmpBase/foldtally-bench.XXXXXX")
if $keep; then
	echo "Keeping the trees in $work"
else
	trap 'rm -rf "$work"' EXIT
fi

# --- Measuring -------------------------------------------------------------

dataOptions=(--size --createtime --modifiedtime --symlinks)
toolFailed=false

# Runs one command under measure: sets lastNs, lastKib, lastStatus.
# $1: where the command's standard output goes; the rest: the command.
runOnce() {
	local output=$1
	shift
	local result
	result=$("$measure" --timeout "$timeout" --stdout "$output" -- "$@") ||
		die "measure failed on: $*"
	read -r lastNs lastKib lastStatus <<<"$result"
}

median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
maximum() { printf '%s\n' "$@" | sort -n | tail -n 1; }
seconds() { awk -v ns="$1" 'BEGIN { printf "%.3f", ns / 1e9 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "n/a" }'; }
mib() { awk -v b="$1" 'BEGIN { printf "%.1f", b / 1048576 }'; }

declare -A timeOf peakOf listingBytesOf statusOf

# The timed commands, by name. Each repetition runs them all in turn, so a
# slow phase of the machine touches every command alike.
commandNames=(stdout file find)
[ -n "$treeTool" ] && commandNames+=(tree)

runCommand() {	# $1: name, $2: tree, $3: listing file
	case $1 in
		stdout) runOnce /dev/null "$tool" "${dataOptions[@]}" "$2" ;;
		file) runOnce /dev/null "$tool" "${dataOptions[@]}" -o "$3" "$2" ;;
		find) runOnce /dev/null find "$2" -printf '%d %f %s %Bt %t\n' ;;
		tree) runOnce /dev/null "$treeTool" -a -U -s -D --noreport --charset=ascii "$2" ;;
	esac
}

describeStatus() {
	case $1 in
		0) echo "ok" ;;
		124) echo "timed out after ${timeout}s" ;;
		127) echo "could not start" ;;
		*) if [ "$1" -gt 128 ]; then echo "killed by signal $(($1 - 128))"; else echo "exit status $1"; fi ;;
	esac
}

benchmark() {	# $1: N
	local n=$1 dir="$work/tree-$1" listing="$work/listing-$1.txt"
	local r name runs=$reps
	[ "$n" -ge 1000000 ] && [ "$runs" -gt 3 ] && runs=3

	echo
	echo "== $n entries"
	local start
	start=$(date +%s%N)
	"$makeTree" --seed "$seed" "$n" "$dir" || die "make-tree failed"
	echo "   tree built in $(seconds $(($(date +%s%N) - start))) s"

	# Warm the cache, and check that the listing has one line per entry.
	find "$dir" >/dev/null
	runOnce "$listing" "$tool" "${dataOptions[@]}" "$dir"
	if [ "$lastStatus" != 0 ]; then
		echo "   foldtally-list: $(describeStatus "$lastStatus")"
		statusOf[$n]=$lastStatus
		[ "$lastStatus" = 124 ] || toolFailed=true
		return
	fi
	local lines
	lines=$(wc -l <"$listing")
	listingBytesOf[$n]=$(stat -c %s "$listing")
	if [ "$lines" -ne "$n" ]; then
		echo "   WARNING: the listing has $lines lines for $n entries"
	fi
	for name in "${commandNames[@]}"; do
		[ "$name" = stdout ] || runCommand "$name" "$dir" "$listing"
	done

	declare -A samples=()
	local peaks=()
	for ((r = 1; r <= runs; r++)); do
		for name in "${commandNames[@]}"; do
			runCommand "$name" "$dir" "$listing"
			if [ "$lastStatus" != 0 ]; then
				echo "   $name: $(describeStatus "$lastStatus")"
				if [ "$name" = stdout ] || [ "$name" = file ]; then
					statusOf[$n]=$lastStatus
					[ "$lastStatus" = 124 ] || toolFailed=true
					return
				fi
			fi
			samples[$name]="${samples[$name]:-} $lastNs"
			case $name in stdout|file) peaks+=("$lastKib") ;; esac
		done
		if [ -t 1 ]; then printf '   run %d/%d done\r' "$r" "$runs"; fi
	done
	if [ -t 1 ]; then printf '%20s\r' ''; fi
	for name in "${commandNames[@]}"; do
		# shellcheck disable=SC2086
		timeOf[$name,$n]=$(median ${samples[$name]})
	done
	peakOf[$n]=$(maximum "${peaks[@]}")
	statusOf[$n]=0
	rm -f "$listing"
	$keep || rm -rf "$dir"
}

echo "foldtally-list: $tool"
# shellcheck disable=SC2185 # GNU find needs no path for --version
echo "find:           $(command -v find) ($(find --version | head -n 1))"
[ -n "$treeTool" ] && echo "tree:           $treeTool ($("$treeTool" --version | head -n 1 | cut -d' ' -f1-2))"
echo "trees under:    $work ($(stat -f -c %T "$work"))"
echo "machine:        $(uname -srm), $(nproc) CPUs, $(sed -n 's/^model name\s*: //p' /proc/cpuinfo | head -n 1)"
echo "repetitions:    $reps (median taken), seed $seed"

for n in "${counts[@]}"; do
	benchmark "$n"
done

# --- Report ----------------------------------------------------------------

echo
printf '%-9s %10s %10s %10s %10s %8s %8s %10s %10s %10s\n' \
	entries "fold (s)" "fold -o" "find (s)" "tree (s)" fold/find fold/tree "list MiB" "peak MiB" "limit MiB"
for n in "${counts[@]}"; do
	if [ "${statusOf[$n]}" != 0 ]; then
		printf '%-9s %s\n' "$n" "foldtally-list: $(describeStatus "${statusOf[$n]}")"
		continue
	fi
	fold=${timeOf[stdout,$n]}
	treeTime=${timeOf[tree,$n]:-}
	limit=$((3 * ${listingBytesOf[$n]} + 32 * 1048576))
	printf '%-9s %10s %10s %10s %10s %8s %8s %10s %10s %10s\n' "$n" \
		"$(seconds "$fold")" "$(seconds "${timeOf[file,$n]}")" "$(seconds "${timeOf[find,$n]}")" \
		"$([ -n "$treeTime" ] && seconds "$treeTime" || echo -)" \
		"$(ratio "$fold" "${timeOf[find,$n]}")" \
		"$([ -n "$treeTime" ] && ratio "$fold" "$treeTime" || echo -)" \
		"$(mib "${listingBytesOf[$n]}")" "$(mib $((${peakOf[$n]} * 1024)))" "$(mib "$limit")"
done

echo
verdict() {	# $1: condition (awk), $2: text
	if awk "BEGIN { exit !($1) }"; then echo "PASS  $2"; else echo "FAIL  $2"; fi
}

# The speed targets hold at 200000 entries, or at the largest count below that.
targetCounts=()
for n in "${counts[@]}"; do
	[ "$n" -ge 200000 ] && [ "$n" -lt 1000000 ] && targetCounts+=("$n")
done
[ ${#targetCounts[@]} -gt 0 ] || targetCounts=("${counts[-1]}")

smallest=${counts[0]}
for n in "${counts[@]}"; do
	if [ "${statusOf[$n]}" != 0 ]; then
		echo "FAIL  $n entries: foldtally-list $(describeStatus "${statusOf[$n]}")"
		continue
	fi
	fold=${timeOf[stdout,$n]}
	if [[ " ${targetCounts[*]} " == *" $n "* ]]; then
		verdict "$fold <= 1.2 * ${timeOf[find,$n]}" \
			"$n entries: foldtally-list $(ratio "$fold" "${timeOf[find,$n]}")x find's time (at most 1.2x)"
		if [ -n "${timeOf[tree,$n]:-}" ]; then
			verdict "$fold <= 0.8 * ${timeOf[tree,$n]}" \
				"$n entries: foldtally-list $(ratio "$fold" "${timeOf[tree,$n]}")x tree's time (at most 0.8x)"
		fi
	fi
	if [ "$n" != "$smallest" ] && [ "${statusOf[$smallest]}" = 0 ]; then
		allowed=$(awk -v a="$n" -v b="$smallest" 'BEGIN { printf "%.2f", 1.15 * a / b }')
		verdict "$fold <= $allowed * ${timeOf[stdout,$smallest]}" \
			"growth $smallest -> $n entries: $(ratio "$fold" "${timeOf[stdout,$smallest]}")x the time (at most ${allowed}x)"
	fi
	limit=$((3 * ${listingBytesOf[$n]} + 32 * 1048576))
	verdict "${peakOf[$n]} * 1024 <= $limit" \
		"$n entries: peak memory $(mib $((${peakOf[$n]} * 1024))) MiB for a listing of $(mib "${listingBytesOf[$n]}") MiB (at most 3x + 32 = $(mib "$limit") MiB)"
done

$toolFailed && exit 1
exit 0
