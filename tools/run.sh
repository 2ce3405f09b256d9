#!/bin/sh
# Installs what is missing, builds, and starts Rummixfinder with the given paths.
set -eu
cd "$(dirname "$0")/.."
tools/install-deps.sh
tools/build.sh plain
if [ ! -x build/app/rummixfinder ]; then
	echo "Build finished; the program itself is not built yet, so there is nothing to start." >&2
	exit 0
fi
exec build/app/rummixfinder "$@"
