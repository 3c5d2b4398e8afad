#!/usr/bin/env bash
# The speed and memory benchmark of foldtally-list, against gdu, ncdu, find
# and tree.
#
# Usage: bench/run.sh [OPTION]... [N]...
#
# It builds with make-tree, in a temporary folder, synthetic trees of N
# entries (default: 200000 and 1000000; files of 0 B to 1 GB, sparse;
# directories of 10 to 60 entries down to depth 8; links to files, to
# directories and dangling; names of 1 to 200 bytes, some in UTF-8), and two
# trees of an extreme shape: a chain of 10000 nested folders, whose paths are
# far longer than PATH_MAX, and 200000 folders of 50 subfolders, most of them
# empty. On each it times, with bench/measure, every output going to a file:
#
#   foldtally-list --symlinks --size --createtime --modifiedtime -o FILE DIR
#   gdu -n -p -o FILE.json DIR                 (non-interactive JSON export)
#   ncdu -0 -x -e -o FILE.json DIR             (no UI, extended information)
#   find DIR -printf '%d %f %s %Bt %t\n' > FILE
#   tree -a -U -s -D --noreport --charset=ascii DIR > FILE
#
# A first, untimed run of each command warms the cache and checks that its
# output has one record per entry; a command that fails there, or that lists
# fewer entries (as tools that build full paths do on the chain), is reported
# "failed" for that tree and not timed. Then each repetition runs every command
# once, in an order that turns from one repetition to the next, so a slow
# phase of the machine touches them all alike; the report gives the medians
# and the medians of the ratios within each repetition. The modes:
#
#   warm     cache warm, all CPUs: every tree;
#   1 core   cache warm, `taskset -c 0` in front of every command: the
#            200000-entry tree; with them, bench/plain-walk, the floor: a
#            walk on one thread doing the same system calls (each folder
#            opened and read once, one statx per entry) and writing as many
#            bytes as the listing, making no text;
#   cold     as root only, `sync` and 3 written to /proc/sys/vm/drop_caches
#            before each timed run: the 200000-entry tree (a cold run of a
#            million entries takes minutes a command).
#
# The report: the machine and the tool versions, a table for each tree and
# mode, a summary table in plain text and in Markdown (for the README), and
# one PASS, FAIL or SKIP line per target (the TARGET_ constants below).
#
# Options:
#   --quick           no tree of a million entries, 3 repetitions
#   --reps R          timed repetitions per command (default 5; at most 3 for
#                     a million entries and more)
#   --no-cold         no cold-cache runs, even as root
#   --all-modes       the one-core and cold runs on every tree, not only on
#                     the 200000-entry one (slow)
#   --no-shapes       only the mixed trees, not the chain and the folders
#   --big             accepted for older command lines: a million entries are
#                     now in by default
#   --seed S          make-tree's seed (default 20030115)
#   --timeout SEC     give up on one run after SEC seconds (default 900)
#   --build-dir DIR   where to build foldtally-list and the helpers in Release
#                     mode (default: build-bench in the source tree)
#   --tool PATH       time this foldtally-list instead of building one
#   --tmp DIR         make the trees under DIR (default: $TMPDIR or /tmp)
#   --keep            keep the trees and the outputs
#
# gdu, ncdu, find and tree come from the Debian packages gdu, ncdu, findutils
# and tree. The script installs the missing ones when it runs as root with
# apt-get; otherwise it prints the apt-get line and leaves their columns out.
# The exit status is 0 whatever the targets say; it is 1 only when
# foldtally-list or a helper fails to run.

set -euo pipefail

# --- Targets ---------------------------------------------------------------

# At TARGET_COUNT entries, all data columns, foldtally-list's time at most:
readonly TARGET_WARM_VS_GDU=0.6      # x gdu's, warm cache, all cores
readonly TARGET_COLD_VS_GDU=0.8      # x gdu's, cold cache, all cores
readonly TARGET_ONE_CORE_VS_NCDU=1.0 # x ncdu -e's, warm cache, one core
# time(BIG_COUNT) / time(TARGET_COUNT) at most, warm, all cores.
readonly TARGET_GROWTH=5.5
# The chain and the empty folders: at most this times find's time, warm.
readonly TARGET_SHAPE_VS_FIND=1.5
# Peak memory at BIG_COUNT entries: at most this times the listing's bytes,
# plus TARGET_RSS_EXTRA_MIB.
readonly TARGET_RSS_PER_BYTE=1.5
readonly TARGET_RSS_EXTRA_MIB=64

readonly TARGET_COUNT=200000
readonly BIG_COUNT=1000000
readonly CHAIN_DEPTH=10000
readonly FOLDER_COUNT=200000
readonly FOLDER_FAN_OUT=50
# The machine is shared: a build never takes more than this many jobs.
readonly MAX_BUILD_JOBS=8

