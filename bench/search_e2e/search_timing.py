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

from scripted_program import Scripting, private_environment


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
    env = private_environment(root)
    scripting = Scripting(args.client, env, timeout=30)
    window = scripting.window

    program = subprocess.Popen([args.program, os.path.abspath(args.folder)], env=env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        scripting.wait_for_window()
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
