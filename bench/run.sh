#!/usr/bin/env bash
# The speed and memory benchmark of foldtally-list, against gdu, ncdu, find
# and tree, and against the floor: the same system calls with no text.
#
# Usage: bench/run.sh [OPTION]... [N]...
#
# It builds, in a temporary folder, mixed trees of N entries (default:
# 200000 and 1000000), a chain of 10000 nested folders and 200000 mostly
# empty folders (bench/trees.sh), and times on each, with bench/measure,
# every output going to a new file (the last run's is removed first, untimed):
#
#   foldtally-list --symlinks --size --createtime --modifiedtime -o FILE DIR
#   gdu -n -p -o FILE.json DIR                 (non-interactive JSON export)
#   ncdu -0 -x -e -o FILE.json DIR             (no UI, extended information)
#   find DIR -printf '%d %f %s %Bt %t\n' > FILE
#   tree -a -U -s -D --noreport --charset=ascii DIR > FILE
#   the floor, on the mixed trees: bench/parallel-walk (bench/plain-walk on
#   one core), the walk's system calls and as many bytes written as the
#   listing, no text made
#
# A first, untimed run of each command warms the cache and checks that its
# output has one record per entry; a command that fails there, or lists fewer
# entries (as tools that build full paths do on the chain), is "failed" for
# that tree. Then each repetition runs every command once, in an order that
# turns from one repetition to the next. The modes:
#
#   warm      cache warm, all CPUs: every tree
#   onecore   cache warm, `taskset -c 0` before every command: the 200000
#   twocores  cache warm, `taskset -c 0,1`: the 200000
#   cold      as root only, the page cache dropped before each run, and the
#             queue depth of the trees' disk read around it: the 200000
#   forms     the other output forms and options, cache warm, on the 200000
#             with twice the repetitions (the options' targets are ratios
#             close to 1), all CPUs:
#               foldtally-list -o FILE DIR                 (names only)
#               foldtally-list --symlinks --size --createtime --modifiedtime
#                 -o FILE DIR, and the same with --sort=name, --sort=mtime
#                 and --du
#               foldtally-list --format=jsonl -o FILE DIR, and the same with
#                 --sort=name and --du
#               foldtally-list --format=ncdu -o FILE DIR
#               foldtally-list --format=csv --symlinks -o FILE DIR
#               foldtally-list --format=html --symlinks --size --createtime
#                 --modifiedtime -o FILE DIR
#               gdu -n -p -o FILE.json DIR
#             and on one core (`taskset -c 0`) the jsonl and ncdu forms and
#             ncdu -0 -x -e -o FILE.json DIR; on the other mixed trees each
#             form and option once, for its peak memory (each form's peak is
#             held against the size of its own output)
#
# bench/peers.sh finds (as root, installs) the peers; measure's report gives
# the tables, the medians with the spread of the runs and of the ratios, a
# Markdown summary for the README and a PASS, FAIL or SKIP line per target.
#
# Options:
#   --quick           no tree of a million entries, 3 repetitions
#   --reps R          timed repetitions (default 5; at most 3 from a million
#                     entries)
#   --no-cold         no cold-cache runs, even as root
#   --modes M,...     only these modes (default: warm,onecore,twocores,cold,
#                     forms); a tree no chosen mode needs is not made, a
#                     peer none needs is not run
#   --all-modes       every mode on every tree (slow; forms: on every mixed
#                     tree)
#   --no-shapes       only the mixed trees
#   --seed S          make-tree's seed (default 20030115)
#   --timeout SEC     give up on one run after SEC seconds (default 900)
#   --build-dir DIR   the Release build (default: build-bench in the source)
#   --tool PATH       time this foldtally-list instead of building one
#   --tmp DIR         make the trees under DIR (default: $TMPDIR or /tmp)
#   --samples FILE    keep the recorded runs in FILE (`measure report FILE`
#                     makes the report again)
#   --keep            keep the trees and the outputs
#
# The exit status is 1 when foldtally-list or a helper fails to run, else 0,
# whatever the targets say.
set -euo pipefail

sourceDir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
benchDir="$sourceDir/bench"
buildDir="$sourceDir/build-bench"
tool="" reps=5 repsGiven=false seed=20030115 timeout=900 tmpBase=${TMPDIR:-/tmp}
keep=false quick=false cold=true allModes=false shapes=true samplesKept="" counts=()
allModeNames=(warm onecore twocores cold forms)
declare -A chosen
for mode in "${allModeNames[@]}"; do chosen[$mode]=1; done

