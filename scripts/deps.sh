# Sourced by the other scripts: makes sure the Debian packages a step needs
# are installed. As root it installs what is missing; otherwise it prints
# the command to run and stops.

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

# What building needs.
FOLDTALLY_BUILD_PACKAGES=(g++ cmake make pkg-config libfltk1.3-dev libx11-dev libfontconfig-dev
	fonts-dejavu-core)
# What running the window needs at run time.
FOLDTALLY_RUN_PACKAGES=(xdg-utils fonts-urw-base35)
# What the tests need on top: GoogleTest, a virtual X server and its tools.
FOLDTALLY_TEST_PACKAGES=(libgtest-dev libgmock-dev googletest xvfb xdotool x11-utils x11-apps
	imagemagick binutils util-linux procps)
