#!/usr/bin/env bash
# Checks that every C++ file is formatted as .clang-format says, then builds
# Foldtally twice (an optimised build and one with AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs the whole test suite on each.
# Installs the Debian packages it needs when run as root.
#
#   scripts/test.sh            both builds
#   scripts/test.sh release    only the optimised build
#   scripts/test.sh sanitize   only the sanitizer build
#
# FOLDTALLY_JOBS sets how many compilers and tests run at once (default: the
# number of CPUs).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=deps.sh
source "$here/scripts/deps.sh"
foldtally_require_packages "${FOLDTALLY_BUILD_PACKAGES[@]}" "${FOLDTALLY_RUN_PACKAGES[@]}" \
	"${FOLDTALLY_TEST_PACKAGES[@]}"

jobs=$(foldtally_jobs)
which=${1:-all}

run_suite() {
	local name=$1
	shift
	local build="$here/build/test-$name"
	echo "=== $name build: $build"
	cmake -S "$here" -B "$build" -DFOLDTALLY_BUILD_TESTS=ON "$@" >/dev/null
	cmake --build "$build" -j "$jobs"
	ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 600
}

case "$which" in
	all | release | sanitize) ;;
	*) echo "usage: $0 [all|release|sanitize]" >&2; exit 2 ;;
esac

# The formatter's output is the style: a file it would change fails the run.
check_format() {
	echo "=== formatting: clang-format --dry-run -Werror"
	local files=()
	mapfile -t files < <(git -C "$here" ls-files '*.cpp' '*.h')
	if [ ${#files[@]} -eq 0 ]; then
		# Not a git checkout: every C++ file of the tree but the builds.
		mapfile -t files < <(cd "$here" && find . -path ./build -prune -o \( -name '*.cpp' -o -name '*.h' \) -print)
	fi
	(cd "$here" && clang-format --dry-run -Werror "${files[@]}")
}
check_format
if [ "$which" != sanitize ]; then
	run_suite release -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
if [ "$which" != release ]; then
	ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1} \
		run_suite sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFOLDTALLY_SANITIZE=ON
fi
