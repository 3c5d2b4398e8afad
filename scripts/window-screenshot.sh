#!/usr/bin/env bash
# Takes a picture of the options window: starts a private Xvfb, opens the
# window with foldtally-window-demo on a folder, and saves the window's part
# of the screen as docs/window.png. Installs the Debian packages it needs
# when run as root.
#
# Usage: scripts/window-screenshot.sh [BUILD_DIR [FOLDER]]
#   BUILD_DIR  a build tree (default: build/release, the one scripts/run.sh
#              makes); configured if it is not yet, and the demo built there
#   FOLDER     the folder to open the window on (default: the source tree)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=deps.sh
source "$root/scripts/deps.sh"
foldtally_require_packages "${FOLDTALLY_BUILD_PACKAGES[@]}" "${FOLDTALLY_RUN_PACKAGES[@]}" \
	"${FOLDTALLY_SCREENSHOT_PACKAGES[@]}"

build=${1:-"$root/build/release"}
folder=${2:-"$root"}
output="$root/docs/window.png"
jobs=$(foldtally_jobs)

if [ ! -f "$build/CMakeCache.txt" ]; then
	cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DFOLDTALLY_BUILD_TESTS=OFF >/dev/null
fi
cmake --build "$build" -j "$jobs" --target foldtally-window-demo >/dev/null
demo="$build/window/foldtally-window-demo"

work=$(mktemp -d)
xvfb_pid=""
demo_pid=""
cleanup() {
	[ -n "$demo_pid" ] && kill "$demo_pid" 2>/dev/null || true
	[ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
	rm -rf "$work"
}
trap cleanup EXIT INT TERM

# Xvfb picks a free display and writes its number once it is ready.
mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb_pid=$!
read -r number <"$work/display"
export DISPLAY=":$number"

# The window proposes a file in HOME; nothing is written unless Go is
# pressed, and nothing here presses it.
HOME="$work" "$demo" "$folder" &
demo_pid=$!

# Without a window manager the window sits exactly where it asked to be:
# centred, 451 x 181 pixels.
geometry=""
for _ in $(seq 100); do
	geometry=$(xwininfo -root -tree 2>/dev/null | sed -n 's/.*"Foldtally": ([^)]*)  *\([0-9x+-]*\).*/\1/p' | head -n 1)
	[ -n "$geometry" ] && break
	kill -0 "$demo_pid" 2>/dev/null || { echo "$0: the demo ended before its window showed" >&2; exit 1; }
	sleep 0.1
done
[ -n "$geometry" ] || { echo "$0: the window did not show" >&2; exit 1; }

# The window is mapped before it is drawn: take pictures until one shows
# the controls (many colours, where an undrawn window has one) and the next
# is the same.
mkdir -p "$(dirname "$output")"
previous=""
shot=""
for i in $(seq 100); do
	shot="$work/window-$i.ppm"
	import -window root "$work/screen.png"
	# One pass crops the window out and counts its colours.
	colours=$(convert "$work/screen.png" -crop "$geometry" +repage -write "$shot" -format %k info:)
	if [ -n "$previous" ] && cmp -s "$previous" "$shot"; then
		break
	fi
	previous=""
	[ "$colours" -gt 16 ] && previous="$shot"
done
[ -n "$previous" ] || { echo "$0: the window was not drawn" >&2; exit 1; }
convert "$shot" "$output"
echo "$output ($geometry)"
