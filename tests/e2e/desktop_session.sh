# Sourced by the screenshot scripts that need a desktop: an X display of their own (Xvfb) with
# a window manager (openbox), a private home in $root (and $root/tree/notes for the fixture
# files), and helpers to find the windows the program opens. Exits with 77 (skipped) when a tool is missing. Everything, the
# program first, ends with the script.
#   program=PROGRAM; . tests/e2e/desktop_session.sh

for tool in Xvfb openbox xdotool import; do
	if ! command -v "$tool" >/dev/null 2>&1; then
		echo "$tool is missing (tools/install-deps.sh installs it)" >&2
		exit 77
	fi
done

. "$(dirname "$0")/xvfb_display.sh"
start_xvfb -dpi 96

use_private_home
mkdir -p "$root/tree/notes"
openbox >"$root/openbox.log" 2>&1 &
wm=$!
# The window manager owns the screen once it has set its check window.
for _ in $(seq 1 600); do
	xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
	sleep 0.1
done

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

wait_gone() {
	for _ in $(seq 1 600); do
		xdotool getwindowname "$1" >/dev/null 2>&1 || return 0
		sleep 0.1
	done
	return 1
}
