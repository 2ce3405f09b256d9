#!/bin/sh
# Starts the real program on a private X display (Xvfb), as a user would, searches a folder
# and takes a screenshot of the screen with ImageMagick's import.
#
#   tools/screenshot.sh [-b build-dir] [-o out.png] [-t "search text"] [-g WxH] [-c] [-r]
#                       [folder]
#
# -g: the window's size (as the user would drag it), -c: leave the matching lines collapsed
# (Show Lines off), -r: the whole screen rather than the window. Without a folder, a small
# folder of sample files is made and searched. The program runs with
# a home and runtime folder of its own, so the user's settings are never touched. Needs xvfb,
# xdotool and imagemagick (tools/install-deps.sh installs them).
set -eu

here="$(cd "$(dirname "$0")/.." && pwd)"
build="$here/build"
out="$here/screenshot.png"
text="needle"
geometry="760x480"
show_lines=1
whole_screen=0
while getopts "b:o:t:g:crh" option; do
	case "$option" in
	b) build="$OPTARG" ;;
	o) out="$OPTARG" ;;
	t) text="$OPTARG" ;;
	g) geometry="$OPTARG" ;;
	c) show_lines=0 ;;
	r) whole_screen=1 ;;
	*)
		sed -n '2,13p' "$0" >&2
		exit 2
		;;
	esac
done
shift $((OPTIND - 1))

program="$build/app/rummixfinder"
if [ ! -x "$program" ]; then
	echo "screenshot: $program is not built yet (tools/build.sh plain)" >&2
	exit 1
fi
for tool in Xvfb xdotool import; do
	if ! command -v "$tool" >/dev/null 2>&1; then
		echo "screenshot: $tool is missing (tools/install-deps.sh)" >&2
		exit 1
	fi
done
case "$out" in
/*) ;;
*) out="$(pwd)/$out" ;;
esac

# Everything the run makes lives in one private folder, removed at the end.
work="$(mktemp -d "${TMPDIR:-/tmp}/rummixfinder-screenshot.XXXXXX")"
xvfb_pid=""
app_pid=""
launcher_pid=""
cleanup() {
	# The program first, while its display is still there, then the display.
	if [ -n "$app_pid" ]; then
		kill "$app_pid" 2>/dev/null || true
		waited=0
		while kill -0 "$app_pid" 2>/dev/null && [ "$waited" -lt 50 ]; do
			sleep 0.1
			waited=$((waited + 1))
		done
	fi
	[ -n "$launcher_pid" ] && wait "$launcher_pid" 2>/dev/null || true
	[ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
	[ -n "$xvfb_pid" ] && wait "$xvfb_pid" 2>/dev/null || true
	rm -rf "$work"
}
trap cleanup EXIT INT TERM

mkdir -p "$work/home" "$work/config" "$work/data" "$work/cache" "$work/runtime"
chmod 700 "$work/runtime"

if [ $# -gt 0 ]; then
	target="$1"
else
	target="$work/home/Sample project"
	mkdir -p "$target/src" "$target/notes"
	cat >"$target/src/main.c" <<'EOF'
#include <stdio.h>

/* Finds the needle in the haystack. */
int main(void)
{
	const char *needle = "needle";
	printf("looking for %s\n", needle);
	return 0;
}
EOF
	cat >"$target/src/search.h" <<'EOF'
#pragma once
// Every needle has its haystack.
int find_needle(const char *haystack, const char *needle);
EOF
	printf 'Shopping list\n- thread\n- a needle\n- buttons\n' >"$target/notes/todo.txt"
	printf 'Nothing to see here.\n' >"$target/notes/empty.txt"
	printf 'Ein N\303\244hnadel: needle auf Deutsch hei\303\237t Nadel.\n' >"$target/notes/deutsch.txt"
fi

# A free display number, chosen by Xvfb itself; no TCP, local clients only.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset -dpi 96 >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
waited=0
while [ ! -s "$work/display" ]; do
	sleep 0.1
	waited=$((waited + 1))
	if [ "$waited" -gt 100 ] || ! kill -0 "$xvfb_pid" 2>/dev/null; then
		echo "screenshot: Xvfb did not start:" >&2
		cat "$work/xvfb.log" >&2
		exit 1
	fi
done
display=":$(head -n 1 "$work/display")"

run_env() {
	env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u SESSION_MANAGER \
		DISPLAY="$display" HOME="$work/home" XDG_CONFIG_HOME="$work/config" \
		XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache" XDG_RUNTIME_DIR="$work/runtime" \
		"$@"
}

# A private session bus when one can be had, so nothing reaches the user's desktop.
# The program's own id is written down so that exactly it can be ended afterwards.
launcher=""
if command -v dbus-run-session >/dev/null 2>&1; then
	launcher="dbus-run-session --"
fi
# shellcheck disable=SC2086 # the launcher is a word list on purpose
run_env $launcher sh -c 'echo $$ >"$1"; shift; exec "$@"' sh "$work/program.pid" \
	"$program" "$target" >"$work/program.log" 2>&1 &
launcher_pid=$!
waited=0
while [ ! -s "$work/program.pid" ] && [ "$waited" -lt 100 ]; do
	sleep 0.1
	waited=$((waited + 1))
done
app_pid="$(cat "$work/program.pid" 2>/dev/null || echo "$launcher_pid")"

xdo() {
	DISPLAY="$display" xdotool "$@"
}

window=""
waited=0
while [ -z "$window" ]; do
	window="$(xdo search --onlyvisible --name "Rummixfinder" 2>/dev/null | head -n 1 || true)"
	[ -n "$window" ] && break
	sleep 0.2
	waited=$((waited + 1))
	if [ "$waited" -gt 100 ] || ! kill -0 "$app_pid" 2>/dev/null; then
		echo "screenshot: the window did not appear; the program said:" >&2
		cat "$work/program.log" >&2
		exit 1
	fi
done

sleep 0.5
width="${geometry%x*}"
height="${geometry#*x}"
xdo windowsize "$window" "$width" "$height" 2>/dev/null || true
sleep 0.3
# Type the search text into the focused search field and press Enter (the default button).
xdo windowfocus --sync "$window" 2>/dev/null || true
xdo type --delay 40 "$text"
sleep 0.3
xdo key Return
# Let the search run and the results arrive.
sleep 2.5
if [ "$show_lines" = 1 ]; then
	# "Show Lines", through its menu shortcut.
	xdo key ctrl+l
	sleep 0.5
fi

if [ "$whole_screen" = 1 ]; then
	import -display "$display" -window root "$out"
else
	import -display "$display" -window "$window" "$out"
fi
echo "screenshot: $out"
