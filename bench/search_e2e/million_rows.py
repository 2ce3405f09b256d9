#!/usr/bin/env python3
"""A search of a million result rows in the real program (Qt's offscreen platform), driven
through the scripting client: 1,000 files of 1,000 matching lines each. While it runs, a
scripting request goes to the window again and again and the longest wait for its answer is
kept, against the round trip to the idle window as the baseline; at the end the program's peak
memory (VmHWM), and the time from choosing Quit to the program's end. Median of the rounds,
each in a program of its own.

    million_rows.py --program build/app/rummixfinder \\
        --client build/tools/rummixfinder-script/rummixfinder-script [--rounds 3]
"""

import argparse
import os
import shutil
import statistics
import subprocess
import tempfile
import threading
import time

from scripted_program import Scripting, private_environment


def make_tree(folder, files, lines):
    os.makedirs(folder)
    text = "".join("needle %s %d\n" % ("x" * 20, i) for i in range(lines))
    for n in range(files):
        with open(os.path.join(folder, "f%d.txt" % n), "w") as out:
            out.write(text)


def peak_kb(pid):
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def one_round(args, tree):
    root = tempfile.mkdtemp(prefix="rummixfinder-million-")
    env = private_environment(root)
    scripting = Scripting(args.client, env, timeout=60)
    window = scripting.window

    # The client's own start is in every round trip: it is timed apart, against the idle window.
    def timed(*command):
        started = time.monotonic()
        result = window(*command)
        return time.monotonic() - started, result

    program = subprocess.Popen([args.program, tree], env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    try:
        scripting.wait_for_window()
        # The lines are shown: a million displayed rows.
        if window("get", "Value", "of", "View", "ShowLines")[1] != "1":
            window("execute", "MenuItem", "Show Lines", "of", "Menu", "Preferences", "of",
                   "MenuBar")
        window("set", "Text", "of", "View", "SearchText", value="needle")
        idle = statistics.median(timed("get", "Label", "of", "View", "Button")[0]
                                 for _ in range(10))
        started = time.monotonic()
        window("execute", "View", "Button")
        waits = []
        while True:
            wait, (_, label) = timed("get", "Label", "of", "View", "Button")
            waits.append(wait)
            if label == "Search":
                break
        searched = time.monotonic() - started
        rows = window("count", "Item", "of", "View", "SearchResults")[1]
        peak = peak_kb(program.pid)
        quit_started = time.monotonic()
        window("execute", "MenuItem", "Quit", "of", "Menu", "File", "of", "MenuBar")
        # A blocking wait sees the end at once (a wait with a timeout polls up to 50 ms apart);
        # a program that does not end is killed after a minute.
        guard = threading.Timer(60, program.kill)
        guard.start()
        program.wait()
        guard.cancel()
        quit_time = time.monotonic() - quit_started
        return {"idle": idle, "wait": max(waits), "search": searched, "rows": rows,
                "peak_mb": peak / 1024, "quit": quit_time}
    finally:
        if program.poll() is None:
            program.kill()
            program.wait()
        shutil.rmtree(root, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--client", required=True)
    parser.add_argument("--rounds", type=int, default=3)
    args = parser.parse_args()
    work = tempfile.mkdtemp(prefix="rummixfinder-million-tree-")
    try:
        tree = os.path.join(work, "tree")
        make_tree(tree, 1000, 1000)
        rounds = []
        for _ in range(args.rounds):
            rounds.append(one_round(args, tree))
            r = rounds[-1]
            print("round: %s rows in %.2f s, peak %.0f MB, longest wait %.3f s (idle %.3f s), "
                  "quit %.3f s" % (r["rows"], r["search"], r["peak_mb"], r["wait"], r["idle"],
                                   r["quit"]), flush=True)
        med = {key: statistics.median(r[key] for r in rounds)
               for key in ("peak_mb", "wait", "idle", "quit", "search")}
        print("median of %d rounds, %d processors: peak %.0f MB, longest wait %.3f s (idle round "
              "trip %.3f s, the client's start included), quit %.3f s, search %.2f s" %
              (len(rounds), len(os.sched_getaffinity(0)), med["peak_mb"], med["wait"], med["idle"],
               med["quit"], med["search"]))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
