#!/usr/bin/env python3
"""Opening results, end to end, and the installed program.

The real rummixfinder on an X server of the test's own opens result rows with Enter, as a
user does, with "Open files in Pe" on (the editor stand-in opens the file at the line) and off
(the preferred application, through xdg-open). The text editor is a recording program that is
the text/plain default of the test's private XDG folders.

InstallTest installs the build into a private prefix and checks what the desktop gets: valid
desktop entries, stand-ins hidden from menus, no MIME type taken over, context menus where the
file managers read them, and an installed program that starts the stand-ins installed beside
it (the editor opener, and the file manager link by its signature).
"""

import argparse
import glob
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_test as base  # noqa: E402
import file_manager_test  # noqa: E402
from e2e_test import wait_until, xdotool  # noqa: E402

PE_SIGNATURE = "application/x-vnd.beunited.pe"
BUILD_DIR = None

RECORDER = """#!/usr/bin/python3
import json, os, sys, time
folder = os.environ["E2E_RECORD"]
name = os.path.join(folder, "%d-%d" % (time.time_ns(), os.getpid()))
with open(name + ".part", "w") as f:
    json.dump([os.fsdecode(a) for a in sys.argv[1:]], f)
os.rename(name + ".part", name + ".json")
"""


def make_editor(session):
    """A recording text editor named gedit, the private desktop's default for text/plain."""
    for sub in ("bin", "records", "data/applications"):
        os.makedirs(os.path.join(session.root, sub), exist_ok=True)
    editor = os.path.join(session.root, "bin", "gedit")
    with open(editor, "w") as f:
        f.write(RECORDER)
    os.chmod(editor, 0o755)
    with open(os.path.join(session.root, "data", "applications", "recording-gedit.desktop"),
              "w") as f:
        f.write("[Desktop Entry]\nType=Application\nName=Recording gedit\n"
                "Exec=%s %%U\nMimeType=text/plain;\n" % editor)
    with open(os.path.join(session.root, "config", "mimeapps.list"), "w") as f:
        f.write("[Default Applications]\ntext/plain=recording-gedit.desktop\n")
    session.env.update({
        "E2E_RECORD": os.path.join(session.root, "records"),
        # The desktop of this test alone: none of the system's applications or defaults.
        "XDG_DATA_DIRS": os.path.join(session.root, "share"),
        "XDG_CONFIG_DIRS": os.path.join(session.root, "etc"),
    })
    for name in ("XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
                 "GNOME_DESKTOP_SESSION_ID", "VISUAL", "EDITOR"):
        session.env.pop(name, None)


def records(session):
    return sorted(glob.glob(os.path.join(session.root, "records", "*.json")))


def stop_pe(session):
    """The stand-in was started by the roster, not by the test: its own quit request ends it."""
    result = subprocess.run([base.CLIENT, "--timeout", "3", PE_SIGNATURE, "send", "_QRQ"],
                            capture_output=True, env=session.env, timeout=20)
    if result.returncode == 0:
        wait_until(lambda: subprocess.run(
            [base.CLIENT, "--timeout", "1", PE_SIGNATURE, "count", "Window"],
            capture_output=True, env=session.env, timeout=20).returncode != 0, 10)


def running_executables(name):
    """The executables of the running processes whose program is name."""
    found = []
    for exe in glob.glob("/proc/[0-9]*/exe"):
        try:
            target = os.readlink(exe)
        except OSError:
            continue
        if os.path.basename(target) == name:
            found.append(target)
    return found


def pe_executables():
    return running_executables("rummixfinder-pe")