usage() { sed -n '2,/^$/s/^# \{0,1\}//p' "${BASH_SOURCE[0]}"; }
die() { echo "run.sh: $*" >&2; exit 1; }

while [ $# -gt 0 ]; do
	case $1 in
		--quick) quick=true ;;
		--reps) reps=${2:?}; repsGiven=true; shift ;;
		--no-cold) cold=false ;;
		--modes)
			chosen=()
			IFS=, read -r -a given <<<"${2:?}"
			for mode in "${given[@]}"; do
				[[ " ${allModeNames[*]} " == *" $mode "* ]] || die "not a mode: $mode"
				chosen[$mode]=1
			done
			shift ;;
		--all-modes) allModes=true ;;
		--no-shapes) shapes=false ;;
		--seed) seed=${2:?}; shift ;;
		--timeout) timeout=${2:?}; shift ;;
		--build-dir) buildDir=${2:?}; shift ;;
		--tool) tool=$(readlink -f "${2:?}"); shift ;;
		--tmp) tmpBase=${2:?}; shift ;;
		--samples) samplesKept=${2:?}; shift ;;
		--keep) keep=true ;;
		-h|--help) usage; exit 0 ;;
		-*) usage >&2; exit 2 ;;
		*) [[ $1 =~ ^[0-9]+$ ]] || die "not a count of entries: $1"; counts+=("$1") ;;
	esac
	shift
done
[[ $reps =~ ^[1-9][0-9]*$ ]] || die "not a number of repetitions: $reps"
[ ${#counts[@]} -gt 0 ] || { counts=(200000); $quick || counts+=(1000000); }
if $quick && ! $repsGiven; then reps=3; fi
mapfile -t counts < <(printf '%s\n' "${counts[@]}" | sort -n -u)
refTree="mixed-${counts[0]}"
for n in "${counts[@]}"; do [ "$n" = 200000 ] && refTree=mixed-$n; done

# --- Building: foldtally-list and the helpers, Release ----------------------

mkdir -p "$buildDir"
helpers=(make-tree measure plain-walk parallel-walk)
if [ -z "$tool" ] || [ -f "$buildDir/CMakeCache.txt" ]; then
	if [ "$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$buildDir/CMakeCache.txt" 2>/dev/null)" != Release ]; then
		# shellcheck source=scripts/deps.sh
		source "$sourceDir/scripts/deps.sh"
		foldtally_require_packages "${FOLDTALLY_BUILD_PACKAGES[@]}"
		cmake -S "$sourceDir" -B "$buildDir" -DCMAKE_BUILD_TYPE=Release -DFOLDTALLY_BUILD_TESTS=OFF \
			>"$buildDir/bench-configure.log" 2>&1 || die "cmake failed, see $buildDir/bench-configure.log"
	fi
	targets=("${helpers[@]}")
	[ -n "$tool" ] || targets+=(foldtally-list)
	jobs=$(nproc); [ "$jobs" -le 8 ] || jobs=8 # the machine may be shared
	cmake --build "$buildDir" -j "$jobs" --target "${targets[@]}" >"$buildDir/bench-build.log" 2>&1 ||
		die "the build failed, see $buildDir/bench-build.log"
	[ -n "$tool" ] || tool="$buildDir/cli/foldtally-list"
	bin="$buildDir/bench"
else
	# A foldtally-list given and no build: the helpers alone, by hand.
	bin="$buildDir/bench-tools"
	mkdir -p "$bin"
	for program in make-tree plain-walk parallel-walk; do
		"${CXX:-c++}" -std=c++20 -O2 -pthread -o "$bin/$program" "$benchDir/$program.cpp" ||
			die "cannot compile $program"
	done
	"${CXX:-c++}" -std=c++20 -O2 -o "$bin/measure" "$benchDir/measure.cpp" "$benchDir/BenchReport.cpp" ||
		die "cannot compile measure"
fi
[ -x "$tool" ] || die "not a program: $tool"

# --- The commands -----------------------------------------------------------

declare -A programOf=([fold]=$tool) versionOf=([fold]="$("$tool" --version | head -n 1)")
names=(fold)
while IFS=$'\t' read -r name program version; do
	names+=("$name"); programOf[$name]=$program; versionOf[$name]=$version
done < <("$benchDir/peers.sh")

mkdir -p "$tmpBase"
work=$(mktemp -d "$tmpBase/foldtally-bench.XXXXXX")
if $keep; then echo "Keeping the trees in $work"; else trap 'rm -rf "$work"' EXIT; fi
trap 'exit 130' INT TERM
samples="$work/samples"
: >"$samples"
record() { local IFS=$'\t'; echo "$*" >>"$samples"; }

declare -A listingBytes entriesOf linksOf failed
outputOf() { case $1 in gdu|ncdu) echo "$work/out-$2.$1.json" ;; *) echo "$work/out-$2.$1.txt" ;; esac; }

