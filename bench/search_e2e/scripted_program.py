"""What the end-to-end benchmarks share: the real program in private folders of its own, on
Qt's offscreen platform, driven through the scripting client as a user's tools would."""

import os
import subprocess
import time

SIGNATURE = "application/x-vnd.quorvane.rummixfinder"


def private_environment(root):
    """The environment for a program whose home, configuration, runtime, data and temporary
    folders are made in root, with no display."""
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
    return env


class Scripting:
    """Scripting requests to the program, each waiting up to `timeout` seconds for the answer."""

    def __init__(self, client, env, timeout):
        self.client = client
        self.env = env
        self.timeout = timeout

    def script(self, *command):
        """The client's exit status and what it printed."""
        result = subprocess.run([self.client, "--timeout", str(self.timeout), SIGNATURE, *command],
                                capture_output=True, text=True, env=self.env,
                                timeout=self.timeout + 10)
        return result.returncode, result.stdout.strip()

    def window(self, *command, value=None):
        """A request to the program's first window ("... of Window 0 [to value]")."""
        words = [*command, "of", "Window", "0"]
        if value is not None:
            words += ["to", value]
        return self.script(*words)

    def wait_for_window(self, seconds=30):
        end = time.monotonic() + seconds
        while self.script("count", "Window")[1] != "1":
            if time.monotonic() > end:
                raise SystemExit("the program did not open its window")
            time.sleep(0.1)