@unittest.skipUnless(shutil.which("Xvfb") and shutil.which("xdotool"), "needs Xvfb and xdotool")
class OpenResultTest(base.ProgramTest):
    """Enter on a result row opens it, in the editor at the line or in the preferred
    application."""
    platform = "xcb"
    program = None

    def setUp(self):
        super().setUp()
        make_editor(self.s)
        self.file = self.s.write("notes.txt", "first\nneedle here\nthird\nneedle again\n")

    def tearDown(self):
        stop_pe(self.s)
        super().tearDown()

    def view(self, verb, prop, name, *rest):
        return self.s.script(verb, prop, "of", "View", name, "of", "Window", "0", *rest)

    def display_ready(self):
        return subprocess.run(["xdpyinfo"], env=self.s.env, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL, timeout=20).returncode == 0

    def search_and_show_lines(self):
        err = open(os.path.join(self.s.root, "program-stderr"), "w+")
        process = subprocess.Popen([self.program or base.PROGRAM, self.s.tree()],
                                   stdout=subprocess.DEVNULL, stderr=err, env=self.s.env,
                                   cwd=self.s.tree())
        self.s.processes.append(process)
        process.out = open(os.devnull, "w")
        process.err = err
        if not wait_until(lambda: self.s.window_count() == 1, 30):
            err.seek(0)
            self.fail("no window; the program (exit %r) said: %r; X server %s exit %r, answers %r"
                      % (process.poll(), err.read(), self.s.env["DISPLAY"],
                         self.s.xserver.poll(), self.display_ready()))
        self.assertEqual(self.view("set", "Text", "SearchText", "to", "needle")[0], 0)
        self.assertEqual(self.s.script("execute", "View", "Button", "of", "Window", "0")[0], 0)
        self.assertTrue(wait_until(lambda: self.view("get", "Label", "Button")[1] == "Search",
                                   60), "the search did not end")
        self.assertEqual(self.s.script("execute", "View", "ShowLines", "of", "Window", "0")[0],
                         0)
        self.assertTrue(wait_until(lambda: self.view("count", "Item", "SearchResults")[1] == "3",
                                   15), "the lines are not shown")

    def set_open_in_pe(self, on):
        item = ("MenuItem", "Open files in Pe", "of", "Menu", "Preferences", "of", "MenuBar",
                "of", "Window", "0")
        marked = self.s.script("get", "Marked", "of", *item)[1] in ("1", "true")
        if marked != on:
            self.assertEqual(self.s.script("execute", *item)[0], 0)

    def press_enter_on_row(self, row):
        """Focuses the list with a click below its rows, then walks to the row with the keys
        and presses Enter, as a user would."""
        ids = wait_until(lambda: xdotool("search", "--onlyvisible", "--name",
                                         "^Rummixfinder: ", env=self.s.env).stdout.split(), 10)
        self.assertTrue(ids, "no window on the display")
        window = ids[0]
        xdotool("windowmove", "--sync", window, "40", "30", env=self.s.env)
        xdotool("windowsize", "--sync", window, "640", "480", env=self.s.env)
        xdotool("windowfocus", "--sync", window, env=self.s.env)
        # Well below the three rows, inside the list.
        xdotool("mousemove", "--window", window, "320", "380", "click", "1", env=self.s.env)
        keys = ["Home"] + ["Down"] * row + ["Return"]
        xdotool("key", "--clearmodifiers", *keys, env=self.s.env)

    def opened(self, count):
        self.assertTrue(wait_until(lambda: len(records(self.s)) >= count, 30),
                        "the editor was not started (%d of %d)" % (len(records(self.s)), count))
        with open(records(self.s)[count - 1]) as f:
            return json.load(f)

    def test_open_files_in_pe_opens_line_rows_at_their_line_and_file_rows_at_the_top(self):
        self.search_and_show_lines()
        self.set_open_in_pe(True)
        rows = [base.parse_row(self.s.script("--dump", "get", "Item", str(i), "of", "View",
                                             "SearchResults", "of", "Window", "0")[1])
                for i in range(3)]
        self.assertEqual(rows, [(0, self.file), (1, "2:needle here "), (1, "4:needle again ")])
        self.press_enter_on_row(2)
        self.assertEqual(self.opened(1), ["+4", self.file])
        self.press_enter_on_row(0)
        self.assertEqual(self.opened(2), [self.file])
        # The stand-in that came with the program served both.
        self.assertIn(self.expected_pe(), pe_executables())

    def expected_pe(self):
        """The stand-in beside the program: the build's, found through build/share."""
        return os.path.join(os.path.dirname(os.path.dirname(base.PROGRAM)), "platform", "pe",
                            "rummixfinder-pe")

    def test_without_open_files_in_pe_rows_open_in_the_preferred_application(self):
        if not shutil.which("xdg-open"):
            self.skipTest("needs xdg-open")
        self.search_and_show_lines()
        self.set_open_in_pe(False)
        self.press_enter_on_row(1)
        # xdg-open starts the default application with the file alone: the line is lost.
        self.assertEqual(self.opened(1), [self.file])
        self.press_enter_on_row(0)
        self.assertEqual(self.opened(2), [self.file])


def run(command, env=None, check=True, timeout=120):
    result = subprocess.run(command, capture_output=True, text=True, env=env, timeout=timeout)
    if check and result.returncode != 0:
        raise AssertionError("%s failed (%d):\n%s%s" % (command, result.returncode,
                                                        result.stdout, result.stderr))
    return result


def private_install():
    """Installs the build into a prefix in a folder of its own; returns (folder, prefix)."""
    root = tempfile.mkdtemp(prefix="rummixfinder-install-")
    prefix = os.path.join(root, "prefix")
    run(["cmake", "--install", BUILD_DIR, "--prefix", prefix])
    return root, prefix


