#!/bin/sh
# Configures and builds one flavour of the project.
#   tools/build.sh [-j JOBS] [plain|address|thread|fuzz] [extra cmake arguments...]
# Build folders: build/ (plain), build-address/, build-thread/, build-fuzz/.
# JOBS defaults to the number of processors; ccache is used when it is installed.
set -eu
cd "$(dirname "$0")/.."

jobs="$(nproc)"
if [ "${1:-}" = "-j" ]; then
	jobs="${2:?usage: tools/build.sh [-j JOBS] [flavour]}"
	shift 2
fi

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
fuzz)
	dir=build-fuzz
	set -- -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
		-DRUMMIXFINDER_FUZZ=ON -DRUMMIXFINDER_BUILD_TESTS=OFF -DRUMMIXFINDER_BUILD_BENCH=OFF \
		-DRUMMIXFINDER_BUILD_GUI=OFF "$@"
	;;
*)
	echo "usage: tools/build.sh [-j JOBS] [plain|address|thread|fuzz]" >&2
	exit 2
	;;
esac

if command -v ccache >/dev/null 2>&1; then
	# Paths relative to the checkout, so that clones in other folders share the cache.
	export CCACHE_BASEDIR="$PWD"
	set -- -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache "$@"
fi

cmake -S . -B "$dir" -G Ninja "$@"
cmake --build "$dir" -j "$jobs"
