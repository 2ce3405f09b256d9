#!/usr/bin/env python3
"""The Debian package, built from the build folder by tools/package.sh.

PackageTest builds the package, unpacks it into a folder of its own (dpkg-deb -x) and checks
what a Debian system would get: the program, its stand-ins and the scripting client, valid
desktop entries, run-time dependencies that cover every library the binaries load, and no
error from lintian. PackagedOpenTest runs the unpacked program and checks that it finds the
editor stand-in unpacked beside it. BuildTargetTest checks that building the program alone
builds everything that an install takes from the build folder. ConfigureTest checks that a
copy of the sources with a part or a source missing does not configure, and says what is missing.
"""

import glob
import os
import platform
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_test as base  # noqa: E402
import open_test  # noqa: E402

SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BUILD_DIR = None


def run(command, check=True, timeout=600, env=None):
    # Building a package takes a while on a loaded machine.
    return open_test.run(command, env=env, check=check, timeout=timeout)


def build_package(folder):
    """Builds the package into folder and unpacks it into folder/root; returns the .deb."""
    made = run([os.path.join(SOURCE_DIR, "tools", "package.sh"), "-b", BUILD_DIR,
                "-o", folder])
    debs = glob.glob(os.path.join(folder, "rummixfinder_*.deb"))
    if len(debs) != 1 or made.stdout.strip() != debs[0]:
        raise AssertionError("package.sh made %s and said %r" % (debs, made.stdout))
    run(["dpkg-deb", "-x", debs[0], os.path.join(folder, "root")])
    return debs[0]


def running_pids(executable):
    """The processes that run this very executable (a path of the test's own)."""
    pids = []
    for exe in glob.glob("/proc/[0-9]*/exe"):
        try:
            if os.readlink(exe) == executable:
                pids.append(int(exe.split("/")[2]))
        except OSError:
            continue
    return pids


def front_is_freestanding():
    """Whether the build made the decoder's front without the C library: on x86-64, except in
    the sanitizer and fuzz builds, which link their runtime into it as into every binary."""
    cache = {}
    with open(os.path.join(BUILD_DIR, "CMakeCache.txt"), encoding="utf-8") as f:
        for line in f:
            found = re.match(r"(RUMMIXFINDER_SANITIZE|RUMMIXFINDER_FUZZ):\w+=(.*)", line)
            if found:
                cache[found.group(1)] = found.group(2).strip()
    return (platform.machine() == "x86_64" and cache.get("RUMMIXFINDER_SANITIZE", "") == ""
            and cache.get("RUMMIXFINDER_FUZZ", "OFF").upper() in ("OFF", "0", "FALSE", ""))


def is_elf(path):
    with open(path, "rb") as f:
        return f.read(4) == b"\x7fELF"


class PackageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="rummixfinder-package-")
        cls.deb = build_package(cls.folder)
        cls.root = os.path.join(cls.folder, "root")
        cls.fields = {}
        for field in ("Package", "Version", "Architecture", "Depends", "Maintainer"):
            cls.fields[field] = run(["dpkg-deb", "-f", cls.deb, field]).stdout.strip()

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder, ignore_errors=True)

    def path(self, relative):
        return os.path.join(self.root, relative)

    def test_the_package_carries_the_program_its_companions_and_the_desktop_files(self):
        executables = ["usr/bin/rummixfinder", "usr/bin/rummixfinder-pe",
                       "usr/bin/rummixfinder-tracker", "usr/bin/rummixfinder-script",
                       "usr/bin/rummixfinder-context-menus",
                       "usr/libexec/rummixfinder/rummixfinder-decode",
                       "usr/libexec/rummixfinder/rummixfinder-decode-full"]
        files = ["usr/share/applications/org.quorvane.Rummixfinder.desktop",
                 "usr/share/applications/org.quorvane.Rummixfinder.Pe.desktop",
                 "usr/share/applications/org.quorvane.Rummixfinder.Tracker.desktop",
                 "usr/share/icons/hicolor/scalable/apps/org.quorvane.Rummixfinder.svg",
                 "usr/share/icons/hicolor/48x48/apps/org.quorvane.Rummixfinder.png",
                 "usr/share/nemo/actions/rummixfinder.nemo_action",
                 "usr/share/kio/servicemenus/rummixfinder-servicemenu.desktop",
                 "usr/share/rummixfinder/credits",
                 "usr/share/rummixfinder/filemanagers/thunar-uca.xml",
                 "usr/share/doc/rummixfinder/copyright",
                 "usr/share/doc/rummixfinder/changelog.gz",
                 "usr/share/lintian/overrides/rummixfinder"]
        for relative in executables + files:
            with self.subTest(relative):
                self.assertTrue(os.path.isfile(self.path(relative)))
        for relative in executables:
            with self.subTest(relative):
                self.assertTrue(os.access(self.path(relative), os.X_OK))
        self.assertEqual(self.fields["Package"], "rummixfinder")
        # Every entry of the archive belongs to root, as installed files do.
        listing = run(["dpkg-deb", "-c", self.deb]).stdout.splitlines()
        self.assertTrue(listing)
        for line in listing:
            self.assertEqual(line.split()[1], "root/root", line)

    def test_the_unpacked_program_and_client_answer_on_the_command_line(self):
        version = run([self.path("usr/bin/rummixfinder"), "--version"], timeout=60)
        self.assertEqual(version.stdout, "Rummixfinder %s\n" % self.fields["Version"])
        client = run([self.path("usr/bin/rummixfinder-script"), "--help"], timeout=60)
        self.assertIn("usage: rummixfinder-script", client.stdout)

    def test_the_desktop_entries_are_valid(self):
        entries = glob.glob(self.path("usr/share/applications/*.desktop"))
        self.assertEqual(len(entries), 3)
        for entry in entries:
            with self.subTest(entry):
                result = run(["desktop-file-validate", entry], check=False)
                self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
                self.assertEqual(result.stdout + result.stderr, "")

    def test_the_dependencies_provide_every_library_the_binaries_load(self):
        depends = {re.split(r"[ (]", alternative.strip())[0]
                   for item in self.fields["Depends"].split(",")
                   for alternative in item.split("|")}
        # The commands that the program starts and the context-menu command's interpreter.
        self.assertTrue({"xdg-utils", "python3", "shared-mime-info"} <= depends, depends)
        binaries = [path for path in glob.glob(self.path("usr/bin/*")) +
                    glob.glob(self.path("usr/libexec/rummixfinder/*")) if is_elf(path)]
        self.assertEqual(len(binaries), 6)
        for binary in binaries:
            # The libraries it names itself (the others come with those).
            needed = re.findall(r"\(NEEDED\).*\[(.+)\]", run(["readelf", "-d", binary]).stdout)
            if binary.endswith("/rummixfinder-decode") and front_is_freestanding():
                # The decoder's front loads no library at all.
                self.assertEqual(needed, [], binary)
                continue
            paths = {}
            for line in run(["ldd", binary]).stdout.splitlines():
                found = re.match(r"\s*(\S+) => (/\S+)", line) or re.match(r"\s*(/\S+)", line)
                if found:
                    paths[os.path.basename(found.group(1))] = found.groups()[-1]
            self.assertTrue(needed, binary)
            for name in needed:
                library = paths[name]
                owner = run(["dpkg", "-S", library], check=False)
                if owner.returncode != 0:
                    owner = run(["dpkg", "-S", os.path.realpath(library)])
                package = owner.stdout.split(":")[0]
                with self.subTest(binary=binary, library=library):
                    self.assertIn(package, depends)

    def test_lintian_reports_no_error(self):
        # lintian leaves a file of its own in the temporary folder: the test's folder takes it.
        temp = os.path.join(self.folder, "lintian-tmp")
        os.makedirs(temp, exist_ok=True)
        result = run(["lintian", "--tag-display-limit", "0", self.deb], check=False,
                     env=dict(os.environ, TMPDIR=temp))
        # Shown in the test's log, warnings included.
        print(result.stdout + result.stderr)
        errors = [line for line in result.stdout.splitlines() if line.startswith("E:")]
        self.assertEqual(errors, [])
        self.assertNotIn("internal error", result.stderr.lower())


