#!/usr/bin/env python3
"""Black-box tests of the real rummixfinder executable.

Each test starts the program in a private home with its own XDG folders, on Qt's offscreen
platform (or the X display of the run, for the Xvfb tests), and talks to it only as a user's
tools can: its command line, its standard output, its exit, and the scripting client.
"""

import argparse
import os
import re
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

SIGNATURE = "application/x-vnd.quorvane.rummixfinder"
PROGRAM = None
CLIENT = None
ADDON_HOST = None


def project_version():
    """The version the top-level CMakeLists.txt gives the project, the one the build embeds."""
    top = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "CMakeLists.txt")
    with open(top) as f:
        return re.search(r"project\(Rummixfinder VERSION ([0-9.]+)", f.read()).group(1)


def wait_until(predicate, timeout=60.0, step=0.05):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        value = predicate()
        if value:
            return value
        time.sleep(step)
    return predicate()


class Session:
    """A private home, the program's processes in it, and the scripting client."""

    def __init__(self, platform="offscreen"):
        self.root = tempfile.mkdtemp(prefix="rummixfinder-e2e-")
        self.env = dict(os.environ)
        for sub in ("home", "config", "run", "data", "tree"):
            os.makedirs(os.path.join(self.root, sub))
        os.chmod(os.path.join(self.root, "run"), 0o700)
        self.env.update({
            "HOME": os.path.join(self.root, "home"),
            "XDG_CONFIG_HOME": os.path.join(self.root, "config"),
            "XDG_RUNTIME_DIR": os.path.join(self.root, "run"),
            "XDG_DATA_HOME": os.path.join(self.root, "data"),
            "QT_QPA_PLATFORM": platform,
        })
        self.env.pop("WAYLAND_DISPLAY", None)
        self.processes = []
        self.xserver = None
        if platform == "offscreen":
            self.env.pop("DISPLAY", None)
        else:
            self.start_xserver()

    def start_xserver(self, reset=False):
        """An X server of this session's own, so that tests running side by side never see,
        focus or type into each other's windows. -noreset: by default the server resets when its
        last client leaves (the program's display probe, xdotool), and a connection made
        during the reset fails. reset=True keeps the default, as a bare X server of a user's
        has it."""
        read, write = os.pipe()
        self.xserver = subprocess.Popen(
            # -r and a long delay: a key whose release a loaded machine delays does not repeat.
            ["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x800x24", "-nolisten",
             "tcp", "-r", "-ardelay", "60000"] + ([] if reset else ["-noreset"]),
            pass_fds=(write,),
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        number = b""
        with os.fdopen(read, "rb") as pipe:
            while not number.endswith(b"\n"):
                chunk = pipe.read(1)
                if not chunk:
                    break
                number += chunk
        self.env["DISPLAY"] = ":" + number.decode().strip()

    def tree(self, *parts):
        return os.path.join(self.root, "tree", *parts)

    def write(self, relative, text):
        path = self.tree(relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(text)
        return path

    def host_addon(self, folder, selection=()):
        """Runs a file manager stand-in that calls the executable's process_refs with the
        folder and the selection, in its own process, and returns its exit status."""
        env = dict(self.env)
        env.update({"LD_PRELOAD": ADDON_HOST, "RUMMIXFINDER_ADDON_FOLDER": folder})
        # A sanitizer build wants its runtime first; the preloaded host comes first here.
        env["ASAN_OPTIONS"] = ":".join(filter(None, [env.get("ASAN_OPTIONS"),
                                                     "verify_asan_link_order=0"]))
        if selection:
            env["RUMMIXFINDER_ADDON_SELECTION"] = ":".join(selection)
        # The launched program inherits the host's output: files, not pipes, so that the host's
        # end is not tied to the program's.
        with tempfile.TemporaryFile("w+") as err:
            host = subprocess.Popen([PROGRAM], env=env, stdout=subprocess.DEVNULL, stderr=err)
            code = host.wait(30)
            err.seek(0)
            return code, err.read()

    def start(self, *args, cwd=None):
        out = open(os.path.join(self.root, "stdout-%d" % len(self.processes)), "w+")
        err = open(os.path.join(self.root, "stderr-%d" % len(self.processes)), "w+")
        process = subprocess.Popen([PROGRAM, *args], stdout=out, stderr=err,
                                   env=self.env, cwd=cwd or self.tree())
        process.err = err
        process.out = out
        self.processes.append(process)
        return process

    @staticmethod
    def output(process):
        process.out.flush()
        process.out.seek(0)
        return process.out.read()

    def script(self, *command, timeout=30):
        result = subprocess.run([CLIENT, "--timeout", str(timeout), SIGNATURE, *command],
                                capture_output=True, text=True, env=self.env,
                                timeout=timeout + 10)
        return result.returncode, result.stdout.strip()

    def window_count(self):
        code, out = self.script("count", "Window")
        return int(out) if code == 0 and out.isdigit() else None

    def titles(self):
        count = self.window_count() or 0
        return [self.script("get", "Window", str(i))[1] for i in range(count)]

    def close(self):
        for process in self.processes:
            if process.poll() is None:
                process.send_signal(signal.SIGTERM)
                try:
                    process.wait(30)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
            process.out.close()
            process.err.close()
        if self.xserver is not None:
            self.xserver.terminate()
            self.xserver.wait(10)
        shutil.rmtree(self.root, ignore_errors=True)


class ProgramTest(unittest.TestCase):
    platform = "offscreen"

    def setUp(self):
        self.s = Session(self.platform)

    def tearDown(self):
        self.s.close()

    def assertWindows(self, count, timeout=60):
        if wait_until(lambda: self.s.window_count() == count, timeout):
            return
        states = []
        for process in self.s.processes:
            process.err.flush()
            process.err.seek(0)
            states.append("exit %r, stderr %r" % (process.poll(), process.err.read()[-2000:]))
        self.fail("expected %d windows, the program has %r; processes: %s"
                  % (count, self.s.window_count(), "; ".join(states)))

    def hold_on_a_pipe(self, pipe=None):
        """A pipe to choose among the files (after a folder, it comes after the folder's files):
        its search waits for a writer, so the run lasts until the test lets it go
        (release_pipe) or cancels it, however fast the machine."""
        pipe = pipe or os.path.join(self.s.root, "hold")
        os.mkfifo(pipe)
        return pipe

    def release_pipe(self, pipe):
        # The reader is there once the search has reached the pipe; then it reads its end.
        def opened():
            try:
                os.close(os.open(pipe, os.O_WRONLY | os.O_NONBLOCK))
                return True
            except OSError:
                return False
        self.assertTrue(wait_until(opened, 60), "the search never reached the pipe")

    def take_every_file(self):
        # A pipe is no text file: the search must take every file to reach it.
        code, out = self.s.script("execute", "MenuItem", "Text files only", "of", "Menu",
                                  "Preferences", "of", "MenuBar", "of", "Window", "0")
        self.assertEqual(code, 0, out)


class StartAndQuitTest(ProgramTest):
    def test_no_arguments_opens_one_window_titled_rummixfinder(self):
        self.s.start()
        self.assertWindows(1)
        time.sleep(0.5)  # nothing else opens later
        self.assertEqual(self.s.titles(), ["Rummixfinder"])

    def test_missing_path_is_reported_and_the_existing_files_open_one_window(self):
        a = self.s.write("a.txt", "needle in a\n")
        b = self.s.write("b.txt", "needle in b\n")
        missing = self.s.tree("missing.txt")
        process = self.s.start(a, missing, b)
        self.assertWindows(1)
        self.assertEqual(self.s.titles(), ["Rummixfinder"])
        self.assertEqual(self.s.output(process), "%s: File not found: %s\n" % (PROGRAM, missing))
        # Nothing else opens: the two files share the one window.
        time.sleep(0.5)
        self.assertEqual(self.s.window_count(), 1)

    def test_only_missing_paths_print_their_lines_and_end_without_a_window(self):
        one, two = self.s.tree("one"), self.s.tree("two")
        process = self.s.start(one, two)
        self.assertEqual(process.wait(60), 0)
        self.assertEqual(self.s.output(process),
                         "%s: File not found: %s\n%s: File not found: %s\n"
                         % (PROGRAM, one, PROGRAM, two))

    def test_second_launch_opens_a_second_window_in_the_first_process(self):
        first = self.s.start()
        self.assertWindows(1)
        second = self.s.start()
        self.assertEqual(second.wait(60), 0)
        self.assertWindows(2)
        self.assertIsNone(first.poll())


class ScriptingTest(ProgramTest):
    def test_a_quit_request_for_one_window_closes_that_window_only(self):
        first = self.s.start()
        self.assertWindows(1)
        self.assertEqual(self.s.start().wait(60), 0)
        self.assertWindows(2)
        code, out = self.s.script("send", "_QRQ", "to", "Window", "1")
        self.assertEqual(code, 0, out)
        self.assertWindows(1)
        time.sleep(0.6)  # the application's look for a last window comes and goes
        self.assertIsNone(first.poll(), "the application must go on running")
        self.assertEqual(self.s.window_count(), 1)
        # The quit request for the application itself still ends it.
        self.assertEqual(self.s.script("send", "_QRQ")[0], 0)
        self.assertEqual(first.wait(60), 0)

    def test_the_window_frame_is_read_and_set_as_a_rectangle(self):
        self.s.start()
        self.assertWindows(1)
        code, out = self.s.script("set", "Frame", "of", "Window", "0", "to", "40,50,639,449")
        self.assertEqual(code, 0, out)
        self.assertEqual(wait_until(
            lambda: self.s.script("get", "Frame", "of", "Window", "0")[1] == "40,50,639,449"),
            True, self.s.script("get", "Frame", "of", "Window", "0"))

class FurtherLaunchTest(ProgramTest):
    def no_display(self):
        """The environment of a launch from a session without a display (a cron job, a login
        over ssh): the roster's folder is there, the display is not."""
        env = dict(self.s.env)
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        env["QT_QPA_PLATFORM"] = "xcb"
        return env

    def launch(self, *args, env=None):
        return subprocess.run([PROGRAM, *args], capture_output=True, text=True,
                              env=env or self.s.env, cwd=self.s.tree(), timeout=30)

    def test_a_launch_without_a_display_hands_its_arguments_over(self):
        self.s.start()
        self.assertWindows(1)
        folder = self.s.tree("project")
        os.makedirs(folder)
        launched = self.launch("project", env=self.no_display())
        self.assertEqual(launched.returncode, 0, launched.stderr)
        self.assertWindows(2)
        self.assertIn("Rummixfinder: " + folder, self.s.titles())

    def test_a_launch_without_a_display_and_no_instance_says_so(self):
        launched = self.launch(env=self.no_display())
        self.assertEqual(launched.returncode, 1)
        self.assertIn("cannot open a display", launched.stderr)

    def test_missing_paths_are_reported_as_typed(self):
        # The running instance works in another folder than the launch that hands it paths.
        self.s.start(cwd=self.s.env["HOME"])
        self.assertWindows(1)
        self.s.write("a.txt", "a\n")
        launched = self.launch("missing.txt", "./a.txt", "../tree/gone")
        self.assertEqual(launched.returncode, 0, launched.stderr)
        self.assertEqual(launched.stdout,
                         "%s: File not found: missing.txt\n%s: File not found: ../tree/gone\n"
                         % (PROGRAM, PROGRAM))
        self.assertWindows(2)


class CommandLineTest(FurtherLaunchTest):
    def test_help_and_version_print_and_end_without_a_display(self):
        helped = self.launch("--help", env=self.no_display())
        self.assertEqual(helped.returncode, 0, helped.stderr)
        self.assertTrue(helped.stdout.startswith("Usage: rummixfinder [--help | --version] [--]"),
                        helped.stdout)
        self.assertIn("  --version  show the version and exit\n", helped.stdout)
        self.assertEqual(helped.stderr, "")
        versioned = self.launch("some/path", "--version", env=self.no_display())
        self.assertEqual(versioned.returncode, 0, versioned.stderr)
        self.assertEqual(versioned.stdout, "Rummixfinder %s\n" % project_version())
        # Neither started an instance: the next start is the first.
        self.assertEqual(self.s.window_count(), None)

    def test_after_a_double_dash_a_name_like_an_option_is_a_path(self):
        for name in ("--help", "--version", "--"):
            os.makedirs(self.s.tree(name))
        self.s.start("--", "--help")
        self.assertWindows(1)
        self.assertEqual(self.s.titles(), ["Rummixfinder: " + self.s.tree("--help")])
        # A further launch hands its paths over the same way; only the first "--" is special.
        launched = self.launch("--", "--version", env=self.no_display())
        self.assertEqual(launched.returncode, 0, launched.stderr)
        self.assertWindows(2)
        launched = self.launch("--", "--", env=self.no_display())
        self.assertEqual(launched.returncode, 0, launched.stderr)
        self.assertEqual(launched.stdout, "")
        self.assertWindows(3)
        self.assertEqual(sorted(self.s.titles()),
                         sorted("Rummixfinder: " + self.s.tree(name)
                                for name in ("--help", "--version", "--")))


class DescriptorLimitTest(ProgramTest):
    def start_limited(self, soft, hard):
        def limit():
            resource.setrlimit(resource.RLIMIT_NOFILE, (soft, hard))
        return subprocess.Popen([PROGRAM], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                text=True, env=self.s.env, cwd=self.s.tree(), preexec_fn=limit)

    def test_too_few_descriptors_is_refused_with_a_message_instead_of_a_crash(self):
        process = self.start_limited(20, 20)
        out, err = process.communicate(timeout=30)
        self.assertEqual(process.returncode, 1, err)
        self.assertIn("needs at least 32 open files, but the limit is 20", err)

    def test_a_low_soft_limit_is_raised_and_the_program_starts(self):
        process = self.start_limited(20, 4096)
        self.s.processes.append(process)
        process.out, process.err = open(os.devnull, "w+"), open(os.devnull, "w+")
        self.assertWindows(1)
        with open("/proc/%d/limits" % process.pid) as limits:
            line = next(l for l in limits if l.startswith("Max open files"))
        self.assertEqual(line.split()[3], "1024")


class SignalTest(ProgramTest):
    """The signals a session sends on logout, Ctrl+C and a closed terminal end the program as
    its Quit does."""

    def encoding_marked(self, label):
        code, out = self.s.script("get", "Marked", "of", "MenuItem", label, "of", "Menu",
                                  "Encoding", "of", "MenuBar", "of", "Window", "0")
        return code == 0 and out == "true"

    def leftovers(self):
        """Temporary folders of searches, anywhere in the session but the searched tree, and
        processes that still work on the tree."""
        folders = []
        for top, dirs, files in os.walk(self.s.root):
            if top.startswith(self.s.tree()):
                continue
            folders += [os.path.join(top, d) for d in dirs
                        if re.fullmatch(r"rummixfinder-\w{6}", d) and d != "rummixfinder-roster"]
            folders += [os.path.join(top, f) for f in files
                        if re.fullmatch(r"Rummixfinder\d+", f)]
        processes = []
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                with open("/proc/%s/cmdline" % pid, "rb") as f:
                    if self.s.tree().encode() in f.read():
                        processes.append(pid)
            except OSError:
                pass
        return folders, processes

    def end_by(self, number, encoding):
        self.s.env["TMPDIR"] = os.path.join(self.s.root, "tmp")
        os.makedirs(self.s.env["TMPDIR"])
        for i in range(3000):
            self.s.write("many/f%04d.txt" % i, "needle %d\n" % i)
        # After the folder the search waits on a pipe that nobody writes to: it still runs
        # when the signal comes, however fast the folder goes.
        pipe = self.hold_on_a_pipe()
        process = self.s.start(self.s.tree(), pipe)
        self.assertWindows(1)
        self.take_every_file()
        code, out = self.s.script("execute", "MenuItem", encoding, "of", "Menu", "Encoding",
                                  "of", "MenuBar", "of", "Window", "0")
        self.assertEqual(code, 0, out)
        self.assertTrue(wait_until(lambda: self.encoding_marked(encoding)))
        # The encoding reaches the settings file only when the window quits.
        code, out = self.s.script("set", "Text", "of", "View", "SearchText", "of", "Window",
                                  "0", "to", "needle")
        self.assertEqual(code, 0, out)
        self.assertEqual(self.s.script("execute", "View", "Button", "of", "Window", "0")[0], 0)
        self.assertEqual(self.s.script("get", "Label", "of", "View", "Button", "of", "Window",
                                       "0")[1], "Cancel", "the search must still run")

        process.send_signal(number)
        self.assertEqual(process.wait(60), 0)
        self.assertEqual(wait_until(lambda: self.leftovers() == ([], []), 30), True,
                         self.leftovers())

        again = self.s.start()
        self.assertWindows(1)
        self.assertTrue(self.encoding_marked(encoding), "the settings were not saved")
        self.assertEqual(self.s.script("send", "_QRQ")[0], 0)
        self.assertEqual(again.wait(30), 0)

    def test_sigterm_ends_the_program_as_quit_does(self):
        self.end_by(signal.SIGTERM, "EUC")

    def test_sigint_ends_the_program_as_quit_does(self):
        self.end_by(signal.SIGINT, "JIS")

    def test_sighup_ends_the_program_as_quit_does(self):
        self.end_by(signal.SIGHUP, "ShiftJIS")


class AddonTest(ProgramTest):
    def tearDown(self):
        # The program was launched by the roster, not by this test: end it through its own
        # quit request, then clean up.
        if self.s.window_count() is not None:
            self.s.script("send", "_QRQ")
            wait_until(lambda: self.s.window_count() is None, 30)
        super().tearDown()

    def test_folder_with_nothing_selected_opens_a_window_on_that_folder(self):
        folder = self.s.tree("project")
        os.makedirs(folder)
        code, err = self.s.host_addon(folder)
        self.assertEqual(code, 0, err)
        self.assertWindows(1)
        self.assertEqual(self.s.titles(), ["Rummixfinder: " + folder])

    def test_a_selection_opens_a_window_on_the_selected_files(self):
        a = self.s.write("a.txt", "a\n")
        b = self.s.write("b.txt", "b\n")
        code, err = self.s.host_addon(self.s.tree(), (a, b))
        self.assertEqual(code, 0, err)
        self.assertWindows(1)
        # Two selected files: the target is the selection, not the folder.
        self.assertEqual(self.s.titles(), ["Rummixfinder"])
        # A second invocation goes to the running program as another window.
        self.assertEqual(self.s.host_addon(self.s.tree())[0], 0)
        self.assertWindows(2)


def xdotool(*args, env):
    return subprocess.run(["xdotool", *args], capture_output=True, text=True, env=env,
                          timeout=20)


@unittest.skipUnless(shutil.which("Xvfb") and shutil.which("xdotool"), "needs Xvfb and xdotool")
class XDisplayTest(ProgramTest):
    """Windows on a real X server, driven with keys as a user would."""
    platform = "xcb"

    def x_windows(self, title):
        result = xdotool("search", "--onlyvisible", "--name", "^%s$" % title, env=self.s.env)
        return result.stdout.split()

    def press(self, window_id, keys):
        xdotool("windowfocus", "--sync", window_id, env=self.s.env)
        xdotool("key", "--clearmodifiers", keys, env=self.s.env)

    def close_window(self, title, index=0):
        ids = wait_until(lambda: self.x_windows(title), 60)
        self.assertTrue(ids, "no visible window titled %r" % title)
        # Command+W is "Close" in the File menu: the window's own quit request.
        self.press(ids[index], "ctrl+w")

    def test_starts_on_a_busy_display_that_has_no_other_client(self):
        # An X server whose last client leaves resets itself, and refuses whoever connects
        # meanwhile; on a busy machine the reset lasts long enough for a program that checked
        # the display and then opened it to be refused. The server here shares its processor
        # with a busy loop, and thirty starts make that moment all but certain to come.
        self.s.xserver.terminate()
        self.s.xserver.wait(10)
        self.s.start_xserver(reset=True)
        cpu = max(os.sched_getaffinity(0))
        os.sched_setaffinity(self.s.xserver.pid, {cpu})
        busy = subprocess.Popen([sys.executable, "-c", "while True: pass"],
                                preexec_fn=lambda: os.sched_setaffinity(0, {cpu}))
        try:
            for attempt in range(30):
                ended = subprocess.run([PROGRAM, self.s.tree("missing")], capture_output=True,
                                       text=True, env=self.s.env, timeout=30)
                self.assertEqual(ended.returncode, 0, "start %d: %s" % (attempt, ended.stderr))
        finally:
            busy.kill()
            busy.wait()

    def test_closing_the_last_window_ends_the_process_soon(self):
        process = self.s.start()
        self.assertWindows(1)
        started = time.monotonic()
        self.close_window("Rummixfinder")
        self.assertEqual(process.wait(60), 0)
        # 0.2 seconds of polling plus start-up slack of a loaded machine.
        self.assertLess(time.monotonic() - started, 3.0)

    def test_closing_one_of_two_windows_leaves_the_process_running(self):
        process = self.s.start()
        self.assertWindows(1)
        self.assertEqual(self.s.start().wait(60), 0)
        self.assertWindows(2)
        self.close_window("Rummixfinder")
        self.assertWindows(1)
        time.sleep(0.6)
        self.assertIsNone(process.poll())
        self.assertEqual(self.s.window_count(), 1)


    # Searching on the real display: the window's views through the scripting client, the
    # keys through the X server.

    def view(self, verb, prop, name, *rest):
        return self.s.script(verb, prop, "of", "View", name, "of", "Window", "0", *rest)

    def rows(self):
        code, out = self.view("count", "Item", "SearchResults")
        self.assertEqual(code, 0, out)
        result = []
        for i in range(int(out)):
            code, dump = self.s.script("--dump", "get", "Item", str(i), "of", "View",
                                       "SearchResults", "of", "Window", "0")
            self.assertEqual(code, 0, dump)
            result.append(parse_row(dump))
        return result

    def press_button(self):
        return self.s.script("execute", "View", "Button", "of", "Window", "0")

    def start_search(self, text):
        code, out = self.view("set", "Text", "SearchText", "to", text)
        self.assertEqual(code, 0, out)
        code, out = self.press_button()
        self.assertEqual(code, 0, out)
        # The button has posted its message before it answered, so every later request is
        # answered after the search has started: "Cancel" while it runs, "Search" after it.

    def wait_for_end(self, timeout=60):
        self.assertTrue(wait_until(lambda: self.view("get", "Label", "Button")[1] == "Search",
                                   timeout), "the search did not end")

    def test_search_shows_files_and_show_lines_shows_their_lines(self):
        a = self.s.write("a.txt", "needle one\nno\nneedle two\n")
        b = self.s.write("sub/b.txt", "a needle\n")
        self.s.write("c.txt", "nothing\n")
        self.s.start(self.s.tree())
        self.assertWindows(1)
        self.start_search("needle")
        self.wait_for_end()
        self.assertEqual(self.view("get", "Text", "SearchText")[1], "needle")
        # The status line answers the scripting client as it reads on screen.
        code, status = self.view("get", "Text", "StatusLine")
        self.assertEqual(code, 0, status)
        self.assertRegex(status, r"^3 files searched, 2 matching, 3 lines, [0-9.]+ s")
        # Lines start hidden: one row per matching file.
        self.assertEqual(sorted(self.rows()), [(0, a), (0, b)])

        # Command+L shows the lines under each file, in grep's order.
        ids = wait_until(lambda: self.x_windows("Rummixfinder: " + self.s.tree()), 60)
        self.press(ids[0], "ctrl+l")
        self.assertTrue(wait_until(lambda: len(self.rows()) == 5))
        rows = self.rows()
        lines = {}
        current = None
        for level, text in rows:
            if level == 0:
                current = text
                lines[current] = []
            else:
                lines[current].append(text)
        self.assertEqual(lines, {a: ["1:needle one ", "3:needle two "], b: ["1:a needle "]})
        self.assertEqual(self.view("get", "Value", "ShowLines")[1], "1")

        self.press(ids[0], "ctrl+l")
        self.assertTrue(wait_until(lambda: len(self.rows()) == 2))

    def test_cancel_stops_a_long_search_and_keeps_its_rows(self):
        for i in range(3000):
            self.s.write("many/f%04d.txt" % i, "needle %d\n" % i)
        # The first file gives a row, the pipe holds the run, the rest would come after it.
        pipe = self.hold_on_a_pipe()
        self.s.start(self.s.tree("many/f0000.txt"), pipe, self.s.tree("many"))
        self.assertWindows(1)
        self.take_every_file()
        self.start_search("needle")
        self.assertTrue(wait_until(lambda: len(self.rows()) > 0, 30), "no rows arrived")
        self.assertEqual(self.press_button()[0], 0)
        self.wait_for_end()
        kept = self.rows()
        self.assertGreater(len(kept), 0)
        self.assertLess(len(kept), 3000, "the cancel did not stop the search")
        self.assertTrue(all(level == 0 and text.startswith(self.s.tree("many"))
                            for level, text in kept))

    def test_the_files_field_keeps_a_search_to_its_patterns_and_comes_back_after_a_restart(self):
        expected = {self.s.write("a.txt", "needle\n"), self.s.write("sub/b.txt", "a needle\n")}
        self.s.write("skip-me.txt", "needle\n")
        self.s.write("sub/skipped.txt", "needle\n")
        self.s.write("c.log", "needle\n")
        for i in range(1500):
            self.s.write("many/f%04d.txt" % i, "hay %d\n" % i)
        # The run lasts while the field is looked at: a pipe chosen after the folder holds it.
        pipe = self.hold_on_a_pipe()
        process = self.s.start(self.s.tree(), pipe)
        self.assertWindows(1)
        self.take_every_file()
        code, out = self.view("set", "Text", "FileFilterText", "to", "*.txt !skip*")
        self.assertEqual(code, 0, out)
        self.start_search("needle")
        self.assertEqual(self.view("get", "Label", "Button")[1], "Cancel")
        self.assertEqual(self.view("get", "Enabled", "FileFilterText")[1], "false",
                         "the field takes no edits during a run")
        self.release_pipe(pipe)
        self.wait_for_end()
        self.assertEqual(self.view("get", "Enabled", "FileFilterText")[1], "true")
        rows = self.rows()
        self.assertTrue(all(level == 0 for level, _ in rows))
        self.assertEqual(sorted(text for _, text in rows), sorted(expected))

        # Closing the window saves the filter with the settings; the next start shows it.
        self.assertEqual(self.s.script("send", "_QRQ")[0], 0)
        self.assertEqual(process.wait(30), 0)
        self.s.start(self.s.tree())
        self.assertWindows(1)
        self.assertEqual(self.view("get", "Text", "FileFilterText")[1], "*.txt !skip*")


def processes_naming(path, besides=()):
    """The living processes but `besides` whose command line names `path` (a search's shell
    and grep)."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) in besides:
            continue
        try:
            with open("/proc/%s/cmdline" % entry, "rb") as f:
                if path.encode() in f.read():
                    found.append(int(entry))
        except OSError:
            pass
    return found


class SearchEndTest(ProgramTest):
    """A search that cannot end by itself, grep waiting on a pipe that nobody writes, ends with
    Cancel and with the program, and leaves no shell, grep or temporary file behind."""

    def setUp(self):
        super().setUp()
        self.temp = os.path.join(self.s.root, "tmp")
        os.makedirs(self.temp)
        self.s.env["TMPDIR"] = self.temp
        self.pipe = self.hold_on_a_pipe(self.s.tree("a pipe"))

    def tearDown(self):
        # Whatever a failure left behind must not outlive the test.
        for pid in self.searches():
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass
        super().tearDown()

    def script_ok(self, *command):
        code, out = self.s.script(*command)
        self.assertEqual(code, 0, "%s: %s" % (" ".join(command), out))
        return out

    def searches(self):
        return processes_naming(self.pipe, [p.pid for p in self.s.processes])

    def start_held_search(self, escaped=True):
        before = len(self.searches())
        process = self.s.start(self.pipe)
        self.assertWindows(1)
        self.take_every_file()
        if not escaped:
            self.script_ok("execute", "MenuItem", "Escape search text", "of", "Menu",
                           "Preferences", "of", "MenuBar", "of", "Window", "0")
        self.script_ok("set", "Text", "of", "View", "SearchText", "of", "Window", "0", "to",
                       "needle")
        self.script_ok("execute", "View", "Button", "of", "Window", "0")
        # The command, waiting for a writer (the shell runs the decoder in its own place).
        self.assertTrue(wait_until(lambda: len(self.searches()) >= before + 1, 30),
                        "no command started on the pipe")
        return process

    def assertNothingLeft(self):
        self.assertEqual(wait_until(lambda: not self.searches(), 30), True,
                         "left running: %r" % self.searches())
        # Only the search's folders count: a sanitizer runtime may leave files of a killed child.
        self.assertEqual([name for name in os.listdir(self.temp)
                          if name.startswith("rummixfinder-")], [])

    def test_cancel_ends_the_grep_on_a_pipe(self):
        process = self.start_held_search()
        self.script_ok("execute", "View", "Button", "of", "Window", "0")
        self.assertTrue(wait_until(lambda: self.s.script(
            "get", "Label", "of", "View", "Button", "of", "Window", "0")[1] == "Search", 30),
            "the search did not end")
        self.assertNothingLeft()
        self.assertIsNone(process.poll())

    def holders(self):
        return {name for name in os.listdir(self.temp) if name.startswith("rummixfinder-")}

    def use_instance(self, name):
        """Starts and scripts from here on reach an instance of their own: a runtime folder of
        its own (no hand-over to another) and settings of its own, in the same TMPDIR."""
        for variable, sub in (("XDG_RUNTIME_DIR", "run-"), ("XDG_CONFIG_HOME", "config-")):
            folder = os.path.join(self.s.root, sub + name)
            os.makedirs(folder, mode=0o700, exist_ok=True)
            self.s.env[variable] = folder

    def test_a_new_start_removes_what_a_killed_instance_left_and_keeps_a_living_ones(self):
        self.use_instance("living")
        self.start_held_search()
        living = self.holders()
        self.assertEqual(len(living), 1, living)

        self.use_instance("killed")
        killed = self.start_held_search()
        dead = self.holders() - living
        self.assertEqual(len(dead), 1, dead)
        killed.send_signal(signal.SIGKILL)
        killed.wait(30)
        self.assertEqual(self.holders(), living | dead, "nothing cleans before a new start")

        self.use_instance("new")
        self.s.start()
        self.assertWindows(1)
        self.assertTrue(wait_until(lambda: self.holders() == living, 30),
                        "left: %r" % self.holders())

        # The living instance's search goes on, and it cleans up after itself as ever.
        self.use_instance("living")
        self.script_ok("execute", "View", "Button", "of", "Window", "0")
        self.assertTrue(wait_until(lambda: self.s.script(
            "get", "Label", "of", "View", "Button", "of", "Window", "0")[1] == "Search", 30),
            "the search did not end")
        self.assertTrue(wait_until(lambda: not self.holders(), 30), "left: %r" % self.holders())

    def test_sigkill_mid_search_leaves_no_process_of_the_search(self):
        # The shell of a raw text stays the program's child and forks the decoder.
        for escaped in (True, False):
            with self.subTest(escaped=escaped):
                self.use_instance("escaped" if escaped else "raw")
                process = self.start_held_search(escaped)
                process.send_signal(signal.SIGKILL)
                process.wait(30)
                self.assertTrue(wait_until(lambda: not self.searches(), 30),
                                "left running: %r" % self.searches())

    def test_sigterm_mid_search_leaves_no_grep_and_no_temporary_folder(self):
        process = self.start_held_search()
        process.send_signal(signal.SIGTERM)
        process.wait(30)
        self.assertNothingLeft()


def parse_row(dump):
    """(level, text) from the client's dump of a list row's reply, whose lines read
    name[index] 'TYPE' value."""
    text, level = None, 0
    for line in dump.splitlines():
        line = line.strip()
        if line.startswith("result[0] 'CSTR' "):
            text = line[len("result[0] 'CSTR' "):]
            if text.startswith('"') and text.endswith('"'):
                text = text[1:-1]
        elif line.startswith("level[0] 'LONG' "):
            level = int(line[len("level[0] 'LONG' "):])
    return (level, text)


def main():
    global PROGRAM, CLIENT, ADDON_HOST
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--client", required=True)
    parser.add_argument("--addon-host", required=True)
    args, rest = parser.parse_known_args()
    PROGRAM = os.path.abspath(args.program)
    CLIENT = os.path.abspath(args.client)
    ADDON_HOST = os.path.abspath(args.addon_host)
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