sourceDir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
benchDir="$sourceDir/bench"
buildDir="$sourceDir/build-bench"
tool=""
reps=5
repsGiven=false
seed=20030115
timeout=900
tmpBase=${TMPDIR:-/tmp}
keep=false
quick=false
cold=true
allModes=false
shapes=true
counts=()

usage() { sed -n '2,/^$/s/^# \{0,1\}//p' "${BASH_SOURCE[0]}"; }
die() { echo "run.sh: $*" >&2; exit 1; }

while [ $# -gt 0 ]; do
	case $1 in
		--quick) quick=true ;;
		--reps) reps=${2:?}; repsGiven=true; shift ;;
		--no-cold) cold=false ;;
		--all-modes) allModes=true ;;
		--no-shapes) shapes=false ;;
		--big) ;;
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
[[ $reps =~ ^[1-9][0-9]*$ ]] || die "not a number of repetitions: $reps"
if [ ${#counts[@]} -eq 0 ]; then
	counts=("$TARGET_COUNT")
	$quick || counts+=("$BIG_COUNT")
fi
if $quick && ! $repsGiven; then reps=3; fi
mapfile -t counts < <(printf '%s\n' "${counts[@]}" | sort -n -u)

# The count the one-core and cold runs and most targets are about, and the
# one the growth and memory targets compare it with.
refCount=${counts[0]}
for n in "${counts[@]}"; do
	[ "$n" = "$TARGET_COUNT" ] && refCount=$n
done
bigCount=${counts[-1]}

# --- Building --------------------------------------------------------------

buildJobs() {
	local jobs
	jobs=$(nproc 2>/dev/null || echo 2)
	echo $((jobs < MAX_BUILD_JOBS ? jobs : MAX_BUILD_JOBS))
}

# foldtally-list, make-tree and measure, in Release mode. The helpers are
# compiled directly when the build has no targets for them, or when
# foldtally-list was given and there is no build to reuse.
build() {
	local cache="$buildDir/CMakeCache.txt" type="" jobs
	jobs=$(buildJobs)
	if [ -n "$tool" ] && [ ! -f "$cache" ]; then
		compileHelpers
		return
	fi
	[ -f "$cache" ] && type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$cache")
	if [ ! -f "$cache" ] || [ "$type" != Release ]; then
		# shellcheck source=../scripts/deps.sh
		source "$sourceDir/scripts/deps.sh"
		foldtally_require_packages "${FOLDTALLY_BUILD_PACKAGES[@]}"
		echo "Configuring a Release build in $buildDir"
		cmake -S "$sourceDir" -B "$buildDir" -DCMAKE_BUILD_TYPE=Release \
			-DFOLDTALLY_BUILD_TESTS=OFF >"$buildDir/bench-configure.log" 2>&1 ||
			die "cmake configure failed, see $buildDir/bench-configure.log"
	fi
	if [ -z "$tool" ]; then
		cmake --build "$buildDir" -j "$jobs" --target foldtally-list >"$buildDir/bench-build.log" 2>&1 ||
			die "building foldtally-list failed, see $buildDir/bench-build.log"
		tool="$buildDir/cli/foldtally-list"
	fi
	if cmake --build "$buildDir" -j "$jobs" --target make-tree measure plain-walk \
		>>"$buildDir/bench-build.log" 2>&1; then
		makeTree="$buildDir/bench/make-tree"
		measure="$buildDir/bench/measure"
		plainWalk="$buildDir/bench/plain-walk"
	else
		compileHelpers
	fi
}

compileHelpers() {
	mkdir -p "$buildDir/bench-tools"
	makeTree="$buildDir/bench-tools/make-tree"
	measure="$buildDir/bench-tools/measure"
	plainWalk="$buildDir/bench-tools/plain-walk"
	local program
	for program in make-tree measure plain-walk; do
		"${CXX:-c++}" -std=c++20 -O2 -Wall -Wextra -o "$buildDir/bench-tools/$program" \
			"$benchDir/$program.cpp" || die "cannot compile $program"
	done
}

# --- The other tools -------------------------------------------------------

# The programs compared, by the names used everywhere below, and the Debian
# package of each.
commandNames=(fold gdu ncdu find tree)
declare -A packageOf=([gdu]=gdu [ncdu]=ncdu [find]=findutils [tree]=tree)
declare -A labelOf=([fold]=foldtally-list [gdu]=gdu [ncdu]=ncdu [find]=find [tree]=tree
	[floor]="plain walk")
declare -A programOf=()

installPackages() {	# $@: Debian packages
	echo "Installing: apt-get install -y $*"
	export DEBIAN_FRONTEND=noninteractive
	apt-get install -y -q "$@" </dev/null >/dev/null 2>&1 ||
		{ apt-get update -q </dev/null >/dev/null 2>&1 &&
			apt-get install -y -q "$@" </dev/null >/dev/null 2>&1; } || true
}

# Sets programOf for each tool found, installing the missing ones as root,
# and leaves the others out of commandNames.
findTools() {
	local name missing=()
	for name in gdu ncdu find tree; do
		command -v "$name" >/dev/null || missing+=("${packageOf[$name]}")
	done
	if [ ${#missing[@]} -gt 0 ] && [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
		installPackages "${missing[@]}"
	fi
	local found=(fold)
	programOf[fold]=$tool
	for name in gdu ncdu find tree; do
		if command -v "$name" >/dev/null; then
			programOf[$name]=$(command -v "$name")
			found+=("$name")
		elif [ "$(id -u)" = 0 ]; then
			echo "$name is still missing after apt-get install ${packageOf[$name]}" \
				"(its column and its targets are left out)"
		else
			echo "$name is not installed; install it with: sudo apt-get install ${packageOf[$name]}" \
				"(its column and its targets are left out)"
		fi
	done
	commandNames=("${found[@]}")
}

has() { [ -n "${programOf[$1]:-}" ]; }

versionOf() {	# $1: command name
	local program=${programOf[$1]}
	# shellcheck disable=SC2185 # GNU find needs no path for --version
	case $1 in
		fold) "$program" --version | head -n 1 ;;
		gdu) "$program" --version | sed -n 's/^Version:[[:space:]]*/gdu /p' ;;
		ncdu) "$program" --version | head -n 1 ;;
		find) "$program" --version | head -n 1 ;;
		tree) "$program" --version | head -n 1 | cut -d' ' -f1-2 ;;
	esac
}

