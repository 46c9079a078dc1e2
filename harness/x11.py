"""A check's view of its virtual display: windows found by their titles,
keys sent to them, screenshots and their brightness (xdotool and
ImageMagick, against the display of the environment ENV)."""
import re
import subprocess

from .waiting import wait_until

DEMO_TITLE = r"^(Demo|[0-9]+ cores  FPS: )"


class Screen:
    def __init__(self, env):
        self.env = env

    def _run(self, command, **options):
        return subprocess.run(command, env=self.env, capture_output=True, text=True, errors="replace", **options)

    def windows(self):
        """(id, title) of every named window."""
        ids = self._run(["xdotool", "search", "--name", "."]).stdout.split()
        found = []
        for id in ids:
            title = self._run(["xdotool", "getwindowname", id])
            if title.returncode == 0:
                found.append((id, title.stdout.rstrip("\n")))
        return found

    def window(self, pattern):
        """The id of the first window whose title matches PATTERN, or None."""
        for id, title in self.windows():
            if re.search(pattern, title):
                return id
        return None

    def wait_window(self, pattern, seconds):
        return wait_until(lambda: self.window(pattern), seconds, poll=0.2)

    def title(self, id):
        return self._run(["xdotool", "getwindowname", id]).stdout.rstrip("\n")

    def geometry(self, id):
        """{'X', 'Y', 'WIDTH', 'HEIGHT', ...} of the window, as integers."""
        out = self._run(["xdotool", "getwindowgeometry", "--shell", id]).stdout
        return {key: int(value) for key, value in re.findall(r"^([A-Z]+)=(-?[0-9]+)$", out, re.M)}

    def xdotool(self, *arguments):
        return self._run(["xdotool", *arguments]).returncode == 0

    def press(self, *keys, pattern=DEMO_TITLE):
        """Focuses the window whose title matches PATTERN and sends it the
        keys; False when there is no such window."""
        id = self.window(pattern)
        if id is None:
            return False
        self._run(["xdotool", "windowfocus", id])
        return self._run(["xdotool", "key", "--delay", "20", *keys]).returncode == 0

    def grab(self, path, crop=None):
        """A screenshot of the whole screen, or of the crop WxH+X+Y."""
        command = ["import", "-window", "root"]
        if crop:
            command += ["-crop", crop, "+repage"]
        result = self._run(command + [path])
        if result.returncode != 0:
            raise RuntimeError(f"import failed: {result.stderr.strip()}")

    def grab_raw(self, crop):
        """The crop of the screen as raw 8-bit RGB."""
        return subprocess.run(["import", "-window", "root", "-crop", crop, "+repage", "-depth", "8", "rgb:-"],
                              env=self.env, capture_output=True).stdout


def crop_image(image, crop, path):
    subprocess.run(["convert", image, "-crop", crop, "+repage", path], check=True)


def mean_brightness(path, crop=None):
    """The picture's mean brightness, 0 (black) to 1."""
    command = ["convert", path]
    if crop:
        command += ["-crop", crop, "+repage"]
    out = subprocess.run(command + ["-colorspace", "Gray", "-format", "%[fx:mean]", "info:"], capture_output=True,
                         text=True, check=True).stdout
    return float(out)
