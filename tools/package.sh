#!/bin/sh
# Makes a Debian package of Rummixfinder: the program, the stand-ins it starts, the scripting
# client, the desktop entries, icons and the context-menu command. The run-time dependencies of
# the binaries come from dpkg-shlibdeps; the commands the program starts are added to them.
#
#   tools/package.sh [-j JOBS] [-b BUILD_DIR] [-o OUT_DIR]
#
# Without -b, installs what building needs and builds the program and what it installs in
# build-package/ with Debian's hardening flags (JOBS compile jobs, one per processor by default). With -b, packages that build as it is (built
# with at least the rummixfinder target). Writes OUT_DIR/rummixfinder_VERSION_ARCH.deb (the
# checkout's folder by default) and prints its path. Install it with
# `sudo apt install ./rummixfinder_*.deb`; `sudo apt remove rummixfinder` takes it out again.
set -eu

here="$(cd "$(dirname "$0")/.." && pwd)"
usage="usage: tools/package.sh [-j JOBS] [-b BUILD_DIR] [-o OUT_DIR]"
build=""
out="$here"
jobs="$(nproc)"
while getopts "j:b:o:h" option; do
	case "$option" in
	j) jobs="$OPTARG" ;;
	b) build="$(cd "$OPTARG" && pwd)" ;;
	o) out="$(mkdir -p "$OPTARG" && cd "$OPTARG" && pwd)" ;;
	*)
		echo "$usage" >&2
		exit 2
		;;
	esac
done
shift $((OPTIND - 1))
[ $# -eq 0 ] || {
	echo "$usage" >&2
	exit 2
}

for tool in dpkg-deb dpkg-shlibdeps dpkg-architecture; do
	if ! command -v "$tool" >/dev/null 2>&1; then
		echo "package: $tool is missing (it comes with dpkg-dev: tools/install-deps.sh)" >&2
		exit 1
	fi
done

if [ -z "$build" ]; then
	"$here/tools/install-deps.sh" --run
	build="$here/build-package"
	# Debian's own compiler and linker flags (hardening included), as a Debian build uses.
	export DEB_BUILD_MAINT_OPTIONS=hardening=+all
	CFLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CFLAGS)"
	CXXFLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
	LDFLAGS="$(dpkg-buildflags --get LDFLAGS)"
	export CFLAGS CXXFLAGS LDFLAGS
	"$here/tools/build.sh" -j "$jobs" -t rummixfinder package
fi
if [ ! -f "$build/CMakeCache.txt" ]; then
	echo "package: $build is not a build folder" >&2
	exit 1
fi

cache_value() {
	sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"
}
version="$(cache_value CMAKE_PROJECT_VERSION)"
architecture="$(dpkg-architecture -qDEB_HOST_ARCH)"
if [ -z "$version" ]; then
	echo "package: $build names no project version" >&2
	exit 1
fi

# The About box's credits name the maintainers; the package names the same ones.
credit() {
	sed -n "s/^$1: *//p" "$here/desktop/credits" | head -n 1
}
maintainer="$(credit maintainer) <$(credit maintainer-email)>"
creator="$(credit creator) <$(credit creator-email)>"

work="$(mktemp -d "${TMPDIR:-/tmp}/rummixfinder-package.XXXXXX")"
trap 'rm -rf "$work"' EXIT INT TERM
root="$work/root"
umask 022

DESTDIR="$root" cmake --install "$build" --prefix /usr --strip >"$work/install.log" || {
	cat "$work/install.log" >&2
	echo "package: the install failed; build the program first (tools/build.sh plain)" >&2
	exit 1
}
# Root owns every installed file, so the service menu needs no executable bit (KDE asks for
# one only outside root's folders); everything else as packages have it.
find "$root" -type d -exec chmod 0755 {} +
find "$root" -type f -exec chmod go-w {} +
chmod 0644 "$root/usr/share/kio/servicemenus/rummixfinder-servicemenu.desktop"