# --- The trees -------------------------------------------------------------

trees=()
declare -A treeLabel treeEntries

planTrees() {
	local n
	for n in "${counts[@]}"; do
		trees+=("mixed-$n")
		treeLabel[mixed-$n]="$n entries"
		treeEntries[mixed-$n]=$n
	done
	$shapes || return 0
	trees+=("chain-$CHAIN_DEPTH" "folders-$FOLDER_COUNT")
	treeLabel[chain-$CHAIN_DEPTH]="chain of $CHAIN_DEPTH"
	treeEntries[chain-$CHAIN_DEPTH]=$CHAIN_DEPTH
	treeLabel[folders-$FOLDER_COUNT]="$FOLDER_COUNT folders"
	treeEntries[folders-$FOLDER_COUNT]=$FOLDER_COUNT
}

makeTreeFor() {	# $1: tree name, $2: directory
	case $1 in
		mixed-*) "$makeTree" --seed "$seed" "${treeEntries[$1]}" "$2" ;;
		chain-*) "$makeTree" --shape chain "${treeEntries[$1]}" "$2" ;;
		folders-*) "$makeTree" --shape folders --fan-out "$FOLDER_FAN_OUT" "${treeEntries[$1]}" "$2" ;;
	esac
}

# The modes each tree is timed in: warm first, cold last, so that the cold
# runs' drops do not touch the warm ones.
modesFor() {	# $1: tree name
	local modes=(warm)
	if $allModes || [ "$1" = "mixed-$refCount" ]; then
		modes+=(onecore cold)
	fi
	echo "${modes[@]}"
}

declare -A modeLabel=([warm]="warm" [onecore]="warm, 1 core" [cold]="cold")
declare -A modeLongLabel=([warm]="warm cache, all cores" [onecore]="warm cache, one core (taskset -c 0)"
	[cold]="cold cache, all cores")

# --- Measuring -------------------------------------------------------------

toolFailed=false

# Sets the globals commandArgs and commandOut to the command line of $1 on the
# directory $2, its output written to outputFile; $3 is the tree's name.
commandLine() {
	local program=${programOf[$1]:-} out
	out=$(outputFile "$1" "$3")
	commandOut=/dev/null
	case $1 in
		fold) commandArgs=("$program" --symlinks --size --createtime --modifiedtime -o "$out" "$2") ;;
		gdu) commandArgs=("$program" -n -p -o "$out" "$2") ;;
		ncdu) commandArgs=("$program" -0 -x -e -o "$out" "$2") ;;
		find) commandArgs=("$program" "$2" -printf '%d %f %s %Bt %t\n'); commandOut=$out ;;
		tree) commandArgs=("$program" -a -U -s -D --noreport --charset=ascii "$2"); commandOut=$out ;;
		floor) commandArgs=("$plainWalk" --bytes-per-entry "$(floorBytesPerEntry "$3")" -o "$out" "$2") ;;
	esac
}

outputFile() {	# $1: command name, $2: tree name
	case $1 in
		gdu|ncdu) echo "$work/out-$2.$1.json" ;;
		*) echo "$work/out-$2.$1.txt" ;;
	esac
}

