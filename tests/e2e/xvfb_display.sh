# Sourced by the screenshot scripts: start_xvfb [XVFB-OPTION...] starts an X display of the
# script's own, so that no other window on a shared display is found or typed into, and exports
# DISPLAY; $xvfb is its process, for the script's clean-up. Xvfb picks a free display number
# itself and tells it through a file in $root, so parallel runs never collide.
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
