#!/bin/sh
# Time from exec to the first window shown on an X display (Xvfb when none is given): the
# median of several runs, each in a private home.
#   bench/window_rows/startup.sh PROGRAM [RUNS]
set -eu
program="$(realpath "$1")"
runs="${2:-7}"
if [ -z "${DISPLAY:-}" ]; then
	exec xvfb-run -a -s "-screen 0 1024x700x24" "$0" "$@"
fi
times=""
for _ in $(seq 1 "$runs"); do
	root="$(mktemp -d)"
	mkdir -p "$root/home" "$root/config" "$root/run"
	chmod 700 "$root/run"
	start=$(date +%s%N)
	HOME="$root/home" XDG_CONFIG_HOME="$root/config" XDG_RUNTIME_DIR="$root/run" \
		QT_QPA_PLATFORM=xcb "$program" &
	pid=$!
	# Poll every 10 ms (xdotool's own --sync waits half a second between looks).
	until xdotool search --onlyvisible --name '^Rummixfinder$' >/dev/null 2>&1; do
		sleep 0.01
	done
	end=$(date +%s%N)
	kill "$pid"
	wait "$pid" 2>/dev/null || true
	rm -rf "$root"
	times="$times $(((end - start) / 1000000))"
done
median=$(echo "$times" | tr ' ' '\n' | sed '/^$/d' | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')
echo "startup to first window, ms:$times; median $median ms"