# The floor of the one-core run: plain-walk makes the system calls that a
# listing with sizes and times cannot do without (each folder opened and read
# once, one statx per entry) and writes as many bytes as foldtally-list's
# listing, on one thread, making no text. It is timed with the others in the
# one-core mode, and shown apart from them.
floorBytesPerEntry() {	# $1: tree name
	echo $(( ${listingBytes[$1]:-0} / ${treeEntries[$1]} ))
}

# The names timed in mode $1: the tools, and the floor on one core.
namesTimedIn() {
	local names=("${commandNames[@]}")
	[ "$1" = onecore ] && [ -n "${plainWalk:-}" ] && [ -x "$plainWalk" ] && names+=(floor)
	echo "${names[@]}"
}

# Runs one command under measure: sets lastNs, lastKib, lastStatus. Standard
# error goes to a log, so that no tool draws progress on a terminal and a
# failure can be shown. $1: command name, $2: tree name, $3: mode.
runOnce() {
	local prefix=()
	[ "$3" = onecore ] && prefix=(taskset -c 0)
	commandLine "$1" "$work/tree-$2" "$2"
	local result
	result=$("$measure" --timeout "$timeout" --stdout "$commandOut" -- "${prefix[@]}" "${commandArgs[@]}" \
		2>>"$work/log-$2.$1") || die "measure failed on: ${commandArgs[*]}"
	read -r lastNs lastKib lastStatus <<<"$result"
}

describeStatus() {
	case $1 in
		0) echo "ok" ;;
		124) echo "timed out after ${timeout}s" ;;
		127) echo "could not start" ;;
		*) if [ "$1" -gt 128 ]; then echo "killed by signal $(($1 - 128))"; else echo "exit status $1"; fi ;;
	esac
}

# The records in a command's output: lines for the listings, objects with a
# name for the JSON exports. Each tool but foldtally-list also lists the root.
countRecords() {	# $1: command name, $2: output file
	case $1 in
		gdu|ncdu) LC_ALL=C grep -o '"name":' "$2" | wc -l ;;
		*) wc -l <"$2" ;;
	esac
}

expectedRecords() {	# $1: command name, $2: tree name
	if [ "$1" = fold ]; then echo "${treeEntries[$2]}"; else echo $((${treeEntries[$2]} + 1)); fi
}

declare -A failure samples peaks listingBytes

# Why $1 is not timed on tree $2 in mode $3, or nothing.
failureOf() { echo "${failure[$2,$1]:-${failure[$3,$2,$1]:-}}"; }

noteFoldFailure() {	# $1: command name, $2: the status
	if [ "$1" = fold ] && [ "$2" != 124 ]; then toolFailed=true; fi
}

# The untimed first run of every command on tree $1: warms the cache and
# checks that each output holds a record for every entry.
checkOutputs() {
	local name status file found expected
	for name in "${commandNames[@]}"; do
		runOnce "$name" "$1" warm
		status=$lastStatus
		file=$(outputFile "$name" "$1")
		if [ "$status" != 0 ]; then
			failure[$1,$name]="failed: $(describeStatus "$status")$(lastError "$name" "$1")"
			noteFoldFailure "$name" "$status"
			continue
		fi
		found=$(countRecords "$name" "$file")
		expected=$(expectedRecords "$name" "$1")
		if [ "$found" -ne "$expected" ]; then
			failure[$1,$name]="failed: listed $found of $expected entries$(lastError "$name" "$1")"
			noteFoldFailure "$name" 1
		fi
		[ "$name" = fold ] && listingBytes[$1]=$(stat -c %s "$file")
	done
	return 0
}

lastError() {	# $1: command name, $2: tree name
	local log="$work/log-$2.$1" line
	[ -s "$log" ] || return 0
	line=$(grep -v '^[[:space:]]*$' "$log" | tail -n 1 | cut -c1-100)
	[ -n "$line" ] && echo " ($line)"
	return 0
}

# --- The cold cache --------------------------------------------------------

dentriesNow() { awk '$1 == "dentry" { print $2 }' /proc/slabinfo 2>/dev/null || true; }

coldSkipReason() {
	if ! $cold; then
		echo "--no-cold"
	elif [ "$(id -u)" != 0 ]; then
		echo "not run as root: the cache cannot be dropped"
	elif [[ $fsType == tmpfs || $fsType == ramfs ]]; then
		echo "the trees are on $fsType, which has no cache to drop"
	elif ! (sync && echo 3 >/proc/sys/vm/drop_caches) 2>/dev/null; then
		echo "/proc/sys/vm/drop_caches cannot be written"
	fi
}

