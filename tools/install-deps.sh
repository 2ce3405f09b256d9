#!/bin/sh
# Installs the Debian 12 packages that building, running and testing Rummixfinder need.
# Runs apt-get only for what is missing; uses sudo when not root.
#   tools/install-deps.sh [--run]   (--run: leave out what only the tests use)
set -eu

PACKAGES="build-essential cmake ninja-build pkg-config git
  libgtest-dev libgmock-dev libbenchmark-dev
  libmagic-dev libmagic-mgc file attr shared-mime-info libgit2-dev
  qt6-base-dev qt6-base-dev-tools libgl-dev
  clang libclang-rt-14-dev clang-format
  xvfb xauth x11-utils xdotool imagemagick fonts-noto-cjk fonts-dejavu-core
  dbus dbus-x11 python3 python3-dbus python3-gi
  xdg-utils desktop-file-utils
  libsystemd-dev"
# Only the tests use these: a light window manager, so that screenshots under Xvfb show windows
# framed and placed as on a desktop; a real file manager for showing results in it; the
# accessibility bus and Debian's Python binding of it, to read the window as a screen reader does;
# Debian's package checker, for the package that tools/package.sh makes, and GLib's launcher,
# to start the program from its menu entry as a desktop does.
TEST_PACKAGES="openbox thunar at-spi2-core python3-pyatspi gir1.2-atspi-2.0 lintian
  libglib2.0-bin"
if [ "${1:-}" != "--run" ]; then
	PACKAGES="$PACKAGES $TEST_PACKAGES"
fi

missing=""
for package in $PACKAGES; do
	if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
		missing="$missing $package"
	fi
done

if [ -z "$missing" ]; then
	exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
	SUDO=""
else
	SUDO="sudo"
fi
echo "Installing:$missing"
$SUDO apt-get update
# shellcheck disable=SC2086
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends $missing