class InstallTest(unittest.TestCase):
    """A private install of the build, and what it does to a desktop."""

    @classmethod
    def setUpClass(cls):
        cls.root, cls.prefix = private_install()
        cls.applications = os.path.join(cls.prefix, "share", "applications")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root, ignore_errors=True)

    def entries(self):
        return sorted(glob.glob(os.path.join(self.applications, "*.desktop")))

    @staticmethod
    def keys(path):
        keys, group = {}, None
        with open(path) as f:
            for line in f:
                line = line.strip()
                if line.startswith("["):
                    group = line
                elif "=" in line and group == "[Desktop Entry]":
                    key, value = line.split("=", 1)
                    keys[key.strip()] = value.strip()
        return keys

    def test_every_installed_application_entry_is_valid(self):
        if not shutil.which("desktop-file-validate"):
            self.skipTest("needs desktop-file-validate")
        self.assertTrue(self.entries())
        for entry in self.entries():
            with self.subTest(entry=os.path.basename(entry)):
                result = run(["desktop-file-validate", entry], check=False)
                self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
                self.assertEqual(result.stdout.strip(), "", "warnings: " + result.stdout)

    def test_stand_ins_are_hidden_and_nothing_claims_a_mime_type(self):
        signatures = {}
        for entry in self.entries():
            keys = self.keys(entry)
            name = os.path.basename(entry)
            with self.subTest(entry=name):
                self.assertNotIn("MimeType", keys)
                signature = keys.get("X-Rummixfinder-Signature")
                self.assertTrue(signature, "no signature")
                signatures[signature] = name
                # The program it names is installed beside it.
                program = os.path.join(self.prefix, "bin", keys["TryExec"])
                self.assertTrue(os.access(program, os.X_OK), program)
                if signature != base.SIGNATURE:
                    self.assertEqual(keys.get("NoDisplay"), "true")
        self.assertIn(base.SIGNATURE, signatures)
        self.assertIn(PE_SIGNATURE, signatures)
        self.assertIn(file_manager_test.TRACKER_SIGNATURE, signatures)

    def test_the_desktops_defaults_stay_as_they_were(self):
        if not shutil.which("xdg-mime") or not shutil.which("update-desktop-database"):
            self.skipTest("needs xdg-mime and update-desktop-database")
        home = os.path.join(self.root, "home")
        shared = os.path.join(self.root, "shared")
        os.makedirs(os.path.join(shared, "applications"), exist_ok=True)
        os.makedirs(home, exist_ok=True)
        # A desktop with one text editor and no file manager, no mimeapps.list at all: where
        # an entry of ours listing a type would become its handler.
        editor = os.path.join(self.root, "bin", "an-editor")
        os.makedirs(os.path.dirname(editor), exist_ok=True)
        with open(editor, "w") as f:
            f.write("#!/bin/sh\nexit 0\n")
        os.chmod(editor, 0o755)
        with open(os.path.join(shared, "applications", "an-editor.desktop"), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=An editor\nExec=%s %%F\n"
                    "MimeType=text/plain;\n" % editor)
        run(["update-desktop-database", os.path.join(shared, "applications")])
        env = {
            "PATH": os.path.join(self.prefix, "bin") + ":" + os.path.dirname(editor) + ":" +
                    os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": home,
            "XDG_CONFIG_HOME": os.path.join(home, ".config"),
            "XDG_CONFIG_DIRS": os.path.join(self.root, "etc"),
            "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
            # The install comes first, as /usr/local/share does before /usr/share.
            "XDG_DATA_DIRS": os.path.join(self.prefix, "share") + ":" + shared,
        }

        def defaults():
            return [run(["xdg-mime", "query", "default", mime], env=env).stdout.strip()
                    for mime in ("text/plain", "inode/directory")]

        shutil.move(self.applications, self.applications + ".aside")
        try:
            before = defaults()
        finally:
            shutil.move(self.applications + ".aside", self.applications)
        run(["update-desktop-database", self.applications])
        after = defaults()
        self.assertEqual(before, ["an-editor.desktop", ""])
        self.assertEqual(after, before)