# The decoder's front is static on purpose: it starts for every searched file and calls only
# the kernel, so that its start costs nothing of a C library's.
overrides="$root/usr/share/lintian/overrides"
mkdir -p "$overrides"
cat >"$overrides/rummixfinder" <<EOF
# Started for every searched file; it calls only the kernel, so that its start costs nothing
# of a C library's. Other files go to rummixfinder-decode-full, which is linked as usual.
rummixfinder: statically-linked-binary [usr/libexec/rummixfinder/rummixfinder-decode]
EOF

# The time of the sources, so that a package built twice from them is the same.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
	SOURCE_DATE_EPOCH="$(git -C "$here" log -1 --format=%ct 2>/dev/null || date +%s)"
fi
export SOURCE_DATE_EPOCH
doc="$root/usr/share/doc/rummixfinder"
mkdir -p "$doc"
cat >"$doc/copyright" <<EOF
Rummixfinder: searches the contents of files and shows the matching lines.

Copyright (C) $(date -u -d "@$SOURCE_DATE_EPOCH" +%Y) $creator
and the contributors named in /usr/share/rummixfinder/credits.
Maintained by $maintainer.
EOF
cat >"$work/changelog" <<EOF
rummixfinder ($version) unstable; urgency=medium

  * Built from the Rummixfinder source tree, version $version.

 -- $maintainer  $(LC_ALL=C date -u -R -d "@$SOURCE_DATE_EPOCH")
EOF
gzip -9n <"$work/changelog" >"$doc/changelog.gz"
find "$root" -newermt "@$SOURCE_DATE_EPOCH" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +

# The shared libraries that the binaries need, as Debian's packages provide them.
mkdir -p "$work/source/debian"
printf 'Source: rummixfinder\n\nPackage: rummixfinder\nArchitecture: any\n' \
	>"$work/source/debian/control"
binaries="$(find "$root/usr/bin" "$root/usr/libexec" -type f -exec sh -c \
	'for f; do head -c 4 "$f" | grep -q "ELF" && echo "$f"; done' sh {} +)"
# shellcheck disable=SC2086 # one path per word (the install's paths hold no blanks)
shlibs="$(cd "$work/source" && dpkg-shlibdeps -O $binaries 2>"$work/shlibdeps.log")" || {
	cat "$work/shlibdeps.log" >&2
	exit 1
}
depends="${shlibs#shlibs:Depends=}"
# What the program starts or reads at run time: the context-menu command (python3), the
# preferred application (xdg-open), and the MIME database for "Text files only".
depends="$depends, python3, xdg-utils, shared-mime-info"

mkdir -p "$root/DEBIAN"
(cd "$root" && find usr -type f | LC_ALL=C sort | xargs md5sum) >"$root/DEBIAN/md5sums"
chmod 0644 "$root/DEBIAN/md5sums"
installed_size="$(du -sk --exclude=DEBIAN "$root" | cut -f 1)"
cat >"$root/DEBIAN/control" <<EOF
Package: rummixfinder
Version: $version
Architecture: $architecture
Maintainer: $maintainer
Installed-Size: $installed_size
Depends: $depends
Recommends: x-terminal-emulator
Suggests: nautilus | nemo | thunar | dolphin
Section: utils
Priority: optional
Description: search the contents of files and show the matching lines
 Rummixfinder searches the files and folders you choose for a text and
 lists each matching file with its matching lines beneath it. Start it on a
 folder or a selection from the file manager's context menu, drop files on
 its window or name them on the command line. Results open in your text
 editor at the matching line, can be copied, shown in the file manager or
 used to narrow the next search. Files in UTF-8, Shift-JIS, EUC-JP or JIS
 are searched as text.
 .
 The package carries the editor and file manager links that the program
 starts, and rummixfinder-script, which sends scripting requests to a
 running Rummixfinder.
EOF
chmod 0644 "$root/DEBIAN/control"

package="$out/rummixfinder_${version}_${architecture}.deb"
dpkg-deb --root-owner-group -Zxz --build "$root" "$package" >/dev/null
echo "$package"
