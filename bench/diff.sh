#!/usr/bin/env bash
# The speed and memory of foldtally-diff, side by side with what it stands
# in for.
#
# Usage: bench/diff.sh [--reps R] [--build-dir DIR] [--tmp DIR] [--keep]
#                      [--snapshot-entries N] [--folder-entries M]
#                      [--tree DIR] [--cpus LIST]
#
# It builds, with bench/make-tree, a mixed tree of N entries (default
# 1000000) and a copy of it in which one entry in a hundred changed (a file
# grown, one touched, one removed, one renamed, one added, in turns), and a
# pair of trees of M entries (default 200000) made the same way. Then, each
# repetition running every command once, in turns, with bench/measure:
#
#   snapshots: foldtally-diff --name-status A.jsonl B.jsonl, against
#              diff <(LC_ALL=C sort A.find) <(LC_ALL=C sort B.find), where
#              A.jsonl is foldtally-list --format=jsonl --symlinks of the
#              tree and A.find is find -printf '%P\t%s\t%T@\n' of it;
#   folders:   foldtally-diff --name-status C D, against
#              foldtally-list --format=jsonl --symlinks -o FILE C
#              (listing one of them, with the same look at each entry).
#
# Then two shapes that once cost far more than their entries: a chain of
# 10,000 folders (make-tree --shape chain) compared with itself, and 60,000
# hard links of one file, all renamed, a snapshot against the folder (moves
# of one identity), beside as many files of their own renamed.
#
# It prints the median times and their ratios, the peak memory of the
# snapshots' comparison against twice the larger snapshot and 64 MiB, and a
# PASS or FAIL line for each target:
#   snapshots <= 1.0 x the sorted diff; folders <= 2.2 x the listing;
#   peak memory <= 2 x the larger input + 64 MiB; the chain's peak <= 256
#   MiB; the hard links' renames <= 2 x the files' renames.
#
# With --tree DIR it makes no tree: it lists DIR (read only, any size) once,
# and makes the changed side by rewriting one file in a hundred of that
# listing, in the same turns (bench/change-listing.py), and the sorted
# diff's lines likewise from find's lines of DIR, so that one tree serves.
# It then times the snapshots as above, and a listing against the folder:
#   foldtally-diff --name-status B.jsonl DIR, against
#   foldtally-list --format=jsonl --symlinks -o FILE DIR,
# with the peak memory of each comparison, and the targets
#   snapshots <= 0.6 x the sorted diff; each peak <= 512 MiB.
# --cpus LIST runs every command timed under taskset -c LIST.
set -euo pipefail

sourceDir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
buildDir="$sourceDir/build-bench"
reps=5 tmpBase=${TMPDIR:-/tmp} keep=false
snapshotEntries=1000000 folderEntries=200000 tree="" cpus=""
while [[ $# -gt 0 ]]; do
	case $1 in
		--reps) reps=$2; shift 2 ;;
		--build-dir) buildDir=$2; shift 2 ;;
		--tmp) tmpBase=$2; shift 2 ;;
		--keep) keep=true; shift ;;
		--snapshot-entries) snapshotEntries=$2; shift 2 ;;
		--folder-entries) folderEntries=$2; shift 2 ;;
		--tree) tree=$(cd "$2" && pwd); shift 2 ;;
		--cpus) cpus=$2; shift 2 ;;
		*) echo "usage: bench/diff.sh [--reps R] [--build-dir DIR] [--tmp DIR] [--keep]" \
			"[--snapshot-entries N] [--folder-entries M] [--tree DIR] [--cpus LIST]" >&2
			exit 2 ;;
	esac
done

cmake -S "$sourceDir" -B "$buildDir" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$buildDir" -j "${FOLDTALLY_JOBS:-4}" \
	--target foldtally-diff foldtally-list make-tree measure >/dev/null
diff=$buildDir/cli/diff/foldtally-diff
list=$buildDir/cli/foldtally-list
makeTree=$buildDir/bench/make-tree
measure=$buildDir/bench/measure

work=$(mktemp -d "$tmpBase/foldtally-diff-bench.XXXXXX")
cleanup() { $keep || rm -rf "$work"; }
trap cleanup EXIT

# Changes one entry in a hundred of the tree below $1, in turns.
changeOnePercent() {
	local root=$1 index=0 path
	while IFS= read -r -d '' path; do
		case $((index++ % 5)) in
			0) truncate -s +1 "$path" ;;
			1) touch -d '2001-02-03 04:05:06' "$path" ;;
			2) rm -f "$path" ;;
			3) mv "$path" "$path.moved" ;;
			4) : >"$path.added" ;;
		esac
	done < <(find "$root" -type f -print0 | awk 'BEGIN { RS = "\0"; ORS = "\0" } NR % 100 == 0')
}