class ContextMenuTest(unittest.TestCase):
    """Every file manager's entry goes where that file manager reads it: Nemo's and Dolphin's
    with the install, Nautilus's and Thunar's by the per-user command, which can run again."""

    @classmethod
    def setUpClass(cls):
        InstallTest.setUpClass.__func__(cls)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root, ignore_errors=True)

    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="home-", dir=self.root)
        self.env = dict(os.environ)
        self.env.update({"HOME": self.home,
                         "XDG_CONFIG_HOME": os.path.join(self.home, "config"),
                         "XDG_DATA_HOME": os.path.join(self.home, "data"),
                         "XDG_CONFIG_DIRS": os.path.join(self.home, "etc")})
        self.command = os.path.join(self.prefix, "bin", "rummixfinder-context-menus")
        self.uca = os.path.join(self.home, "config", "Thunar", "uca.xml")
        self.script = os.path.join(self.home, "data", "nautilus", "scripts",
                                   "Search in Files with Rummixfinder")

    def actions(self):
        import xml.etree.ElementTree as ET
        return [(a.findtext("unique-id"), a.findtext("command"))
                for a in ET.parse(self.uca).getroot().findall("action")]

    def test_nemo_and_dolphin_entries_are_installed_where_they_are_read(self):
        share = os.path.join(self.prefix, "share")
        self.assertTrue(os.path.isfile(os.path.join(share, "nemo", "actions",
                                                    "rummixfinder.nemo_action")))
        # KDE reads service menus outside its own folders only when they are executable.
        menu = os.path.join(share, "kio", "servicemenus", "rummixfinder-servicemenu.desktop")
        self.assertTrue(os.access(menu, os.X_OK), menu)

    def test_the_per_user_command_adds_each_entry_once_and_keeps_the_users_own(self):
        # The system's default actions are where Thunar starts from without a user file.
        os.makedirs(os.path.join(self.home, "etc", "Thunar"))
        with open(os.path.join(self.home, "etc", "Thunar", "uca.xml"), "w") as f:
            f.write('<?xml version="1.0" encoding="UTF-8"?>\n<actions>\n<action>\n'
                    "\t<name>Open Terminal Here</name>\n\t<unique-id>1-1</unique-id>\n"
                    "\t<command>exo-open --working-directory %f</command>\n"
                    "\t<patterns>*</patterns>\n\t<directories/>\n</action>\n</actions>\n")
        for _ in range(2):
            run([self.command], env=self.env)
            self.assertEqual(self.actions(), [("1-1", "exo-open --working-directory %f"),
                                              ("org.quorvane.Rummixfinder.search",
                                               "rummixfinder -- %F")])
            self.assertTrue(os.access(self.script, os.X_OK))
            self.assertEqual(os.listdir(os.path.dirname(self.script)),
                             [os.path.basename(self.script)])
        run([self.command, "--remove"], env=self.env)
        self.assertEqual(self.actions(), [("1-1", "exo-open --working-directory %f")])
        self.assertFalse(os.path.exists(self.script))

    def test_a_damaged_actions_file_is_left_alone(self):
        os.makedirs(os.path.dirname(self.uca))
        with open(self.uca, "w") as f:
            f.write("<actions><action>")
        result = run([self.command], env=self.env, check=False)
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("left alone", result.stderr)
        with open(self.uca) as f:
            self.assertEqual(f.read(), "<actions><action>")


@unittest.skipUnless(shutil.which("Xvfb") and shutil.which("xdotool"), "needs Xvfb and xdotool")
class InstalledOpenTest(OpenResultTest):
    """The installed program finds the stand-in installed beside it, with no XDG folder naming
    the prefix."""

    @classmethod
    def setUpClass(cls):
        cls.root, cls.prefix = private_install()
        cls.program = os.path.join(cls.prefix, "bin", "rummixfinder")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root, ignore_errors=True)

    def expected_pe(self):
        return os.path.join(self.prefix, "bin", "rummixfinder-pe")


class InstalledFileManagerTest(file_manager_test.FileManagerTest):
    """The installed program starts the file manager stand-in installed beside it by its
    signature, with no XDG folder naming the prefix."""

    @classmethod
    def setUpClass(cls):
        InstalledOpenTest.setUpClass.__func__(cls)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root, ignore_errors=True)

    def setUp(self):
        self.saved = base.PROGRAM, file_manager_test.SCREENSHOT
        base.PROGRAM = self.program
        file_manager_test.SCREENSHOT = os.path.join(self.root, "screenshot.png")
        super().setUp()

    def tearDown(self):
        try:
            super().tearDown()
        finally:
            base.PROGRAM, file_manager_test.SCREENSHOT = self.saved

    def test_ctrl_k_opens_a_file_manager_window_on_each_folder_with_its_files(self):
        super().test_ctrl_k_opens_a_file_manager_window_on_each_folder_with_its_files()
        self.assertIn(os.path.join(self.prefix, "bin", "rummixfinder-tracker"),
                      running_executables("rummixfinder-tracker"))


def parse_arguments():
    """Takes the program, the scripting client and the build folder from the command line;
    returns the build folder and the arguments left for unittest."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--client", required=True)
    parser.add_argument("--build-dir", required=True)
    args, rest = parser.parse_known_args()
    base.PROGRAM = os.path.abspath(args.program)
    base.CLIENT = os.path.abspath(args.client)
    return os.path.abspath(args.build_dir), rest


def main():
    global BUILD_DIR
    BUILD_DIR, rest = parse_arguments()
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
