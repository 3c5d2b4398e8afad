#!/usr/bin/env bash
# Makes the Debian package of Foldtally, and checks one on this machine.
#
#   scripts/package.sh                 build build/package/foldtally_VERSION_ARCH.deb
#   scripts/package.sh --check [DEB]   install DEB (default: the one built) with
#                                      apt-get, check it, and remove it again
#
# The package installs under /usr: both programs, the kits and the add-on
# file in /usr/lib/<multiarch>/foldtally, the desktop entry, icons,
# file-manager menu entries, manual pages and bash completion. Its dependencies are those
# dpkg-shlibdeps finds for the binaries, plus xdg-utils and the fonts.
#
# FOLDTALLY_JOBS sets how many compilers run at once (default: the number
# of CPUs).
#
# --check changes the system it runs on (it installs and removes the
# package, and the Debian packages the check itself needs): run it as root
# on a machine made for trying things, such as a fresh container. It stops
# at the first check that fails, with exit status 1.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=deps.sh
source "$here/scripts/deps.sh"

build="$here/build/package"
jobs=$(foldtally_jobs)

build_package() {
	cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
		-DFOLDTALLY_BUILD_TESTS=OFF -DFOLDTALLY_SANITIZE=OFF &&
		cmake --build "$build" -j "$jobs" &&
		rm -f "$build"/foldtally_*.deb &&
		(cd "$build" && cpack -G DEB)
}

make_package() {
	foldtally_require_packages "${FOLDTALLY_BUILD_PACKAGES[@]}" "${FOLDTALLY_PACKAGE_PACKAGES[@]}"
	local log="$build.log"
	mkdir -p "$build"
	# A new cache: the package is made with these settings alone, whatever
	# an earlier configuration left.
	rm -f "$build/CMakeCache.txt"
	echo "Building the package in $build (log: $log)"
	# For /usr, the kits and the add-on go to Debian's multiarch folder
	# (/usr/lib/x86_64-linux-gnu/foldtally on amd64), as GNUInstallDirs
	# chooses; see cmake/Packaging.cmake.
	: >"$log"
	foldtally_logged "$log" "making the package" build_package
	local package
	package=$(ls "$build"/foldtally_*.deb)
	echo "$package"
	dpkg-deb --field "$package" Package Version Architecture Depends
}

fail() {
	echo "FAILED: $*" >&2
	exit 1
}

