#!/usr/bin/env python3
"""Show Files in Tracker, end to end: the real program and the real file manager stand-in on an
X server of their own, with a real file manager (Thunar) on a session bus of the test's own.
The program is driven through the scripting client and the keyboard, as a user would."""

import argparse
import os
import shutil
import signal
import subprocess
import sys
import time
import unittest

import e2e_test
from e2e_test import Session, wait_until, xdotool

TRACKER_SIGNATURE = "application/x-vnd.Be-TRAK"
SCREENSHOT = None

BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%s</listen>
  <servicedir>/usr/share/dbus-1/services</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""


@unittest.skipUnless(shutil.which("Thunar") and shutil.which("Xvfb") and shutil.which("xdotool"),
                     "needs Thunar, Xvfb and xdotool (tools/install-deps.sh --tests)")
class FileManagerTest(unittest.TestCase):
    def setUp(self):
        self.s = Session("xcb")
        self.bus = None
        self.start_bus()
        # The program finds the stand-in built beside it; nothing is installed for the test.

    def start_bus(self):
        """A session bus of the test's own, from which the file manager is started on demand
        (with the test's display and home), and which ends with the test."""
        folder = os.path.join(self.s.root, "bus")
        os.makedirs(folder)
        config = os.path.join(folder, "bus.conf")
        with open(config, "w") as f:
            f.write(BUS_CONFIG % folder)
        read, write = os.pipe()
        self.bus = subprocess.Popen(
            ["dbus-daemon", "--nofork", "--config-file=" + config, "--print-address=%d" % write],
            pass_fds=(write,), env=self.s.env, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as pipe:
            address = pipe.readline().strip()
        self.assertTrue(address, "the bus did not start")
        self.s.env["DBUS_SESSION_BUS_ADDRESS"] = address

    def file_manager_pid(self):
        result = subprocess.run(
            ["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
             "/org/freedesktop/DBus", "org.freedesktop.DBus.GetConnectionUnixProcessID",
             "string:org.freedesktop.FileManager1"],
            capture_output=True, text=True, env=self.s.env, timeout=20)
        words = result.stdout.split()
        return int(words[-1]) if result.returncode == 0 and words[-1].isdigit() else None

    def tearDown(self):
        # The stand-in was started by the roster, the file manager by the bus: end them by
        # their own means and ids, then the bus and the session.
        subprocess.run([e2e_test.CLIENT, "--timeout", "5", TRACKER_SIGNATURE, "send", "_QRQ"],
                       env=self.s.env, capture_output=True, timeout=20)
        pid = self.file_manager_pid()
        if pid is not None:
            os.kill(pid, signal.SIGTERM)
        self.bus.terminate()
        self.bus.wait(10)
        self.s.close()

    def x_windows(self, pattern):
        result = xdotool("search", "--onlyvisible", "--name", pattern, env=self.s.env)
        return result.stdout.split()

    def view(self, verb, prop, name, *rest):
        return self.s.script(verb, prop, "of", "View", name, "of", "Window", "0", *rest)

    def test_ctrl_k_opens_a_file_manager_window_on_each_folder_with_its_files(self):
        self.s.write("project/src/main.c", "int needle;\n")
        self.s.write("project/src/util.c", "void needle(void);\n")
        self.s.write("project/src/other.c", "nothing\n")
        self.s.write("project/docs/read me.txt", "Where is the needle?\n")
        self.s.start(self.s.tree())
        self.assertEqual(wait_until(lambda: self.s.window_count() == 1), True)

        code, out = self.view("set", "Text", "SearchText", "to", "needle")
        self.assertEqual(code, 0, out)
        code, out = self.s.script("execute", "View", "Button", "of", "Window", "0")
        self.assertEqual(code, 0, out)
        self.assertTrue(wait_until(lambda: self.view("get", "Label", "Button")[1] == "Search",
                                   60), "the search did not end")
        self.assertEqual(self.view("count", "Item", "SearchResults"), (0, "3"))

        title = "Rummixfinder: " + self.s.tree()
        ids = wait_until(lambda: self.x_windows("^%s$" % title), 10)
        self.assertTrue(ids, "no visible window titled %r" % title)
        xdotool("windowmove", ids[0], "20", "20", "windowsize", ids[0], "560", "360",
                env=self.s.env)
        # Select All from the Actions menu (the search field, which has the focus, keeps Ctrl+A
        # for its own text), then Command+K: Show Files in Tracker.
        code, out = self.s.script("execute", "MenuItem", "Select All", "of", "Menu", "Actions",
                                  "of", "MenuBar", "of", "Window", "0")
        self.assertEqual(code, 0, out)
        xdotool("windowfocus", "--sync", ids[0], env=self.s.env)
        xdotool("key", "--clearmodifiers", "ctrl+k", env=self.s.env)

        # Thunar names its windows after the folders they show: one for each folder, however
        # many of its files were selected, and no apology from the program.
        shown = wait_until(lambda: len(self.x_windows("^(src|docs) - Thunar$")) >= 2, 60)
        self.assertTrue(shown, "the file manager did not show both folders: %r"
                        % self.x_windows("Thunar"))
        self.assertEqual(len(self.x_windows("^src - Thunar$")), 1)
        self.assertEqual(len(self.x_windows("^docs - Thunar$")), 1)
        self.assertEqual(len(self.x_windows("Thunar")), 2)
        self.assertEqual(self.s.window_count(), 1)

        for window, top in zip([self.x_windows("^src - Thunar$")[0],
                                self.x_windows("^docs - Thunar$")[0]], ["20", "420"]):
            xdotool("windowmove", window, "620", top, "windowsize", window, "640", "360",
                    env=self.s.env)
        # The picture only: give the file manager a moment to paint its icons.
        time.sleep(1)
        subprocess.run(["import", "-window", "root", SCREENSHOT], env=self.s.env, check=True,
                       timeout=30)


def main():
    global SCREENSHOT
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--client", required=True)
    parser.add_argument("--screenshot", required=True)
    args, rest = parser.parse_known_args()
    e2e_test.PROGRAM = os.path.abspath(args.program)
    e2e_test.CLIENT = os.path.abspath(args.client)
    SCREENSHOT = os.path.abspath(args.screenshot)
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
