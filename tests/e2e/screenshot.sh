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
use_private_home
mkdir -p "$root/tree/src" "$root/tree/notes"
printf 'int main()\n{\n\treturn needle(42);\n}\n' >"$root/tree/src/main.c"
printf '/* the needle helper */\nint needle(int x);\n' >"$root/tree/src/needle.h"
printf 'Buy milk\nFind the needle in the haystack\nCall home\n' >"$root/tree/notes/todo.txt"
printf 'nothing to see here\n' >"$root/tree/notes/other.txt"
start_program
wait_for_search_window

xdotool windowmove "$window" 40 30 windowsize "$window" 640 420
xdotool windowfocus --sync "$window"
xdotool type --delay 20 needle
xdotool key Return
sleep 2
xdotool key ctrl+l
sleep 1
import -window root "$output"
echo "saved $output"