check_package() {
	local package=${1:-}
	if [ -z "$package" ]; then
		package=$(ls "$build"/foldtally_*.deb 2>/dev/null | head -n 1 || true)
		[ -n "$package" ] || fail "no package in $build: run $0 first"
	fi
	[ -f "$package" ] || fail "$package does not exist"
	package=$(cd "$(dirname "$package")" && pwd)/$(basename "$package")
	[ "$(id -u)" -eq 0 ] || fail "--check installs the package: run it as root"
	if dpkg-query -W -f='${Status}' foldtally 2>/dev/null | grep -q 'ok installed'; then
		fail "foldtally is already installed here; --check wants a machine without it"
	fi
	foldtally_require_packages "${FOLDTALLY_PACKAGE_CHECK_PACKAGES[@]}"
	# Global, for the trap that runs once the function has returned.
	work=$(mktemp -d)
	trap 'rm -rf "$work"' EXIT

	echo "=== apt-get install $package"
	DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "$package" \
		</dev/null
	dpkg-query -W -f='${Package} ${Version}: ${Status}\nDepends: ${Depends}\n' foldtally
	dpkg -L foldtally | sort >"$work/files"

	echo "=== the installed programs"
	mkdir -p "$work/tree/sub"
	: >"$work/tree/sub/only"
	local listing
	listing=$(foldtally-list "$work/tree") || fail "foldtally-list exited with $?"
	[ "$listing" = "$(printf 'sub\n\t`--only')" ] || fail "foldtally-list printed: $listing"
	echo "ok: foldtally-list lists a tree"
	foldtally --version | grep -qx "foldtally [0-9.]*" || fail "foldtally --version"
	foldtally --help >/dev/null || fail "foldtally --help"
	local status=0
	env -u DISPLAY foldtally "$work/tree" 2>"$work/err" || status=$?
	[ $status -eq 1 ] && grep -q display "$work/err" ||
		fail "foldtally without a display: status $status, $(cat "$work/err")"
	echo "ok: foldtally runs, and without a display says so"
	local addon rescomp
	addon=$(grep '/foldtally/add-ons/Tracker/Foldtally$' "$work/files") || fail "no add-on file"
	rescomp=$(grep '/foldtally/foldtally-rescomp$' "$work/files") || fail "no foldtally-rescomp"
	if ldd /usr/bin/foldtally /usr/bin/foldtally-list "$addon" | grep 'not found'; then
		fail "libraries are missing"
	fi
	echo "ok: every library the programs and the add-on need is installed"
	"$rescomp" --check "$addon" || fail "the add-on lacks its resources"
	gzip -dc /usr/share/man/man1/foldtally.1.gz | sed 's/\\-/-/g' | grep -qF "$addon" ||
		fail "foldtally(1) does not name $addon"
	for page in foldtally foldtally-list; do
		gzip -dc "/usr/share/man/man1/$page.1.gz" | grep -q "^\.TH " || fail "manual page $page"
	done
	[ -f /usr/share/bash-completion/completions/foldtally-list ] || fail "bash completion"
	echo "ok: manual pages and bash completion"

	echo "=== the desktop entry"
	local entry=/usr/share/applications/foldtally.desktop
	local report
	report=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate: $report"
	[ -z "$report" ] || fail "desktop-file-validate: $report"
	echo "ok: desktop-file-validate reports nothing on $entry"
	update-desktop-database /usr/share/applications
	local opener
	opener=$(xdg-mime query default inode/directory)
	case "$opener" in
		*foldtally*) fail "xdg-mime query default inode/directory answers $opener" ;;
	esac
	if grep -q foldtally /usr/share/applications/mimeinfo.cache 2>/dev/null; then
		fail "the desktop database offers foldtally for a type"
	fi
	echo "ok: after update-desktop-database, folders open with '${opener:-no program}'"
	local offered
	offered=$(gio mime inode/directory 2>&1 || true)
	case "$offered" in
		*foldtally*) fail "gio mime inode/directory offers foldtally: $offered" ;;
	esac
	echo "ok: gio offers no foldtally for folders ($(echo "$offered" | head -n 1))"

	echo "=== apt-get remove foldtally"
	DEBIAN_FRONTEND=noninteractive apt-get remove -y -q foldtally </dev/null
	if dpkg-query -W -f='${Status}' foldtally 2>/dev/null | grep -qv 'not-installed'; then
		fail "dpkg still knows foldtally: $(dpkg-query -W -f='${Status}' foldtally)"
	fi
	local left=()
	local path
	while IFS= read -r path; do
		# The folders of the base system stay; every file, and every folder
		# that only the package used, goes.
		if [ -e "$path" ] && ! { [ -d "$path" ] && [ -n "$(ls -A "$path")" ]; }; then
			left+=("$path")
		fi
	done <"$work/files"
	[ ${#left[@]} -eq 0 ] || fail "left behind: ${left[*]}"
	local strays
	strays=$(find / -xdev \( -path /proc -o -path /sys -o -path /dev -o -path /var/log \
		-o -path "$here" -o -path "$(dirname "$package")" \) -prune -o -iname '*foldtally*' -print)
	[ -z "$strays" ] || fail "left behind: $strays"
	echo "ok: nothing of foldtally is left (apt-get autoremove removes what it pulled in)"
	echo "The package checks out: $package"
}

case "${1:-}" in
	"") make_package ;;
	--check) check_package "${2:-}" ;;
	*)
		echo "usage: $0 [--check [DEB]]" >&2
		exit 2
		;;
esac