makePair() {
	local count=$1 old=$2 new=$3
	"$makeTree" "$count" "$old" >/dev/null
	cp -a "$old" "$new"
	changeOnePercent "$new"
}

# One run: prints "seconds peak-KiB".
run() {
	local result
	local -a pinned=()
	[[ -z $cpus ]] || pinned=(taskset -c "$cpus")
	result=$("$measure" --stdout "$work/out" -- "${pinned[@]}" "$@")
	awk '{ printf "%.4f %d\n", $1 / 1e9, $2 }' <<<"$result"
}
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
verdict() { awk -v v="$2" -v l="$3" -v name="$1" 'BEGIN { print (v <= l ? "PASS" : "FAIL"), name }'; }
mib() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }

if [[ -n $tree ]]; then
	echo "listing $tree into $work" >&2
	"$list" --format=jsonl --symlinks -o "$work/A.jsonl" "$tree"
	python3 "$sourceDir/bench/change-listing.py" jsonl "$work/A.jsonl" "$work/B.jsonl"
	(cd "$tree" && find . -mindepth 1 -printf '%y\t%P\t%s\t%T@\n') >"$work/A.typed"
	python3 "$sourceDir/bench/change-listing.py" find "$work/A.typed" "$work/B.find"
	mv "$work/A.typed.lines" "$work/A.find"
	rm "$work/A.typed"
	sortedDiff="diff <(LC_ALL=C sort '$work/A.find') <(LC_ALL=C sort '$work/B.find')"
	declare -a ratios oursTimes sortTimes peaks folderTimes listTimes folderPeaks
	run "$diff" --name-status "$work/A.jsonl" "$work/B.jsonl" >/dev/null || true
	run bash -c "$sortedDiff" >/dev/null || true
	for ((rep = 0; rep < reps; rep++)); do
		read -r ours peak < <(run "$diff" --name-status "$work/A.jsonl" "$work/B.jsonl")
		read -r theirs _ < <(run bash -c "$sortedDiff")
		read -r folder folderPeak < <(run "$diff" --name-status "$work/B.jsonl" "$tree")
		read -r listing _ < <(run "$list" --format=jsonl --symlinks -o "$work/listing" "$tree")
		oursTimes+=("$ours") sortTimes+=("$theirs") peaks+=("$peak")
		folderTimes+=("$folder") listTimes+=("$listing") folderPeaks+=("$folderPeak")
		ratios+=("$(awk -v a="$ours" -v b="$theirs" 'BEGIN { print a / b }')")
	done
	entries=$(($(wc -l <"$work/A.jsonl") - 2))
	ratio=$(median "${ratios[@]}")
	peak=$(median "${peaks[@]}")
	folderPeak=$(median "${folderPeaks[@]}")
	printf 'snapshots of %d entries: foldtally-diff %.3f s, sorted diff %.3f s, ratio %.2f\n' \
		"$entries" "$(median "${oursTimes[@]}")" "$(median "${sortTimes[@]}")" "$ratio"
	printf 'the changed snapshot against the folder: foldtally-diff %.3f s, listing it %.3f s\n' \
		"$(median "${folderTimes[@]}")" "$(median "${listTimes[@]}")"
	printf 'peak memory: %s MiB for the snapshots, %s MiB for the snapshot and the folder\n' \
		"$(mib "$peak")" "$(mib "$folderPeak")"
	verdict "snapshots <= 0.6 x sorted diff" "$ratio" 0.6
	verdict "snapshots' peak <= 512 MiB" "$peak" $((512 * 1024))
	verdict "snapshot and folder's peak <= 512 MiB" "$folderPeak" $((512 * 1024))
	exit 0
fi

echo "building the trees in $work" >&2
makePair "$snapshotEntries" "$work/A" "$work/B"
makePair "$folderEntries" "$work/C" "$work/D"
for side in A B; do
	"$list" --format=jsonl --symlinks -o "$work/$side.jsonl" "$work/$side"
	(cd "$work/$side" && find . -mindepth 1 -printf '%P\t%s\t%T@\n') >"$work/$side.find"
done

