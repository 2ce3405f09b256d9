#!/bin/sh
# Configures and builds one flavour of the project.
#   tools/build.sh [-j JOBS] [-t TARGET] [plain|address|thread|fuzz|package] [extra cmake arguments...]
# Build folders: build/ (plain), build-address/, build-thread/, build-fuzz/, build-package/
# (installed into /usr, no tests or benchmarks: what tools/package.sh packages).
# JOBS defaults to the number of processors; ccache is used when it is installed. -t builds
# only that target and what it needs (everything by default); it may be given more than once.
set -eu
cd "$(dirname "$0")/.."

usage="usage: tools/build.sh [-j JOBS] [-t TARGET] [plain|address|thread|fuzz|package]"
jobs="$(nproc)"
targets=""
while [ $# -gt 0 ]; do
	case "$1" in
	-j)
		jobs="${2:?$usage}"
		shift 2
		;;
	-t)
		targets="$targets --target ${2:?$usage}"
		shift 2
		;;
	*)
		break
		;;
	esac
done

flavour="${1:-plain}"
[ $# -gt 0 ] && shift

case "$flavour" in
plain)
	dir=build
	set -- -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
	;;
address | thread)
	dir="build-$flavour"
	set -- -DCMAKE_BUILD_TYPE=Debug -DRUMMIXFINDER_SANITIZE="$flavour" \
		-DRUMMIXFINDER_BUILD_BENCH=OFF "$@"
	;;
package)
	dir=build-package
	set -- -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
		-DRUMMIXFINDER_BUILD_TESTS=OFF -DRUMMIXFINDER_BUILD_BENCH=OFF "$@"
	;;
fuzz)
	dir=build-fuzz
	set -- -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
		-DRUMMIXFINDER_FUZZ=ON -DRUMMIXFINDER_BUILD_TESTS=OFF -DRUMMIXFINDER_BUILD_BENCH=OFF \
		-DRUMMIXFINDER_BUILD_GUI=OFF "$@"
	;;
*)
	echo "$usage" >&2
	exit 2
	;;
esac

if command -v ccache >/dev/null 2>&1; then
	# Paths relative to the checkout, so that clones in other folders share the cache.
	export CCACHE_BASEDIR="$PWD"
	set -- -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache "$@"
fi

cmake -S . -B "$dir" -G Ninja "$@"
# shellcheck disable=SC2086 # the targets are a word list on purpose
cmake --build "$dir" -j "$jobs" $targets
