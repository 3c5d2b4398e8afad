#!/usr/bin/env bash
# Builds and installs Foldtally, then opens its window on a directory,
# as picking it from the file manager's menu would.
#
#   scripts/run.sh [DIRECTORY]      (default: the current directory)
#
# The install prefix is $FOLDTALLY_PREFIX, by default ~/.local, so that
# `foldtally` and `foldtally-list` land in ~/.local/bin. Without a display
# it writes the listing to standard output with foldtally-list instead.
# The build's output goes to build/release.log; if a step fails, it is
# shown. FOLDTALLY_JOBS sets how many compilers run at once (default: the
# number of CPUs).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=deps.sh
source "$here/scripts/deps.sh"
foldtally_require_packages "${FOLDTALLY_BUILD_PACKAGES[@]}" "${FOLDTALLY_RUN_PACKAGES[@]}"

prefix=${FOLDTALLY_PREFIX:-$HOME/.local}
build="$here/build/release"
log="$build.log"
directory=${1:-.}
jobs=$(foldtally_jobs)

mkdir -p "$build"
: >"$log"
step() {
	foldtally_logged "$log" "'$*'" "$@"
}
echo "Building Foldtally in $build"
step cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release -DFOLDTALLY_BUILD_TESTS=OFF \
	-DCMAKE_INSTALL_PREFIX="$prefix"
step cmake --build "$build" -j "$jobs"
step cmake --install "$build"
echo "Foldtally is installed under $prefix"

if [ -z "${DISPLAY:-}" ]; then
	echo "No display: writing the listing of '$directory' to standard output." >&2
	exec "$prefix/bin/foldtally-list" "$directory"
fi
exec "$prefix/bin/foldtally" "$directory"
