#!/usr/bin/python3
"""What a screen reader finds in the search window, through AT-SPI.

Runs inside a session bus of its own (dbus-run-session): starts the accessibility bus, an X
server with a window manager, and the real program with Qt's accessibility on; then, as an
assistive technology does, looks the search field, the results list and the status line up by
name, follows the keyboard focus through the window with Tab, presses "Search" through its
action and listens to what the status line says while the search runs.

Needs Debian's python3-pyatspi (hence /usr/bin/python3), at-spi2-core, Xvfb, openbox, xdotool.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import warnings

# pyatspi calls libatspi's older names for the text and action interfaces.
warnings.filterwarnings("ignore", category=DeprecationWarning)

import pyatspi  # noqa: E402
from gi.repository import GLib  # noqa: E402

PROGRAM = None
FINAL = re.compile(r"^[0-9,]+ files? searched, [0-9,]+ matching, [0-9,]+ lines?, [0-9.]+ s$")


def wait_until(predicate, timeout=30.0, step=0.1):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        value = predicate()
        if value:
            return value
        time.sleep(step)
    return predicate()


def find(node, role, name, depth=0):
    """The first object below node with the role and name, or None."""
    try:
        if node.getRoleName() == role and node.name == name:
            return node
        children = [node.getChildAtIndex(i) for i in range(node.childCount)]
    except Exception:  # an object that went away while we looked
        return None
    if depth > 20:
        return None
    for child in children:
        if child is None:
            continue
        found = find(child, role, name, depth + 1)
        if found is not None:
            return found
    return None


def focused(obj):
    try:
        return obj.getState().contains(pyatspi.STATE_FOCUSED)
    except Exception:
        return False


def enabled(obj):
    try:
        return obj.getState().contains(pyatspi.STATE_ENABLED)
    except Exception:
        return False


def text_of(obj):
    try:
        return obj.queryText().getText(0, -1)
    except Exception:
        return None


class Desktop:
    """An accessibility bus, an X server with a window manager, and the program."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="rummixfinder-atspi-")
        self.processes = []
        self.env = dict(os.environ)
        for sub in ("home", "config", "run", "data", "tree"):
            os.makedirs(os.path.join(self.root, sub))
        os.chmod(os.path.join(self.root, "run"), 0o700)
        self.env.update({
            "HOME": os.path.join(self.root, "home"),
            "XDG_CONFIG_HOME": os.path.join(self.root, "config"),
            "XDG_RUNTIME_DIR": os.path.join(self.root, "run"),
            "XDG_DATA_HOME": os.path.join(self.root, "data"),
            "QT_QPA_PLATFORM": "xcb",
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
            "LC_ALL": "C.UTF-8",
        })
        self.env.pop("WAYLAND_DISPLAY", None)
        self.start([self.bus_launcher(), "--launch-immediately"])
        self.start_xserver()
        self.start(["openbox"])
        # A window mapped before the window manager runs is never given the focus.
        if not wait_until(self.window_manager_runs, 60):
            raise AssertionError("the window manager did not start")

    def window_manager_runs(self):
        result = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=self.env,
                                capture_output=True, text=True, check=False)
        return "window id #" in result.stdout

    @staticmethod
    def bus_launcher():
        for folder in ("/usr/libexec", "/usr/lib/at-spi2-core"):
            path = os.path.join(folder, "at-spi-bus-launcher")
            if os.access(path, os.X_OK):
                return path
        raise unittest.SkipTest("at-spi-bus-launcher is not installed")

    def start(self, argv):
        process = subprocess.Popen(argv, env=self.env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        self.processes.append(process)
        return process

    def start_xserver(self):
        read, write = os.pipe()
        server = subprocess.Popen(
            # -noreset: no reset when the last client leaves, which refuses whoever connects
            # meanwhile. -r and a long delay: a key whose release a loaded machine delays
            # does not repeat (a second Tab would skip a stop of the focus).
            ["Xvfb", "-displayfd", str(write), "-screen", "0", "1024x768x24", "-nolisten",
             "tcp", "-noreset", "-r", "-ardelay", "60000"], pass_fds=(write,),
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        number = b""
        with os.fdopen(read, "rb") as pipe:
            while not number.endswith(b"\n"):
                chunk = pipe.read(1)
                if not chunk:
                    break
                number += chunk
        self.xserver = server
        self.env["DISPLAY"] = ":" + number.decode().strip()
        os.environ["DISPLAY"] = self.env["DISPLAY"]

    def write(self, relative, text):
        path = os.path.join(self.root, "tree", relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as out:
            out.write(text)

    def xdotool(self, *args):
        subprocess.run(["xdotool"] + list(args), env=self.env, check=False,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def close(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        if self.xserver.poll() is None:
            self.xserver.terminate()
            self.xserver.wait()
        shutil.rmtree(self.root, ignore_errors=True)


class AccessibilityTest(unittest.TestCase):
    def setUp(self):
        self.desktop = Desktop()
        self.addCleanup(self.desktop.close)

    def application(self):
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is not None and app.name == "Rummixfinder":
                return app
        return None

    def test_field_list_and_status_line_are_found_by_name_and_tab_goes_through_them(self):
        d = self.desktop
        for i in range(300):
            d.write("many/f%03d.txt" % i, "a needle %d\nno\nNEEDLE again\n" % i)
        program = d.start([PROGRAM, os.path.join(d.root, "tree")])
        app = wait_until(self.application, 60)
        self.assertIsNotNone(app, "the program did not reach the accessibility bus")

        field = wait_until(lambda: find(app, "text", "Search text"), 60)
        results = find(app, "list", "Search results")
        status = find(app, "status bar", "Search status")
        self.assertIsNotNone(field, "no text field named Search text")
        self.assertIsNotNone(results, "no list named Search results")
        self.assertIsNotNone(status, "no status bar named Search status")
        self.assertIn("look for", field.description)
        self.assertIn("matching lines", results.description)
        self.assertEqual(text_of(status), "")

        # Typing goes into the field; Tab then goes to the check box, the file-name field,
        # the button and the list, in that order.
        # The window manager activates a new window, and the field has the focus in it. A
        # loaded machine may map the window before the manager takes it on, so the test then
        # activates it as a user's click would; inside it, the field must have the focus.
        if not wait_until(lambda: focused(field), 10):
            d.xdotool("search", "--sync", "--name", "^Rummixfinder", "windowactivate")
        self.assertTrue(wait_until(lambda: focused(field), 60),
                        "the field does not have the focus")
        d.xdotool("type", "--delay", "20", "needle")
        self.assertTrue(wait_until(lambda: text_of(field) == "needle", 60), text_of(field))
        # The button takes the focus only once the text has enabled it; the window enables it
        # in its own time after the field has changed.
        self.assertTrue(wait_until(lambda: enabled(find(app, "push button", "Search")), 60),
                        "the Search button stays disabled with a text in the field")
        order = []
        for _ in range(4):
            d.xdotool("key", "Tab")
            now = wait_until(lambda: next(
                (o for o in (find(app, "check box", "Show Lines"), find(app, "text", "Files:"),
                             find(app, "push button", "Search"), results)
                 if o is not None and focused(o) and (o.getRoleName(), o.name) not in order),
                None), 60)
            self.assertIsNotNone(now, "Tab moved the focus nowhere after %r" % order)
            order.append((now.getRoleName(), now.name))
        self.assertEqual(order, [("check box", "Show Lines"), ("text", "Files:"),
                                 ("push button", "Search"), ("list", "Search results")])

        # What the status line tells while the search runs: only the final figures.
        said = []

        def heard(event):
            if event.source == status:
                said.append((event.type, event.any_data))

        pyatspi.Registry.registerEventListener(heard, "object:text-changed:insert",
                                               "object:property-change:accessible-name")
        button = find(app, "push button", "Search")
        button.queryAction().doAction(0)

        loop = GLib.MainLoop()
        end = time.monotonic() + 120

        def check():
            if FINAL.match(text_of(status) or "") or time.monotonic() > end:
                GLib.timeout_add(500, loop.quit)  # let the last events arrive
                return False
            return True

        GLib.timeout_add(100, check)
        loop.run()
        pyatspi.Registry.deregisterEventListener(heard, "object:text-changed:insert",
                                                 "object:property-change:accessible-name")
        final = text_of(status)
        self.assertRegex(final, FINAL)
        self.assertTrue(final.startswith("300 files searched, 300 matching, 600 lines, "), final)
        self.assertEqual(said, [("object:text-changed:insert", final)])
        program.terminate()


def main():
    global PROGRAM
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    args, rest = parser.parse_known_args()
    PROGRAM = os.path.abspath(args.program)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
