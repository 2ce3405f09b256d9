#!/bin/sh
# Runs every libFuzzer target of a fuzz build for a number of seconds each.
#   tools/fuzz.sh [build-dir] [seconds]
set -eu
cd "$(dirname "$0")/.."
dir="${1:-build-fuzz}"
seconds="${2:-60}"
found=0
for target in "$dir"/fuzz/*_fuzzer; do
	[ -x "$target" ] || continue
	found=1
	name="$(basename "$target")"
	corpus="$dir/fuzz/$name.corpus"
	mkdir -p "$corpus"
	seeds="fuzz/$name.seeds"
	[ -d "$seeds" ] || seeds=""
	echo "fuzzing $name for ${seconds}s"
	"$target" -max_total_time="$seconds" -print_final_stats=1 "$corpus" $seeds
done
if [ "$found" -eq 0 ]; then
	echo "no fuzz targets in $dir/fuzz" >&2
	exit 1
fi
