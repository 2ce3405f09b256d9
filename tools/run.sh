#!/bin/sh
# Installs what is missing, builds the program and the stand-ins it starts (not the test
# suites), and starts Rummixfinder with the given arguments (paths, or --help).
set -eu
cd "$(dirname "$0")/.."
tools/install-deps.sh --run
# The program target brings the stand-ins it starts (its companions) with it.
tools/build.sh -t rummixfinder plain
if [ ! -x build/app/rummixfinder ]; then
	echo "Build finished; the program itself is not built yet, so there is nothing to start." >&2
	exit 0
fi
exec build/app/rummixfinder "$@"
