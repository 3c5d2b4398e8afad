#!/usr/bin/env bash
# Checks that every C++ file is formatted as .clang-format says, then builds
# Foldtally three times and runs the tests on each: an optimised build and
# one with AddressSanitizer and UndefinedBehaviorSanitizer with the whole
# suite, and one with ThreadSanitizer with the suites whose code runs on
# several threads (the listing, the window and the command line).
# Installs the Debian packages it needs when run as root.
#
#   scripts/test.sh            all three builds
#   scripts/test.sh release    only the optimised build
#   scripts/test.sh sanitize   only the AddressSanitizer build
#   scripts/test.sh thread     only the ThreadSanitizer build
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

# The ThreadSanitizer build: the walk's descriptor cache and the local-time
# table are shared without locks, and a race there can still give the same
# bytes, which only this build sees. Only the test folders of that code are
# built and run (the listing with its walk and writer, the command line, the
# window with its listing thread); the others run the same code again as
# installed programs, and instrumenting them would add time, not reach.
thread_folders=(listing cli window)
run_thread_suite() {
	local build="$here/build/test-thread"
	echo "=== thread build: $build"
	cmake -S "$here" -B "$build" -DFOLDTALLY_BUILD_TESTS=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DFOLDTALLY_THREAD_SANITIZE=ON >/dev/null
	# The targets those folders define (their test programs and what they
	# preload), with what they need.
	local folder targets=()
	for folder in "${thread_folders[@]}"; do
		mapfile -t -O ${#targets[@]} targets < <(sed -n \
			's/^add_\(executable\|library\)(\([A-Za-z0-9_-]*\).*/\2/p' \
			"$here/tests/$folder/CMakeLists.txt")
	done
	cmake --build "$build" -j "$jobs" --target "${targets[@]}"
	# A report ends the program that made it with status 66, so it fails its
	# test, also when the program is one that a test runs. Nothing is
	# suppressed: the toolkit's libraries (FLTK, Xlib) are not instrumented,
	# and their locks are the C library's, which the sanitizer sees.
	#
	# One test is left to the other builds: the sanitizer runs a signal's
	# handler only at a point of its own choosing, and a run held in a write
	# to a pipe nobody reads can stay short of it, so the signal that the
	# test sends does not end the run here (a second one does). That is the
	# sanitizer's way with signals, not a race of the program's.
	local held_signals='^StopAndFail\.SignalsEndARunThatWaitsOnItsOutput$'
	for folder in "${thread_folders[@]}"; do
		TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1 exitcode=66 second_deadlock_stack=1} \
			ctest --test-dir "$build/tests/$folder" --output-on-failure -j "$jobs" --timeout 600 \
			--exclude-regex "$held_signals"
	done
}

case "$which" in
	all | release | sanitize | thread) ;;
	*) echo "usage: $0 [all|release|sanitize|thread]" >&2; exit 2 ;;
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
if [ "$which" = all ] || [ "$which" = release ]; then
	run_suite release -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
if [ "$which" = all ] || [ "$which" = sanitize ]; then
	ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1} \
		run_suite sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFOLDTALLY_SANITIZE=ON
fi
if [ "$which" = all ] || [ "$which" = thread ]; then
	run_thread_suite
fi
