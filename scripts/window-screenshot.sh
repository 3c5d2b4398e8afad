#!/bin/sh
# Takes a picture of the options window: starts a private Xvfb, opens the
# window with foldtally-window-demo on a folder, and saves the window's part
# of the screen as docs/window.png.
#
# Usage: scripts/window-screenshot.sh [BUILD_DIR [FOLDER]]
#   BUILD_DIR  a configured build tree (default: build); the demo is built
#              there if needed
#   FOLDER     the folder to open the window on (default: the source tree)
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build"}
folder=${2:-"$root"}
output="$root/docs/window.png"

for tool in Xvfb xwininfo import convert; do
	command -v "$tool" >/dev/null 2>&1 || { echo "$0: $tool is not installed" >&2; exit 1; }
done
cmake --build "$build" --target foldtally-window-demo >/dev/null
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
for _ in $(seq 50); do
	sleep 0.1
	geometry=$(xwininfo -root -tree 2>/dev/null | sed -n 's/.*"Foldtally": ([^)]*)  *\([0-9x+-]*\).*/\1/p' | head -n 1)
	[ -n "$geometry" ] && break
done
[ -n "$geometry" ] || { echo "$0: the window did not show" >&2; exit 1; }
sleep 0.5

mkdir -p "$(dirname "$output")"
import -window root "$work/screen.png"
convert "$work/screen.png" -crop "$geometry" +repage "$output"
echo "$output ($geometry)"
