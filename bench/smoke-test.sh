#!/usr/bin/env bash
# Builds small trees with make-tree and checks that they hold exactly the
# entries asked for, that the same seed gives the same tree, that the mixed
# tree has the kinds of entries the benchmark relies on, and that the chain
# and folders shapes are what their names say.
set -euo pipefail
makeTree=${1:?usage: smoke-test.sh MAKE_TREE}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }
entries() { find "$1" -mindepth 1 -printf x | wc -c; }
deepest() { find "$1" -mindepth 1 -printf '%d\n' | sort -n | tail -n 1; }

for count in 0 1 37 2000; do
	"$makeTree" --seed 7 "$count" "$work/t$count" >/dev/null
	found=$(entries "$work/t$count")
	[ "$found" -eq "$count" ] || fail "asked for $count entries, found $found"
done

"$makeTree" --seed 7 2000 "$work/again" >/dev/null
shape() { (cd "$1" && find . -mindepth 1 -printf '%y %s %P %l\n' | LC_ALL=C sort); }
[ "$(shape "$work/t2000")" = "$(shape "$work/again")" ] || fail "same seed, different trees"

t="$work/t2000"
[ "$(find "$t" -mindepth 1 -type d | wc -l)" -gt 0 ] || fail "no directories"
[ "$(find "$t" -xtype l | wc -l)" -gt 0 ] || fail "no dangling links"
[ "$(find "$t" -type l -exec test -d {} \; -print | wc -l)" -gt 0 ] || fail "no links to directories"
[ "$(find "$t" -type f -size 0 | wc -l)" -gt 0 ] || fail "no empty files"
[ "$(LC_ALL=C find "$t" -name '*[^ -~]*' | wc -l)" -gt 0 ] || fail "no multi-byte names"
if "$makeTree" 5 "$t" 2>/dev/null; then fail "accepted a directory that is not empty"; fi

# 2500 levels of "d/" make a path longer than PATH_MAX (4096), which is the
# point of the chain: the 10000 levels of the benchmark are no different.
for count in 0 1 2500; do
	c="$work/chain$count"
	"$makeTree" --shape chain "$count" "$c" >/dev/null
	[ "$(entries "$c")" -eq "$count" ] || fail "chain of $count: $(entries "$c") entries"
	[ "$count" -eq 0 ] || [ "$(deepest "$c")" -eq "$count" ] || fail "chain of $count: depth $(deepest "$c")"
	[ "$(find "$c" -mindepth 1 ! -type d | wc -l)" -eq 0 ] || fail "chain of $count: not only folders"
done

# 40 folders of fan-out 3, level by level: 3 + 9 + 27 fill three levels and
# the fortieth starts the fourth: 13 folders hold the others, 27 are empty.
for spec in "0 50" "1 50" "2551 50" "40 3"; do
	read -r count fanOut <<<"$spec"
	f="$work/folders$count"
	"$makeTree" --shape folders --fan-out "$fanOut" "$count" "$f" >/dev/null
	[ "$(entries "$f")" -eq "$count" ] || fail "$count folders: $(entries "$f") entries"
	[ "$(find "$f" -mindepth 1 ! -type d | wc -l)" -eq 0 ] || fail "$count folders: not only folders"
	widest=$(find "$f" -mindepth 1 -printf '%h\n' | sort | uniq -c | sort -n | tail -n 1 | awk '{ print $1 }')
	[ "${widest:-0}" -le "$fanOut" ] || fail "$count folders: a folder of $widest entries (fan-out $fanOut)"
done
[ "$(deepest "$work/folders40")" -eq 4 ] || fail "40 folders of 3: depth $(deepest "$work/folders40"), not 4"
[ "$(find "$work/folders40" -mindepth 1 -empty | wc -l)" -eq 27 ] || fail "40 folders of 3: not 27 empty"
[ "$(deepest "$work/folders2551")" -eq 3 ] || fail "2551 folders of 50: depth $(deepest "$work/folders2551"), not 3"

# The disk's shape: exact, and mostly files in small folders.
"$makeTree" --shape real --seed 7 20000 "$work/real" >/dev/null
[ "$(entries "$work/real")" -eq 20000 ] || fail "real: $(entries "$work/real") entries, not 20000"
realFolders=$(find "$work/real" -mindepth 1 -type d | wc -l)
[ "$realFolders" -ge 800 ] && [ "$realFolders" -le 1400 ] || fail "real: $realFolders folders in 20000"
[ "$(find "$work/real" -mindepth 1 -type f | wc -l)" -ge 18400 ] || fail "real: too few files"

if "$makeTree" --shape chain --seed 3 5 "$work/wrong" 2>/dev/null; then fail "accepted --seed for a chain"; fi
if "$makeTree" --fan-out 3 5 "$work/wrong" 2>/dev/null; then fail "accepted --fan-out for the mixed tree"; fi
echo "make-tree: OK"