declare -a snapshotRatios folderRatios snapshotTimes sortTimes folderTimes listTimes peaks
sortedDiff="diff <(LC_ALL=C sort '$work/A.find') <(LC_ALL=C sort '$work/B.find')"
# A first, untimed round warms the cache.
run "$diff" --name-status "$work/A.jsonl" "$work/B.jsonl" >/dev/null || true
run bash -c "$sortedDiff" >/dev/null || true
run "$diff" --name-status "$work/C" "$work/D" >/dev/null || true
run "$list" --format=jsonl --symlinks -o "$work/listing" "$work/C" >/dev/null
for ((rep = 0; rep < reps; rep++)); do
	read -r ours peak < <(run "$diff" --name-status "$work/A.jsonl" "$work/B.jsonl")
	read -r theirs _ < <(run bash -c "$sortedDiff")
	if ((rep % 2 == 1)); then
		read -r listing _ < <(run "$list" --format=jsonl --symlinks -o "$work/listing" "$work/C")
		read -r folders _ < <(run "$diff" --name-status "$work/C" "$work/D")
	else
		read -r folders _ < <(run "$diff" --name-status "$work/C" "$work/D")
		read -r listing _ < <(run "$list" --format=jsonl --symlinks -o "$work/listing" "$work/C")
	fi
	snapshotTimes+=("$ours") sortTimes+=("$theirs") folderTimes+=("$folders")
	listTimes+=("$listing") peaks+=("$peak")
	snapshotRatios+=("$(awk -v a="$ours" -v b="$theirs" 'BEGIN { print a / b }')")
	folderRatios+=("$(awk -v a="$folders" -v b="$listing" 'BEGIN { print a / b }')")
done

# The shapes of one chain and of one identity.
"$makeTree" --shape chain 10000 "$work/chain" >/dev/null
mkdir "$work/links" "$work/files"
: >"$work/links/original"
for ((i = 0; i < 60000; i++)); do
	ln "$work/links/original" "$work/links/a-$i"
	: >"$work/files/a-$i"
done
for side in links files; do
	"$list" --format=jsonl -o "$work/$side.jsonl" "$work/$side"
	(cd "$work/$side" && for ((i = 0; i < 60000; i++)); do mv "a-$i" "b-$i"; done)
done
declare -a chainPeaks linkTimes fileTimes
for ((rep = 0; rep < reps; rep++)); do
	read -r _ chainPeak < <(run "$diff" "$work/chain" "$work/chain")
	read -r linkTime _ < <(run "$diff" --name-status "$work/links.jsonl" "$work/links")
	read -r fileTime _ < <(run "$diff" --name-status "$work/files.jsonl" "$work/files")
	chainPeaks+=("$chainPeak") linkTimes+=("$linkTime") fileTimes+=("$fileTime")
done

largest=$(stat -c %s "$work/A.jsonl" "$work/B.jsonl" | sort -n | tail -1)
peakKiB=$(median "${peaks[@]}")
limitKiB=$(((2 * largest) / 1024 + 64 * 1024))
snapshotRatio=$(median "${snapshotRatios[@]}")
folderRatio=$(median "${folderRatios[@]}")

printf 'snapshots of %d entries: foldtally-diff %.3f s, sorted diff %.3f s, ratio %.2f\n' \
	"$snapshotEntries" "$(median "${snapshotTimes[@]}")" "$(median "${sortTimes[@]}")" \
	"$snapshotRatio"
printf 'folders of %d entries: foldtally-diff %.3f s, listing one %.3f s, ratio %.2f\n' \
	"$folderEntries" "$(median "${folderTimes[@]}")" "$(median "${listTimes[@]}")" "$folderRatio"
printf 'peak memory: %.1f MiB for snapshots of %.1f MiB at most (limit %.1f MiB)\n' \
	"$(awk -v k="$peakKiB" 'BEGIN { print k / 1024 }')" \
	"$(awk -v b="$largest" 'BEGIN { print b / 1048576 }')" \
	"$(awk -v k="$limitKiB" 'BEGIN { print k / 1024 }')"
chainPeakKiB=$(median "${chainPeaks[@]}")
linkTime=$(median "${linkTimes[@]}")
fileTime=$(median "${fileTimes[@]}")
printf 'a chain of 10000 folders against itself: peak %.1f MiB\n' \
	"$(awk -v k="$chainPeakKiB" 'BEGIN { print k / 1024 }')"
printf '60000 renames: of one file'"'"'s hard links %.3f s, of files of their own %.3f s\n' \
	"$linkTime" "$fileTime"
verdict "snapshots <= 1.0 x sorted diff" "$snapshotRatio" 1.0
verdict "folders <= 2.2 x listing one" "$folderRatio" 2.2
verdict "peak memory <= 2 x larger input + 64 MiB" "$peakKiB" "$limitKiB"
verdict "a chain of 10000 folders <= 256 MiB" "$chainPeakKiB" $((256 * 1024))
verdict "renames of one identity <= 2 x of their own" \
	"$(awk -v a="$linkTime" -v b="$fileTime" 'BEGIN { print a / b }')" 2