# The forms mode's commands: foldtally-list's options before -o, by name
# ("fold" is the listing the other modes time, the one the options are
# compared with).
allColumns="--symlinks --size --createtime --modifiedtime"
formNames=(fold fold-names fold-sort-name fold-sort-mtime fold-du fold-jsonl fold-jsonl-sort-name
	fold-jsonl-du fold-ncdu fold-csv fold-html)
oneCoreFormNames=(fold-jsonl fold-ncdu)
declare -A formOptions=([fold]="$allColumns" [fold-names]="" [fold-sort-name]="$allColumns --sort=name"
	[fold-sort-mtime]="$allColumns --sort=mtime" [fold-du]="$allColumns --du"
	[fold-jsonl]="--format=jsonl" [fold-jsonl-sort-name]="--format=jsonl --sort=name"
	[fold-jsonl-du]="--format=jsonl --du" [fold-ncdu]="--format=ncdu"
	[fold-csv]="--format=csv --symlinks" [fold-html]="--format=html $allColumns")

# Sets args (the command line of $1 on tree $2 in mode $3) and stdoutFile.
commandFor() {
	local dir="$work/tree-$2" out
	out=$(outputOf "$1" "$2")
	stdoutFile=/dev/null
	args=()
	case $3 in onecore|forms-onecore) args=(taskset -c 0) ;; twocores) args=(taskset -c "0,1") ;; esac
	case $1 in
		fold*)
			local options
			read -r -a options <<<"${formOptions[$1]}"
			args+=("$tool" "${options[@]}" -o "$out" "$dir") ;;
		gdu) args+=("${programOf[gdu]}" -n -p -o "$out" "$dir") ;;
		ncdu) args+=("${programOf[ncdu]}" -0 -x -e -o "$out" "$dir") ;;
		find) args+=("${programOf[find]}" "$dir" -printf '%d %f %s %Bt %t\n'); stdoutFile=$out ;;
		tree) args+=("${programOf[tree]}" -a -U -s -D --noreport --charset=ascii "$dir"); stdoutFile=$out ;;
		floor)
			local walker=parallel-walk bytes=$((${listingBytes[$2]:-0} / ${entriesOf[$2]:-1}))
			[ "$3" = onecore ] && walker=plain-walk
			args+=("$bin/$walker" --bytes-per-entry "$bytes" -o "$out" "$dir") ;;
	esac
}

# The block device the trees lie on, as /proc/diskstats names it, if known.
diskOf() {
	local source
	source=$(findmnt -n -o SOURCE -T "$1" 2>/dev/null) || return 0
	source=$(basename "$source")
	awk -v d="$source" '$3 == d { found = 1 } END { exit !found }' /proc/diskstats && echo "$source"
	return 0
}

describeStatus() {
	case $1 in
		124) echo "timed out after ${timeout}s" ;;
		127) echo "could not start" ;;
		*) if [ "$1" -gt 128 ]; then echo "killed by signal $(($1 - 128))"; else echo "exit status $1"; fi ;;
	esac
}

# Runs $1 on tree $2 in mode $3 under measure: sets result (its fields).
# Each run writes a new file, as the window does (its listings' names carry
# the date): the last run's output is removed first, untimed, since freeing
# a file that is overwritten costs time in proportion to its size.
runOnce() {
	commandFor "$1" "$2" "$3"
	rm -f "$(outputOf "$1" "$2")"
	local disk=()
	[ "$3" = cold ] && [ -n "$device" ] && disk=(--disk "$device")
	result=$("$bin/measure" --timeout "$timeout" --stdout "$stdoutFile" "${disk[@]}" -- "${args[@]}" \
		2>>"$work/log-$2.$1") || die "measure failed on: ${args[*]}"
	read -r -a result <<<"$result"
}

failOnce() {	# $1: tree, $2: mode or all, $3: name, $4: why
	failed[$1/$2/$3]=1
	record failed "$1" "${2/all/*}" "$3" "$4$(tail -n 1 "$work/log-$1.$3" 2>/dev/null | cut -c1-100 | sed 's/.\+/ (&)/')"
	[[ $3 == fold* ]] && toolFailed=true
	return 0
}

