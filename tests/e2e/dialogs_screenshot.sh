#!/bin/sh
# Starts rummixfinder on an X display of its own with a window manager (openbox), as on a
# desktop, opens the About box from the keyboard (Alt+F, then A) and a warning alert (Trim to
# Selection with nothing selected, Ctrl+T), and saves a screenshot of each, with its frame,
# plus one of the whole screen with the alert. Fails when a dialog does not appear or does
# not close with Enter.
#   tests/e2e/dialogs_screenshot.sh PROGRAM OUTPUT-FOLDER
set -eu
program="$(realpath "$1")"
out="$2"
mkdir -p "$out"
out="$(realpath "$out")"

. "$(dirname "$0")/desktop_session.sh"

printf 'Find the needle in the haystack\n' >"$root/tree/notes/todo.txt"
start_program

wait_for_search_window
xdotool windowactivate --sync "$window"

# The About box, through the menus' access keys.
# The menu opens while Qt handles Alt+F, so the A that follows goes to it.
xdotool key alt+f
xdotool key a
about="$(wait_for_new_active "$window")" || { echo "the About box did not appear" >&2; exit 1; }
sleep 0.5 # let it paint
import -frame -window "$about" "$out/about.png"
xdotool key Return
wait_gone "$about" || { echo "the About box did not close" >&2; exit 1; }

# A warning: Trim to Selection with nothing selected.
xdotool windowactivate --sync "$window"
xdotool key ctrl+t
alert="$(wait_for_new_active "$window")" || { echo "the alert did not appear" >&2; exit 1; }
sleep 0.5 # let it paint
import -frame -window "$alert" "$out/alert.png"
import -window root "$out/screen-with-alert.png"
# Its only button is pressed by Escape as well as by Return.
xdotool key Escape
wait_gone "$alert" || { echo "Escape did not close the alert" >&2; exit 1; }
echo "saved $out/about.png $out/alert.png $out/screen-with-alert.png"
