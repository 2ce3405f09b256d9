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

. "$(dirname "$0")/desktop_session.sh"

printf 'Find the needle in the haystack\nno match here\nanother needle, "quoted"\n' \
	>"$root/tree/notes/todo.txt"
printf 'needle\n' >"$root/tree/notes/other.txt"
mkdir -p "$root/home/Documents"
start_program

wait_for_search_window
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

# The file types, in the combo box under the name: a click opens its list (a window of the
# program's own), Down and Enter choose CSV.
program_windows() {
	xdotool search --onlyvisible --class '^Rummixfinder$' 2>/dev/null | wc -l
}
xdotool windowactivate --sync "$panel" 2>/dev/null || true
eval "$(xdotool getwindowgeometry --shell "$panel")"
shown="$(program_windows)"
xdotool mousemove --window "$panel" $((WIDTH / 2)) $((HEIGHT - 28)) click 1
for _ in $(seq 1 300); do
	[ "$(program_windows)" -gt "$shown" ] && break
	sleep 0.1
done
[ "$(program_windows)" -gt "$shown" ] || { echo "the list of file types did not open" >&2; exit 1; }
sleep 0.5 # let it paint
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