# The untimed first run: warms the cache, checks the records of each output
# (lines; objects with a name in the JSON exports; each peer lists the root
# too) and notes the listing's size.
checkOutputs() {	# $1: tree, then the names to check
	local tree=$1 name file found expected
	for name in "${@:2}"; do
		runOnce "$name" "$tree" warm
		if [ "${result[2]}" != 0 ]; then failOnce "$tree" all "$name" "failed: $(describeStatus "${result[2]}")"; continue; fi
		file=$(outputOf "$name" "$tree")
		case $name in gdu|ncdu) found=$(LC_ALL=C grep -o '"name":' "$file" | wc -l) ;; *) found=$(wc -l <"$file") ;; esac
		expected=$((${entriesOf[$tree]} + 1)); [ "$name" = fold ] && expected=${entriesOf[$tree]}
		[ "$found" -eq "$expected" ] || failOnce "$tree" all "$name" "failed: listed $found of $expected entries"
	done
	listingBytes[$tree]=$(stat -c %s "$(outputOf fold "$tree")" 2>/dev/null || echo 0)
	record listing "$tree" "${listingBytes[$tree]}"
}

# The forms' first runs, untimed (or, with $2 = once, the one run of each,
# for its peak memory): checks their records (without --symlinks the links
# are not listed, except in the ncdu form, which lists the root too; jsonl
# adds a header and a summary) and notes the size of each output.
checkForms() {	# $1: tree, $2: once or check
	local tree=$1 name file found expected
	linksOf[$tree]=$(find "$work/tree-$tree" -type l | wc -l)
	for name in "${formNames[@]}"; do
		runOnce "$name" "$tree" forms
		if [ "${result[2]}" != 0 ]; then failOnce "$tree" all "$name" "failed: $(describeStatus "${result[2]}")"; continue; fi
		file=$(outputOf "$name" "$tree")
		case $name in
			fold-ncdu) found=$(LC_ALL=C grep -o '"name":' "$file" | wc -l) ;;
			# A record ends with CR LF; a line feed in a name ends no record.
			fold-csv) found=$(LC_ALL=C grep -c $'\r$' "$file") ;;
			# The page's totals (its records are compressed).
			fold-html) found=$(LC_ALL=C grep -o '"entries":[0-9]*' "$file" | cut -d: -f2) ;;
			*) found=$(wc -l <"$file") ;;
		esac
		expected=${entriesOf[$tree]}
		[[ " ${formOptions[$name]} " == *" --symlinks "* ]] || expected=$((expected - ${linksOf[$tree]}))
		case $name in
			fold-ncdu) expected=$((${entriesOf[$tree]} + 1)) ;;
			fold-jsonl*) expected=$((expected + 2)) ;;
			fold-csv) expected=$((expected + 1)) ;; # the header
		esac
		[ "$found" -eq "$expected" ] || { failOnce "$tree" all "$name" "failed: $found records, not $expected"; continue; }
		record output "$tree" "$name" "$(stat -c %s "$file")" "${formOptions[$name]}"
		[ "$2" != once ] || record run "$tree" forms 0 "$name" "${result[@]}"
		rm -f "$file"
	done
}

dentries() { awk '$1 == "dentry" { print $2 }' /proc/slabinfo 2>/dev/null || echo 0; }

