# Sourced by the screenshot scripts: a folder of the script's own in $root, removed at the end
# with the program ($pid, once started), a window manager ($wm, if any) and the display, and
# start_xvfb [XVFB-OPTION...], which starts an X display of the script's own, so that no other
# window on a shared display is found or typed into, and exports DISPLAY. Xvfb picks a free
# display number itself and tells it through a file in $root, so parallel runs never collide.
# The program ($program) is started on $root/tree with a home, configuration, runtime and data
# folder of its own.

root="$(mktemp -d)"
pid=""
wm=""
xvfb=""
# The program first: a terminated program still saves its settings into $root on the way out,
# and needs its display until it has gone. Then the desktop, then the folder.
cleanup() {
	if [ -n "$pid" ]; then
		kill "$pid" 2>/dev/null || true
		waited=0
		while kill -0 "$pid" 2>/dev/null && [ "$waited" -lt 600 ]; do
			sleep 0.1
			waited=$((waited + 1))
		done
		kill -KILL "$pid" 2>/dev/null || true
		wait "$pid" 2>/dev/null || true
	fi
	for process in $wm $xvfb; do
		kill "$process" 2>/dev/null || true
		wait "$process" 2>/dev/null || true
	done
	rm -rf "$root"
}
trap cleanup EXIT

start_xvfb() {
	exec 3>"$root/display"
	# -noreset: a server whose last client leaves resets, and refuses whoever connects meanwhile.
	# -r and a long delay: no key repeats itself when a loaded machine delays the key's release.
	Xvfb -displayfd 3 -screen 0 1024x700x24 -nolisten tcp -noreset -r -ardelay 60000 "$@" \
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
}

# HOME and the XDG folders inside $root, so that nothing of the user's is read or written.
use_private_home() {
	mkdir -p "$root/home" "$root/config" "$root/run" "$root/data" "$root/tree"
	chmod 700 "$root/run"
	export HOME="$root/home" XDG_CONFIG_HOME="$root/config" XDG_RUNTIME_DIR="$root/run" \
		XDG_DATA_HOME="$root/data" QT_QPA_PLATFORM=xcb
}

# Starts the program on the fixture folder, its output in $root/program.log; $pid.
start_program() {
	"$program" "$root/tree" >"$root/program.log" 2>&1 &
	pid=$!
}

# The program's search window, in $window, once it shows; fails with the program's output.
wait_for_search_window() {
	window=""
	for _ in $(seq 1 600); do
		window="$(xdotool search --onlyvisible --name '^Rummixfinder: ' 2>/dev/null | head -n 1 || true)"
		[ -n "$window" ] && break
		sleep 0.1
	done
	[ -n "$window" ] || { echo "no window appeared" >&2; cat "$root/program.log" >&2; exit 1; }
}
