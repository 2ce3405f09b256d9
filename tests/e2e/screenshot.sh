#!/bin/sh
# Starts rummixfinder on a fixture folder on an X display, types a
# search text, starts the search with Enter, shows the lines with Command+L and saves a
# screenshot of the screen. Runs on an Xvfb display of its own.
#   tests/e2e/screenshot.sh PROGRAM OUTPUT.png
set -eu
program="$(realpath "$1")"
output="$2"

. "$(dirname "$0")/xvfb_display.sh"
start_xvfb
mkdir -p "$root/home" "$root/config" "$root/run" "$root/data" "$root/tree/src" "$root/tree/notes"
chmod 700 "$root/run"
printf 'int main()\n{\n\treturn needle(42);\n}\n' >"$root/tree/src/main.c"
printf '/* the needle helper */\nint needle(int x);\n' >"$root/tree/src/needle.h"
printf 'Buy milk\nFind the needle in the haystack\nCall home\n' >"$root/tree/notes/todo.txt"
printf 'nothing to see here\n' >"$root/tree/notes/other.txt"

export HOME="$root/home" XDG_CONFIG_HOME="$root/config" XDG_RUNTIME_DIR="$root/run" \
	XDG_DATA_HOME="$root/data" QT_QPA_PLATFORM=xcb
"$program" "$root/tree" &
pid=$!

window=""
for _ in $(seq 1 600); do
	window="$(xdotool search --onlyvisible --name '^Rummixfinder: ' 2>/dev/null | head -n 1 || true)"
	[ -n "$window" ] && break
	sleep 0.1
done
[ -n "$window" ] || { echo "no window appeared" >&2; exit 1; }

xdotool windowmove "$window" 40 30 windowsize "$window" 640 420
xdotool windowfocus --sync "$window"
xdotool type --delay 20 needle
xdotool key Return
sleep 2
xdotool key ctrl+l
sleep 1
import -window root "$output"
echo "saved $output"
