#!/usr/bin/env bash
# Makes one of the benchmark's trees with make-tree.
#
# Usage: bench/trees.sh MAKE_TREE SEED NAME DIRECTORY
#        bench/trees.sh --label NAME
#
# NAME is the shape and its size:
#   mixed-N     N entries: files of 0 B to 1 GB (sparse), folders of 10 to 60
#               entries down to depth 8, links to files, to folders and
#               dangling, names of 1 to 200 bytes, some in UTF-8 (seeded: the
#               same SEED gives the same tree)
#   real-N      N entries of a large disk's shape: the mixed tree's names,
#               sizes and times in smaller folders, about 94 % files, 5.5 %
#               folders and few links, and a folder of 100,000 files every
#               2,000,000 entries
#   chain-N     N folders nested in each other: paths far beyond PATH_MAX
#   folders-N   N folders of 50 subfolders each, level by level: most empty
# --label prints the tree's label for the report ("200000 entries").
set -euo pipefail

readonly FOLDER_FAN_OUT=50

die() { echo "trees.sh: $*" >&2; exit 2; }

if [ "${1:-}" = --label ]; then
	name=${2:?usage: trees.sh --label NAME}
	case $name in
		mixed-*) echo "${name#mixed-} entries" ;;
		real-*) echo "${name#real-} entries, a disk's shape" ;;
		chain-*) echo "chain of ${name#chain-}" ;;
		folders-*) echo "${name#folders-} folders" ;;
		*) die "not a tree: $name" ;;
	esac
	exit 0
fi

[ $# -eq 4 ] || die "usage: trees.sh MAKE_TREE SEED NAME DIRECTORY"
makeTree=$1 seed=$2 name=$3 dir=$4
count=${name#*-}
[[ $count =~ ^[0-9]+$ ]] || die "not a tree: $name"
case $name in
	mixed-*) "$makeTree" --seed "$seed" "$count" "$dir" ;;
	real-*) "$makeTree" --shape real --seed "$seed" "$count" "$dir" ;;
	chain-*) "$makeTree" --shape chain "$count" "$dir" ;;
	folders-*) "$makeTree" --shape folders --fan-out "$FOLDER_FAN_OUT" "$count" "$dir" ;;
	*) die "not a tree: $name" ;;
esac
