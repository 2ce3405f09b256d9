#!/bin/sh
# Installs what is missing, builds, and runs the whole test suite: plain, then under
# AddressSanitizer with UndefinedBehaviorSanitizer, then under ThreadSanitizer, then the
# message-format fuzzer. Tests run inside a private D-Bus session and an Xvfb display;
# window tests choose Qt's offscreen platform themselves.
#   tools/test.sh [--remove-builds] [plain|address|thread|fuzz ...]   (default: all four)
# --remove-builds removes each flavour's build folder once its suite has passed, so that the
# whole run needs the disk of its largest build (about 3 GB) rather than of all four (about 7 GB).
set -eu
cd "$(dirname "$0")/.."

remove_builds=false
if [ "${1:-}" = "--remove-builds" ]; then
	remove_builds=true
	shift
fi

tools/install-deps.sh

flavours="${*:-plain address thread fuzz}"
jobs="$(nproc)"

run_suite() {
	dir="$1"
	shift
	# A private bus and display, so that tests never reach the user's desktop.
	xvfb-run -a -s "-screen 0 1280x800x24" \
		dbus-run-session -- ctest --test-dir "$dir" --output-on-failure -j "$jobs" "$@"
}

for flavour in $flavours; do
	echo "=== $flavour ==="
	case "$flavour" in
	plain)
		tools/build.sh plain
		run_suite build
		;;
	address)
		tools/build.sh address
		ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
			UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
			run_suite build-address
		;;
	thread)
		tools/build.sh thread
		TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tools/tsan.supp" \
			run_suite build-thread
		;;
	fuzz)
		tools/build.sh fuzz
		tools/fuzz.sh build-fuzz 60
		;;
	*)
		echo "unknown flavour: $flavour" >&2
		exit 2
		;;
	esac
	if $remove_builds; then
		case "$flavour" in
		plain) rm -rf build ;;
		*) rm -rf "build-$flavour" ;;
		esac
	fi
done
echo "All test flavours passed: $flavours"