# Writes back what is dirty (the last run's output), so that the drop that
# follows leaves nothing of the tree in memory: pages, inodes, dentries.
# Records how many dentries survive it, as a check that it did drop.
dropCache() {
	sync
	echo 3 >/proc/sys/vm/drop_caches || die "cannot write /proc/sys/vm/drop_caches"
	local left
	left=$(dentriesNow)
	if [ -n "$left" ] && [ "$left" -gt "$dentriesAfterDrop" ]; then dentriesAfterDrop=$left; fi
	drops=$((drops + 1))
}

# --- Statistics ------------------------------------------------------------

# awk's default format would print a median of nanoseconds as 1.23457e+09.
median() {
	printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 }
		END { if (NR > 0) printf "%.10g\n", (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
maximum() { printf '%s\n' "$@" | sort -g | tail -n 1; }
minimum() { printf '%s\n' "$@" | sort -g | head -n 1; }
seconds() { awk -v ns="$1" 'BEGIN { printf "%.3f", ns / 1e9 }'; }
mib() { awk -v b="$1" 'BEGIN { printf "%.1f", b / 1048576 }'; }

# The median of the ratios of two runs made in the same repetition.
pairedRatio() {	# $1, $2: lists of times, one per repetition, in order
	local ratios
	ratios=$(awk -v a="$1" -v b="$2" 'BEGIN { n = split(a, x, " "); split(b, y, " ")
		for (i = 1; i <= n; i++) if (y[i] > 0) print x[i] / y[i] }')
	# shellcheck disable=SC2086
	[ -n "$ratios" ] && awk -v r="$(median $ratios)" 'BEGIN { printf "%.2f", r }'
	return 0
}

# The median time of $1 on tree $2 in mode $3, in nanoseconds, or nothing.
medianTime() {
	[ -z "$(failureOf "$1" "$2" "$3")" ] || return 0
	local list=${samples[$3,$2,$1]:-}
	# shellcheck disable=SC2086
	[ -n "$list" ] && median $list
	return 0
}

# foldtally-list's time over $1's on tree $2 in mode $3, or nothing.
ratioTo() {
	[ -z "$(failureOf fold "$2" "$3")" ] && [ -z "$(failureOf "$1" "$2" "$3")" ] || return 0
	[ -n "${samples[$3,$2,fold]:-}" ] && [ -n "${samples[$3,$2,$1]:-}" ] || return 0
	pairedRatio "${samples[$3,$2,fold]}" "${samples[$3,$2,$1]}"
}

peakOf() {	# $1: command, $2: tree, $3: mode; in KiB
	local list=${peaks[$3,$2,$1]:-}
	# shellcheck disable=SC2086
	[ -n "$list" ] && maximum $list
	return 0
}

# --- Timing ----------------------------------------------------------------

repsFor() {	# $1: tree name
	if [ "${treeEntries[$1]}" -ge "$BIG_COUNT" ] && [ "$reps" -gt 3 ]; then echo 3; else echo "$reps"; fi
}

# Runs the repetitions of tree $1 in mode $2. The order of the commands turns
# by one at each repetition.
timeMode() {
	local tree=$1 mode=$2 runs r i k name
	runs=$(repsFor "$tree")
	local names=()
	for name in $(namesTimedIn "$mode"); do
		[ -z "$(failureOf "$name" "$tree" "$mode")" ] && names+=("$name")
	done
	k=${#names[@]}
	[ "$k" -gt 0 ] || return 0
	for ((r = 0; r < runs; r++)); do
		for ((i = 0; i < k; i++)); do
			name=${names[$(((r + i) % k))]}
			[ -z "$(failureOf "$name" "$tree" "$mode")" ] || continue
			[ "$mode" = cold ] && dropCache
			runOnce "$name" "$tree" "$mode"
			if [ "$lastStatus" != 0 ]; then
				failure[$mode,$tree,$name]="failed: $(describeStatus "$lastStatus")$(lastError "$name" "$tree")"
				noteFoldFailure "$name" "$lastStatus"
				continue
			fi
			samples[$mode,$tree,$name]="${samples[$mode,$tree,$name]:-} $lastNs"
			peaks[$mode,$tree,$name]="${peaks[$mode,$tree,$name]:-} $lastKib"
		done
		if [ -t 1 ]; then printf '   run %d/%d done\r' $((r + 1)) "$runs"; fi
	done
	if [ -t 1 ]; then printf '%20s\r' ''; fi
}

# The table of one tree in one mode.
reportMode() {	# $1: tree, $2: mode
	local tree=$1 mode=$2 name why t peak file list
	echo "-- ${treeLabel[$tree]}, ${modeLongLabel[$mode]}: median of $(repsFor "$tree") runs"
	for name in $(namesTimedIn "$mode"); do
		why=$(failureOf "$name" "$tree" "$mode")
		if [ -n "$why" ]; then
			printf '   %-15s %s\n' "${labelOf[$name]}" "$why"
			continue
		fi
		t=$(medianTime "$name" "$tree" "$mode")
		peak=$(peakOf "$name" "$tree" "$mode")
		file=$(outputFile "$name" "$tree")
		read -r -a list <<<"${samples[$mode,$tree,$name]}"
		printf '   %-15s %8s s  (%s to %s)  peak %7s MiB  output %7s MiB\n' "${labelOf[$name]}" \
			"$(seconds "$t")" "$(seconds "$(minimum "${list[@]}")")" \
			"$(seconds "$(maximum "${list[@]}")")" \
			"$(mib $((peak * 1024)))" "$(mib "$(stat -c %s "$file" 2>/dev/null || echo 0)")"
	done
	local line="   foldtally-list /"
	for name in "${commandNames[@]}"; do
		[ "$name" = fold ] && continue
		line+=" $name $(ratioTo "$name" "$tree" "$mode" | grep . || echo -),"
	done
	echo "${line%,}"
	if [ "$mode" = onecore ]; then reportFloor "$tree"; fi
	if [ "$mode" = cold ]; then reportDrops "$tree"; fi
	echo
}

# What the floor says of the one-core run on tree $1: its time as a share of
# ncdu's and of foldtally-list's. Prints nothing when it was not timed.
floorLine() {	# $1: tree
	local t
	t=$(medianTime floor "$1" onecore)
	[ -n "$t" ] && [ -n "${samples[onecore,$1,floor]:-}" ] || return 0
	local line="plain walk on one thread (the same system calls, the listing's bytes written, no text made): $(seconds "$t") s"
	if has ncdu && [ -n "$(medianTime ncdu "$1" onecore)" ]; then
		line+=", $(pairedRatio "${samples[onecore,$1,floor]}" "${samples[onecore,$1,ncdu]}")x ncdu's time"
	fi
	if [ -n "$(medianTime fold "$1" onecore)" ]; then
		line+="; foldtally-list takes $(pairedRatio "${samples[onecore,$1,fold]}" "${samples[onecore,$1,floor]}")x the floor's"
	fi
	echo "$line"
}

reportFloor() {	# $1: tree
	local line
	line=$(floorLine "$1")
	[ -n "$line" ] && echo "   floor: $line"
	return 0
}

reportDrops() {	# $1: tree
	if [ "$dentriesAfterDrop" -lt 0 ]; then
		echo "   cache dropped before each of the $drops runs (/proc/slabinfo unreadable: not checked)"
		return
	fi
	echo "   cache dropped before each of the $drops runs: $dentriesBeforeDrop dentries cached before" \
		"the first, at most $dentriesAfterDrop right after any (the tree has ${treeEntries[$1]} entries)"
	if [ "$dentriesAfterDrop" -ge "${treeEntries[$1]}" ]; then
		echo "   WARNING: the dentries outnumber the entries after a drop: the cache may not be cold"
	fi
	local name coldNs warmNs line="   cold over warm time:"
	for name in "${commandNames[@]}"; do
		coldNs=$(medianTime "$name" "$1" cold)
		warmNs=$(medianTime "$name" "$1" warm)
		if [ -z "$coldNs" ] || [ -z "$warmNs" ]; then continue; fi
		line+=" ${labelOf[$name]} $(awk -v c="$coldNs" -v w="$warmNs" 'BEGIN { printf "%.1f", c / w }')x,"
	done
	echo "${line%,}"
}

benchmarkTree() {	# $1: tree name
	local tree=$1 dir="$work/tree-$1" start mode
	echo "== ${treeLabel[$tree]}"
	start=$(date +%s%N)
	makeTreeFor "$tree" "$dir" | sed 's/^/   /' || die "make-tree failed"
	echo "   built in $(seconds $(($(date +%s%N) - start))) s"
	checkOutputs "$tree"
	echo
	for mode in $(modesFor "$tree"); do
		if [ "$mode" = onecore ] && ! command -v taskset >/dev/null; then
			echo "-- ${treeLabel[$tree]}, ${modeLongLabel[$mode]}: skipped, taskset (util-linux) is missing"
			echo
			continue
		fi
		if [ "$mode" = cold ] && [ -n "$coldSkip" ]; then
			echo "-- ${treeLabel[$tree]}, ${modeLongLabel[$mode]}: skipped, $coldSkip"
			echo
			continue
		fi
		if [ "$mode" = cold ]; then
			drops=0
			dentriesAfterDrop=-1
			dentriesBeforeDrop=$(dentriesNow)
			[ -n "$dentriesBeforeDrop" ] && dentriesAfterDrop=0
		fi
		timeMode "$tree" "$mode"
		timed+=("$tree/$mode")
		reportMode "$tree" "$mode"
	done
	if ! $keep; then rm -rf "$dir" "$work"/out-"$tree".*; fi
}

# --- Report ----------------------------------------------------------------

# One row of the summary for tree $1 in mode $2, its fields separated by tabs.
summaryRow() {
	local tree=$1 mode=$2 name t fields=("${treeLabel[$1]}" "${modeLabel[$2]}")
	for name in "${commandNames[@]}"; do
		t=$(medianTime "$name" "$tree" "$mode")
		if [ -n "$(failureOf "$name" "$tree" "$mode")" ]; then fields+=(failed)
		elif [ -n "$t" ]; then fields+=("$(seconds "$t")")
		else fields+=(-); fi
	done
	for name in "${commandNames[@]}"; do
		[ "$name" = fold ] && continue
		fields+=("$(ratioTo "$name" "$tree" "$mode" | grep . || echo -)")
	done
	local peak
	peak=$(peakOf fold "$tree" "$mode")
	fields+=("$([ -n "${listingBytes[$tree]:-}" ] && mib "${listingBytes[$tree]}" || echo -)")
	fields+=("$([ -n "$peak" ] && mib $((peak * 1024)) || echo -)")
	local IFS=$'\t'
	echo "${fields[*]}"
}

summaryHeader() {
	local name fields=(tree mode)
	for name in "${commandNames[@]}"; do fields+=("${labelOf[$name]}"); done
	for name in "${commandNames[@]}"; do [ "$name" = fold ] || fields+=("/$name"); done
	fields+=("listing MiB" "peak MiB")
	local IFS=$'\t'
	echo "${fields[*]}"
}

printSummary() {
	local rows=() entry
	rows+=("$(summaryHeader)")
	for entry in "${timed[@]}"; do rows+=("$(summaryRow "${entry%/*}" "${entry#*/}")"); done
	echo "Summary: median seconds; foldtally-list's time over each tool's (median of the"
	echo "ratios within a repetition); foldtally-list's listing and peak memory"
	echo
	# Two passes: the widths of the columns first, then the rows; the first
	# two columns flush left, the numbers right.
	printf '%s\n' "${rows[@]}" | awk -F'\t' '
		{ row[NR] = $0; for (i = 1; i <= NF; i++) if (length($i) > w[i]) w[i] = length($i) }
		END { for (r = 1; r <= NR; r++) { n = split(row[r], f, "\t")
			for (i = 1; i <= n; i++) printf (i <= 2 ? "%-*s " : " %*s"), w[i], f[i]
			printf "\n" } }'
	echo
	echo "The same in Markdown:"
	echo
	printf '%s\n' "${rows[@]}" | awk -F'\t' -v tools="${#commandNames[@]}" '
		NR == 1 { for (i = 1; i <= NF; i++) { h = $i; sub(/^\//, "vs ", h); printf "| %s ", h }
			printf "|\n"; for (i = 1; i <= NF; i++) printf "|---"; printf "|\n"; next }
		{ for (i = 1; i <= NF; i++) {
			v = $i
			if (i >= 3 && i < 3 + tools && v ~ /^[0-9.]+$/) v = v " s"
			if (i >= NF - 1 && v ~ /^[0-9.]+$/) v = v " MiB"
			printf "| %s ", v }
		printf "|\n" }'
}

verdict() {	# $1: condition (awk), $2: text
	if awk "BEGIN { exit !($1) }"; then echo "PASS  $2"; else echo "FAIL  $2"; fi
}

# A ratio target: foldtally-list over tool $3 on tree $1 in mode $2, at most
# $4. $5: what the line says.
ratioTarget() {
	local tree=$1 mode=$2 other=$3 limit=$4 text=$5 r why
	if ! has "$other"; then echo "SKIP  $text: $other is not installed"; return; fi
	if [[ " ${timed[*]} " != *" $tree/$mode "* ]]; then
		if [ "$mode" = cold ] && [ -n "$coldSkip" ]; then
			echo "SKIP  $text: not run ($coldSkip)"
		else
			echo "SKIP  $text: not run"
		fi
		return
	fi
	why=$(failureOf fold "$tree" "$mode")
	if [ -n "$why" ]; then echo "FAIL  $text: foldtally-list $why"; return; fi
	why=$(failureOf "$other" "$tree" "$mode")
	if [ -n "$why" ]; then echo "SKIP  $text: $other $why"; return; fi
	r=$(ratioTo "$other" "$tree" "$mode")
	verdict "$r <= $limit" "$text: ${r}x $other's time (at most ${limit}x)"
}

growthTarget() {
	local small="mixed-$refCount" big="mixed-$bigCount" a b allowed
	if [ "$bigCount" = "$refCount" ]; then
		echo "SKIP  growth: only one mixed tree was made"
		return
	fi
	a=$(medianTime fold "$small" warm)
	b=$(medianTime fold "$big" warm)
	if [ -z "$a" ] || [ -z "$b" ]; then echo "FAIL  growth: foldtally-list failed"; return; fi
	# The target is for five times the entries; other counts scale it.
	allowed=$(awk -v t="$TARGET_GROWTH" -v s="$refCount" -v l="$bigCount" -v ts="$TARGET_COUNT" \
		-v tl="$BIG_COUNT" 'BEGIN { printf "%.2f", t * (l / s) / (tl / ts) }')
	verdict "$b <= $allowed * $a" \
		"growth $refCount -> $bigCount entries: $(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.2f", b / a }')x the time (at most ${allowed}x)"
}

memoryTarget() {
	local tree="mixed-$bigCount" peak limit
	peak=$(peakOf fold "$tree" warm)
	if [ -z "$peak" ] || [ -n "$(failureOf fold "$tree" warm)" ]; then
		echo "FAIL  $bigCount entries, peak memory: foldtally-list failed"
		return
	fi
	limit=$(awk -v f="$TARGET_RSS_PER_BYTE" -v l="${listingBytes[$tree]}" -v e="$TARGET_RSS_EXTRA_MIB" \
		'BEGIN { printf "%.0f", f * l + e * 1048576 }')
	verdict "$peak * 1024 <= $limit" \
		"$bigCount entries, peak memory: $(mib $((peak * 1024))) MiB for a listing of $(mib "${listingBytes[$tree]}") MiB (at most ${TARGET_RSS_PER_BYTE}x + $TARGET_RSS_EXTRA_MIB = $(mib "$limit") MiB)"
}

printTargets() {
	local ref="mixed-$refCount"
	echo "Targets:"
	ratioTarget "$ref" warm gdu "$TARGET_WARM_VS_GDU" "$refCount entries, warm cache, all cores"
	ratioTarget "$ref" cold gdu "$TARGET_COLD_VS_GDU" "$refCount entries, cold cache, all cores"
	ratioTarget "$ref" onecore ncdu "$TARGET_ONE_CORE_VS_NCDU" "$refCount entries, warm cache, one core"
	local floor
	floor=$(floorLine "$ref")
	[ -n "$floor" ] && echo "      floor: $floor"
	growthTarget
	ratioTarget "chain-$CHAIN_DEPTH" warm find "$TARGET_SHAPE_VS_FIND" "chain of $CHAIN_DEPTH folders, warm cache"
	ratioTarget "folders-$FOLDER_COUNT" warm find "$TARGET_SHAPE_VS_FIND" "$FOLDER_COUNT folders, warm cache"
	memoryTarget
}

# --- Main ------------------------------------------------------------------

printHeader() {
	local name
	headerLine date "$(date -u '+%Y-%m-%d %H:%M UTC')"
	headerLine machine "$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)," \
		"$(nproc) CPUs of $(nproc --all), $(awk '/^MemTotal/ { printf "%.1f GiB", $2 / 1048576 }' /proc/meminfo) of memory"
	headerLine system "$(uname -srm)${debianVersion:+, Debian $debianVersion}"
	headerLine "trees under" "$work ($fsType on $(findmnt -n -o SOURCE -T "$work" 2>/dev/null || echo '?'))"
	headerLine load "$(cut -d' ' -f1-3 /proc/loadavg) (1, 5, 15 min) at the start"
	for name in "${commandNames[@]}"; do
		headerLine "${labelOf[$name]}" "$(versionOf "$name") (${programOf[$name]})"
	done
	headerLine runs "median of $reps (at most 3 from $BIG_COUNT entries), seed $seed," \
		"timeout ${timeout}s a run"
	echo
}

headerLine() { printf '%-16s %s\n' "$1:" "${*:2}"; }

mkdir -p "$buildDir"
if [ -n "$tool" ]; then
	tool=$(readlink -f "$tool")
	[ -x "$tool" ] || die "not a program: $tool"
fi
build
findTools

mkdir -p "$tmpBase"
work=$(mktemp -d "$tmpBase/foldtally-bench.XXXXXX")
if $keep; then
	echo "Keeping the trees in $work"
else
	trap 'rm -rf "$work"' EXIT
fi
trap 'exit 130' INT TERM
fsType=$(findmnt -n -o FSTYPE -T "$work" 2>/dev/null || stat -f -c %T "$work")
debianVersion=$(cat /etc/debian_version 2>/dev/null || true)
coldSkip=$(coldSkipReason)

planTrees
timed=()
printHeader
for tree in "${trees[@]}"; do
	benchmarkTree "$tree"
done
printSummary
echo
printTargets
echo "load at the end: $(cut -d' ' -f1-3 /proc/loadavg)"

$toolFailed && exit 1
exit 0