timeMode() {	# $1: tree, $2: mode
	local tree=$1 mode=$2 runs=$reps r i name candidates timedNames=() before mostAfter=0 left drops=0
	[ "${entriesOf[$tree]}" -lt 1000000 ] || [ "$runs" -le 3 ] || runs=3
	case $mode in
		forms) runs=$((2 * runs)); candidates=("${formNames[@]}" gdu) ;;
		forms-onecore) runs=$((2 * runs)); candidates=("${oneCoreFormNames[@]}" ncdu) ;;
		*) candidates=("${names[@]}"); [[ $tree == mixed-* ]] && candidates+=(floor) ;;
	esac
	for name in "${candidates[@]}"; do
		[ -z "${failed[$tree/all/$name]:-}" ] || continue
		[ "$name" = floor ] || [ -n "${programOf[$name]:-}" ] || [[ $name == fold* ]] || continue
		timedNames+=("$name")
	done
	before=$(dentries)
	for ((r = 0; r < runs; r++)); do
		for ((i = 0; i < ${#timedNames[@]}; i++)); do
			name=${timedNames[$(((r + i) % ${#timedNames[@]}))]}
			[ -z "${failed[$tree/$mode/$name]:-}" ] || continue
			if [ "$mode" = cold ]; then
				rm -f "$(outputOf "$name" "$tree")"
				sync
				echo 3 >/proc/sys/vm/drop_caches || die "cannot drop the page cache"
				left=$(dentries); left=${left:-0}; [ "$left" -le "$mostAfter" ] || mostAfter=$left; drops=$((drops + 1))
			fi
			runOnce "$name" "$tree" "$mode"
			if [ "${result[2]}" != 0 ]; then failOnce "$tree" "$mode" "$name" "failed: $(describeStatus "${result[2]}")"; continue; fi
			record run "$tree" "$mode" "$r" "$name" "${result[@]}"
		done
	done
	[ "$mode" != cold ] || record drops "$tree" "$drops" "$before" "$mostAfter"
}

coldSkip=""
if ! $cold; then coldSkip="--no-cold"
elif [ "$(id -u)" != 0 ]; then coldSkip="not run as root: the cache cannot be dropped"
elif [[ $(findmnt -n -o FSTYPE -T "$work") == tmpfs ]]; then coldSkip="the trees are on tmpfs"
fi
device=$(diskOf "$work")

# --- Main -------------------------------------------------------------------

header() { printf '%-16s %s\n' "$1:" "${*:2}"; }
header date "$(date -u '+%Y-%m-%d %H:%M UTC')"
header machine "$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1), $(nproc) CPUs," \
	"$(awk '/^MemTotal/ { printf "%.1f GiB", $2 / 1048576 }' /proc/meminfo)"
header system "$(uname -srm), Debian $(cat /etc/debian_version 2>/dev/null || echo '?')"
header "trees under" "$work ($(findmnt -n -o FSTYPE,SOURCE -T "$work" | tr -s ' '))"
header load "$(cut -d' ' -f1-3 /proc/loadavg) at the start"
for name in "${names[@]}"; do header "${name/fold/foldtally-list}" "${versionOf[$name]} (${programOf[$name]})"; done
header runs "$reps (at most 3 from a million entries; forms: $((2 * reps))), seed $seed"
[ -z "$coldSkip" ] || [ -z "${chosen[cold]:-}" ] || echo "cold cache: skipped, $coldSkip"
header modes "$(for mode in "${allModeNames[@]}"; do [ -z "${chosen[$mode]:-}" ] || printf '%s ' "$mode"; done)"
echo

trees=()
for n in "${counts[@]}"; do trees+=("mixed-$n"); done
$shapes && trees+=(chain-10000 folders-200000)
toolFailed=false
for tree in "${trees[@]}"; do
	entriesOf[$tree]=${tree#*-}
	full=false
	if $allModes || [ "$tree" = "$refTree" ]; then full=true; fi
	modes=()
	[ -z "${chosen[warm]:-}" ] || modes+=(warm)
	if $full; then
		for mode in onecore twocores; do [ -z "${chosen[$mode]:-}" ] || modes+=("$mode"); done
		[ -z "${chosen[cold]:-}" ] || [ -n "$coldSkip" ] || modes+=(cold)
	fi
	# The forms are timed on the reference tree; on the other mixed trees
	# each runs once, for its memory.
	forms=none
	if [ -n "${chosen[forms]:-}" ] && [[ $tree == mixed-* ]]; then
		if $full; then forms=timed; else forms=once; fi
	fi
	[ ${#modes[@]} -gt 0 ] || [ "$forms" != none ] || continue
	record tree "$tree" "${entriesOf[$tree]}" "$("$benchDir/trees.sh" --label "$tree")"
	echo "== $tree: making it"
	"$benchDir/trees.sh" "$bin/make-tree" "$seed" "$tree" "$work/tree-$tree" >/dev/null || die "make-tree failed"
	checked=("${names[@]}")
	if [ ${#modes[@]} -eq 0 ]; then
		checked=(fold)
		if [ "$forms" = timed ]; then
			for name in gdu ncdu; do [ -z "${programOf[$name]:-}" ] || checked+=("$name"); done
		fi
	fi
	checkOutputs "$tree" "${checked[@]}"
	for mode in "${modes[@]}"; do echo "   $mode"; timeMode "$tree" "$mode"; done
	case $forms in
		timed)
			echo "   forms"
			checkForms "$tree" check
			timeMode "$tree" forms
			timeMode "$tree" forms-onecore ;;
		once)
			echo "   forms, once each"
			checkForms "$tree" once ;;
	esac
	$keep || rm -rf "$work/tree-$tree" "$work"/out-"$tree".*
done
echo
"$bin/measure" report "$samples"
echo "load at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
[ -z "$samplesKept" ] || cp "$samples" "$samplesKept"
$toolFailed && exit 1
exit 0
