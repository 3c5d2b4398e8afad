# Sourced by the other scripts: makes sure the Debian packages a step needs
# are installed (as root it installs what is missing; otherwise it prints
# the command to run and stops), and holds what the scripts share.

# How many compilers and tests run at once: FOLDTALLY_JOBS, or one per CPU.
foldtally_jobs() {
	echo "${FOLDTALLY_JOBS:-$(nproc 2>/dev/null || echo 2)}"
}

# foldtally_logged LOG WHAT COMMAND...: runs COMMAND with its output added
# to LOG; on failure shows the log (the compiler's messages) and stops,
# saying WHAT failed.
foldtally_logged() {
	local log=$1 what=$2
	shift 2
	if ! "$@" >>"$log" 2>&1; then
		cat "$log" >&2
		echo "$0: $what failed; the output above is in $log" >&2
		exit 1
	fi
}

foldtally_require_packages() {
	local missing=()
	local package
	for package in "$@"; do
		if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
			missing+=("$package")
		fi
	done
	[ ${#missing[@]} -eq 0 ] && return 0
	if [ "$(id -u)" -eq 0 ]; then
		echo "Installing Debian packages: ${missing[*]}"
		export DEBIAN_FRONTEND=noninteractive
		apt-get update -q </dev/null >/dev/null || apt-get update -q </dev/null
		apt-get install -y -q --no-install-recommends "${missing[@]}" </dev/null
	else
		echo "These Debian packages are missing: ${missing[*]}" >&2
		echo "Install them with:" >&2
		echo "  sudo apt-get install ${missing[*]}" >&2
		exit 1
	fi
}

# Every Debian package that a script, a build step or a test uses, beyond
# the Essential ones (bash, coreutils, sed, grep, tar, ...) that every
# Debian system has.

# What building and installing needs (gzip compresses the manual pages,
# zlib the page form's data).
FOLDTALLY_BUILD_PACKAGES=(g++ cmake make pkg-config libfltk1.3-dev libx11-dev libxft-dev
	libfontconfig-dev fonts-dejavu-core gzip zlib1g-dev)
# What running the window needs at run time.
FOLDTALLY_RUN_PACKAGES=(xdg-utils fonts-urw-base35)
# What the tests need on top: GoogleTest, a virtual X server and its tools,
# the tools that check the installed desktop entry, manual pages and
# completion, the time zone database that the local-time tests compare
# zones with, a font with CJK glyphs for the test of text in any script (and
# fc-list, which finds it), the formatter whose output the sources must
# match (git lists them), strace, which injects failing system calls into
# the command line, chattr (e2fsprogs), which makes a file immutable, and
# ncdu and gdu, which load the ncdu form back and scan the same tree to
# compare; util-linux brings unshare and mount, for a folder bound inside
# itself; eslint checks the page's viewer, and Chromium with its driver and
# Selenium use the pages in a real browser (both reach the other by the
# name "localhost", which libnss-myhostname resolves on a system without
# /etc/hosts, such as a bare debootstrap root); python3 reads the CSV form back
# with its csv module; tmux is the terminal that the progress line is
# drawn in.
FOLDTALLY_TEST_PACKAGES=(libgtest-dev libgmock-dev googletest xvfb xdotool x11-utils x11-apps
	imagemagick binutils util-linux procps desktop-file-utils groff-base bash-completion tzdata
	fonts-wqy-microhei fontconfig clang-format git strace e2fsprogs ncdu gdu eslint chromium
	chromium-driver libnss-myhostname python3-selenium python3 tmux)
# What making the Debian package needs on top of building: CPack's DEB
# generator reads the installed files' types with file, and
# dpkg-shlibdeps finds the libraries the binaries need.
FOLDTALLY_PACKAGE_PACKAGES=(dpkg-dev file)
# What checking an installed package needs (desktop-file-validate,
# update-desktop-database, gio); the package itself brings xdg-utils.
FOLDTALLY_PACKAGE_CHECK_PACKAGES=(desktop-file-utils libglib2.0-bin)
# What taking the window's picture needs on top of building.
FOLDTALLY_SCREENSHOT_PACKAGES=(xvfb x11-utils imagemagick)
