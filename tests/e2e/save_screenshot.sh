#!/bin/sh
# Starts rummixfinder on an X display of its own with a window manager (openbox), as on a
# desktop, searches a folder, opens File > Save Results from the keyboard (Ctrl+Shift+S), saves
# a screenshot of the save panel, opens its list of file types, chooses CSV (which puts .csv on
# the offered name), presses Enter, and checks the file that appears; then a screenshot of the
# window with the status line's word on the save. Fails when the panel does not appear or the
# file is not saved as CSV.
#   tests/e2e/save_screenshot.sh PROGRAM OUTPUT-FOLDER
set -eu
program="$(realpath "$1")"
out="$2"
mkdir -p "$out"
out="$(realpath "$out")"

for tool in Xvfb openbox xdotool import; do
	if ! command -v "$tool" >/dev/null 2>&1; then
		echo "$tool is missing (tools/install-deps.sh installs it)" >&2
		exit 77
	fi
done

root="$(mktemp -d)"
pid=""
wm=""
xvfb=""
cleanup() {
	# The program first (it saves its settings on the way out), then the desktop.
	if [ -n "$pid" ]; then
		kill "$pid" 2>/dev/null || true
		wait "$pid" 2>/dev/null || true
	fi
	for process in $wm $xvfb; do
		kill "$process" 2>/dev/null || true
		wait "$process" 2>/dev/null || true
	done
	rm -rf "$root"
}
trap cleanup EXIT

exec 3>"$root/display"
# -noreset: a server whose last client leaves resets, and refuses whoever connects meanwhile.
# -r and a long delay: no key repeats itself when a loaded machine delays the key's release.
Xvfb -displayfd 3 -screen 0 1024x700x24 -nolisten tcp -noreset -r -ardelay 60000 -dpi 96 \
	>/dev/null 2>&1 &
xvfb=$!
exec 3>&-
for _ in $(seq 1 600); do
	[ -s "$root/display" ] && break
	sleep 0.1
done
[ -s "$root/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
DISPLAY=":$(head -n 1 "$root/display")"
export DISPLAY

mkdir -p "$root/home" "$root/config" "$root/run" "$root/data" "$root/tree/notes"
chmod 700 "$root/run"
export HOME="$root/home" XDG_CONFIG_HOME="$root/config" XDG_RUNTIME_DIR="$root/run" \
	XDG_DATA_HOME="$root/data" QT_QPA_PLATFORM=xcb
openbox >"$root/openbox.log" 2>&1 &
wm=$!
# The window manager owns the screen once it has set its check window.
for _ in $(seq 1 600); do
	xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
	sleep 0.1
done

printf 'Find the needle in the haystack\nno match here\nanother needle, "quoted"\n' \
	>"$root/tree/notes/todo.txt"
printf 'needle\n' >"$root/tree/notes/other.txt"
mkdir -p "$root/home/Documents"
"$program" "$root/tree" >"$root/program.log" 2>&1 &
pid=$!

# The active window once it is one other than $1 (the window manager focuses new windows).
wait_for_new_active() {
	for _ in $(seq 1 600); do
		active="$(xdotool getactivewindow 2>/dev/null || true)"
		if [ -n "$active" ] && [ "$active" != "$1" ]; then
			echo "$active"
			return 0
		fi
		sleep 0.1
	done
	return 1
}

window=""
for _ in $(seq 1 600); do
	window="$(xdotool search --onlyvisible --name '^Rummixfinder: ' 2>/dev/null | head -n 1 || true)"
	[ -n "$window" ] && break
	sleep 0.1
done
[ -n "$window" ] || { echo "no window appeared" >&2; cat "$root/program.log" >&2; exit 1; }
# The search has ended when Save can be chosen; the panel's title tells that it opened. A
# loaded machine may show the window before its field takes keys: the search is typed again
# now and then until the panel comes.
panel=""
for attempt in $(seq 1 60); do
	panel="$(xdotool search --onlyvisible --name '^Save Results$' 2>/dev/null | head -n 1 || true)"
	[ -n "$panel" ] && break
	xdotool windowactivate --sync "$window" 2>/dev/null || true
	if [ $((attempt % 10)) -eq 1 ]; then
		sleep 0.5
		xdotool key ctrl+a
		xdotool type --delay 20 needle
		xdotool key Return
	fi
	sleep 1
	xdotool key ctrl+shift+s
	sleep 1
done
[ -n "$panel" ] || { echo "the save panel did not appear" >&2; cat "$root/program.log" >&2; exit 1; }
sleep 1 # let it paint
import -frame -window "$panel" "$out/save-panel.png"

# The file types, in the combo box under the name: a click opens it, Down and Enter choose CSV.
xdotool windowactivate --sync "$panel" 2>/dev/null || true
eval "$(xdotool getwindowgeometry --shell "$panel")"
xdotool mousemove --window "$panel" $((WIDTH / 2)) $((HEIGHT - 28)) click 1
sleep 1
import -window root "$out/save-panel-types.png"
xdotool key Down Return
sleep 1
import -frame -window "$panel" "$out/save-panel-csv.png"
# Enter presses Save, with the name the panel now offers.
xdotool key Return
for _ in $(seq 1 300); do
	[ -s "$root/home/Search results.csv" ] && break
	sleep 0.1
done
[ -s "$root/home/Search results.csv" ] || { echo "no Search results.csv was saved" >&2; ls -la "$root/home" >&2; exit 1; }
head -n 1 "$root/home/Search results.csv" | grep -q '^path,line,text' ||
	{ echo "Search results.csv is not CSV:" >&2; cat "$root/home/Search results.csv" >&2; exit 1; }
grep -q '"another needle, ""quoted"""' "$root/home/Search results.csv" ||
	{ echo "Search results.csv lacks the quoted line:" >&2; cat "$root/home/Search results.csv" >&2; exit 1; }
sleep 1
import -frame -window "$window" "$out/saved.png"
cp "$root/home/Search results.csv" "$out/found.csv"
echo "saved $out/save-panel.png $out/save-panel-types.png $out/save-panel-csv.png $out/saved.png"
