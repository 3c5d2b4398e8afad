#!/usr/bin/env bash
# Builds a small tree with make-tree and checks that it holds exactly the
# entries asked for, that the same seed gives the same tree, and that the tree
# has the kinds of entries the benchmark relies on.
set -euo pipefail
makeTree=${1:?usage: smoke-test.sh MAKE_TREE}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

for count in 0 1 37 2000; do
	"$makeTree" --seed 7 "$count" "$work/t$count" >/dev/null
	found=$(find "$work/t$count" -mindepth 1 -printf x | wc -c)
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
echo "make-tree: OK"
