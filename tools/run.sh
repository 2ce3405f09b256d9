#!/bin/sh
# Installs what is missing, builds the program, the stand-ins it starts and the scripting
# client (not the test suites), and starts Rummixfinder with the given arguments (paths, or
# --help). `cmake --install build` then installs what was built.
set -eu
cd "$(dirname "$0")/.."
tools/install-deps.sh --run
# The program target brings its companions with it: the stand-ins and the scripting client.
tools/build.sh -t rummixfinder plain
exec build/app/rummixfinder "$@"