@unittest.skipUnless(shutil.which("Xvfb") and shutil.which("xdotool"), "needs Xvfb and xdotool")
class PackagedOpenTest(open_test.OpenResultTest):
    """The unpacked program opens a result in the editor stand-in unpacked beside it, found by
    its signature through the package's own desktop entries."""

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="rummixfinder-package-")
        build_package(cls.folder)
        cls.prefix = os.path.join(cls.folder, "root", "usr")
        cls.program = os.path.join(cls.prefix, "bin", "rummixfinder")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder, ignore_errors=True)

    def expected_pe(self):
        return os.path.join(self.prefix, "bin", "rummixfinder-pe")

    def test_the_menu_entry_starts_the_program_with_an_empty_window(self):
        # As a desktop's menu starts it: GLib's launcher runs the entry's Exec with no file, the
        # program found on PATH by its plain name.
        env = dict(self.s.env, PATH=os.path.join(self.prefix, "bin") + ":" + os.environ["PATH"])
        entry = os.path.join(self.prefix, "share", "applications",
                             "org.quorvane.Rummixfinder.desktop")
        # Files, not pipes: the program inherits them and outlives the launcher.
        err = open(os.path.join(self.s.root, "launcher-stderr"), "w+")
        try:
            code = subprocess.run(["gio", "launch", entry], env=env, stdout=subprocess.DEVNULL,
                                  stderr=err, timeout=60, cwd=self.s.tree()).returncode
            err.seek(0)
            self.assertEqual(code, 0, err.read())
            self.assertTrue(base.wait_until(lambda: self.s.window_count() == 1, 60),
                            "no window")
            self.assertEqual(self.s.titles(), ["Rummixfinder"])
        finally:
            # Started by the launcher, not by the session: ended here, by its own pid.
            for pid in running_pids(self.program):
                os.kill(pid, signal.SIGTERM)
            err.close()


class BuildTargetTest(unittest.TestCase):
    def test_building_the_program_builds_everything_an_install_takes_from_the_build(self):
        # Every file the install rules take from the build folder...
        installed = set()
        for script in glob.glob(os.path.join(BUILD_DIR, "**", "cmake_install.cmake"),
                                recursive=True):
            with open(script) as f:
                for name in re.findall(r'"(%s/[^"]+)"' % re.escape(BUILD_DIR), f.read()):
                    if not name.endswith("cmake_install.cmake") and "${" not in name:
                        installed.add(os.path.relpath(name, BUILD_DIR))
        self.assertIn("app/rummixfinder", installed)
        self.assertIn("tools/rummixfinder-script/rummixfinder-script", installed)
        # ...is among what building the program builds.
        inputs = set(run(["ninja", "-C", BUILD_DIR, "-t", "inputs", "rummixfinder"])
                     .stdout.split()) | {"app/rummixfinder"}
        self.assertEqual(sorted(installed - inputs), [])


class ConfigureTest(unittest.TestCase):
    """A copy of the sources with a part taken out or a source left out of its folder's targets
    does not configure, and the message names what is missing."""

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="rummixfinder-configure-")
        self.source = os.path.join(self.folder, "source")
        shutil.copytree(SOURCE_DIR, self.source, symlinks=True,
                        ignore=shutil.ignore_patterns("build*", ".git", "__pycache__"))

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def configure(self):
        return run(["cmake", "-S", self.source, "-B", os.path.join(self.folder, "build"), "-G",
                    "Ninja"], check=False)

    def test_a_missing_part_stops_the_configure_with_its_name(self):
        for part in ("platform/pe", "tests/platform/tracker"):
            os.remove(os.path.join(self.source, part, "CMakeLists.txt"))
        result = self.configure()
        self.assertNotEqual(result.returncode, 0)
        message = " ".join(result.stderr.split())
        self.assertIn("Parts of Rummixfinder are missing: platform/pe/CMakeLists.txt, "
                      "tests/platform/tracker/CMakeLists.txt not found", message)

    def test_a_source_that_no_target_builds_stops_the_configure_with_its_name(self):
        with open(os.path.join(self.source, "platform", "kernel", "Forgotten.cpp"), "w") as f:
            f.write("int forgotten() { return 0; }\n")
        result = self.configure()
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("platform/kernel: no target builds Forgotten.cpp",
                      " ".join(result.stderr.split()))


def main():
    global BUILD_DIR
    BUILD_DIR, rest = open_test.parse_arguments()
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
