#!/usr/bin/env bash
# Finds the programs foldtally-list is compared with: gdu, ncdu, find and
# tree, from the Debian packages gdu, ncdu, findutils and tree. As root with
# apt-get it installs the missing ones; otherwise it says which apt-get line
# would. For each one found it prints a line: NAME, its path and its version,
# separated by tabs; what it says of the missing ones goes to standard error.
#
# Usage: bench/peers.sh
set -euo pipefail

names=(gdu ncdu find tree)
declare -A packageOf=([gdu]=gdu [ncdu]=ncdu [find]=findutils [tree]=tree)

versionOf() {	# $1: name, $2: program
	case $1 in
		gdu) "$2" --version | sed -n 's/^Version:[[:space:]]*/gdu /p' ;;
		tree) "$2" --version | head -n 1 | cut -d' ' -f1-2 ;;
		*) "$2" --version | head -n 1 ;;
	esac
}

missing=()
for name in "${names[@]}"; do
	command -v "$name" >/dev/null || missing+=("${packageOf[$name]}")
done
if [ ${#missing[@]} -gt 0 ] && [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
	echo "Installing: apt-get install -y ${missing[*]}" >&2
	export DEBIAN_FRONTEND=noninteractive
	apt-get install -y -q "${missing[@]}" </dev/null >/dev/null 2>&1 ||
		{ apt-get update -q </dev/null >/dev/null 2>&1 &&
			apt-get install -y -q "${missing[@]}" </dev/null >/dev/null 2>&1; } || true
fi
for name in "${names[@]}"; do
	if program=$(command -v "$name"); then
		printf '%s\t%s\t%s\n' "$name" "$program" "$(versionOf "$name" "$program")"
	elif [ "$(id -u)" = 0 ]; then
		echo "$name is still missing after apt-get install ${packageOf[$name]}" \
			"(its column and its targets are left out)" >&2
	else
		echo "$name is not installed; install it with: sudo apt-get install ${packageOf[$name]}" \
			"(its column and its targets are left out)" >&2
	fi
done
