#!/bin/sh
# Configures and builds one flavour of the project.
#   tools/build.sh [plain|address|thread|fuzz] [extra cmake arguments...]
# Build folders: build/ (plain), build-address/, build-thread/, build-fuzz/.
set -eu
cd "$(dirname "$0")/.."

flavour="${1:-plain}"
[ $# -gt 0 ] && shift

jobs="$(nproc)"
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
	echo "usage: tools/build.sh [plain|address|thread|fuzz]" >&2
	exit 2
	;;
esac

cmake -S . -B "$dir" -G Ninja "$@"
cmake --build "$dir" -j "$jobs"
