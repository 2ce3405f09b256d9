#!/usr/bin/env python3
"""Times whole searches of the real program, driven through the scripting client as a user's
tools would: start the program on a folder, type the text, press Search, and wait until the
button reads "Search" again. Prints the time of each round, their median, and the number of
result rows of the last round.

    search_timing.py --program build/app/rummixfinder \\
        --client build/tools/rummixfinder-script/rummixfinder-script \\
        [--rounds 3] [--text include] [--text-only on|off] FOLDER
"""

import argparse
import os
import shutil
import signal
import statistics
import subprocess
import tempfile
import time

SIGNATURE = "application/x-vnd.quorvane.rummixfinder"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--client", required=True)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--text", default="include")
    parser.add_argument("--text-only", choices=("on", "off"), default="on")
    parser.add_argument("folder")
    args = parser.parse_args()

    root = tempfile.mkdtemp(prefix="rummixfinder-timing-")
    env = dict(os.environ)
    for sub in ("home", "config", "run", "data", "tmp"):
        os.makedirs(os.path.join(root, sub))
    os.chmod(os.path.join(root, "run"), 0o700)
    env.update({"HOME": os.path.join(root, "home"), "XDG_CONFIG_HOME": os.path.join(root, "config"),
                "XDG_RUNTIME_DIR": os.path.join(root, "run"),
                "XDG_DATA_HOME": os.path.join(root, "data"), "TMPDIR": os.path.join(root, "tmp"),
                "QT_QPA_PLATFORM": "offscreen"})
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)

    def script(*command, timeout=30):
        result = subprocess.run([args.client, "--timeout", str(timeout), SIGNATURE, *command],
                                capture_output=True, text=True, env=env, timeout=timeout + 10)
        return result.returncode, result.stdout.strip()

    def window(*command, value=None):
        words = [*command, "of", "Window", "0"]
        if value is not None:
            words += ["to", value]
        return script(*words)

    program = subprocess.Popen([args.program, os.path.abspath(args.folder)], env=env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        end = time.monotonic() + 30
        while script("count", "Window")[1] != "1":
            if time.monotonic() > end:
                raise SystemExit("the program did not open its window")
            time.sleep(0.1)
        if args.text_only == "off":
            window("execute", "MenuItem", "Text files only", "of", "Menu", "Preferences", "of",
                   "MenuBar")
        code, out = window("set", "Text", "of", "View", "SearchText", value=args.text)
        if code != 0:
            raise SystemExit("cannot type the text: %s" % out)
        times = []
        for _ in range(args.rounds):
            started = time.monotonic()
            code, out = window("execute", "View", "Button")
            if code != 0:
                raise SystemExit("cannot press the button: %s" % out)
            while window("get", "Label", "of", "View", "Button")[1] != "Search":
                time.sleep(0.02)
            times.append(time.monotonic() - started)
            print("round: %.2f s" % times[-1], flush=True)
        rows = window("count", "Item", "of", "View", "SearchResults")[1]
        print("median: %.2f s over %d rounds; %s rows; %d processors" %
              (statistics.median(times), len(times), rows, len(os.sched_getaffinity(0))))
    finally:
        program.send_signal(signal.SIGTERM)
        try:
            program.wait(30)
        except subprocess.TimeoutExpired:
            program.kill()
            program.wait()
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
