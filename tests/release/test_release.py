#!/usr/bin/env python3
"""The release's downloads, packed from finished builds and tried as a user
would meet them:

  tests/release/test_release.py WIN64_BUILD WIN32_BUILD LINUX_BUILD PAGE_DIR NATIVE_BUILD

(scripts/build/windows_build.sh x86_64 and i686, scripts/build/linux_release_build.sh,
scripts/build/web_build.sh; NATIVE_BUILD holds render_frames and match_recording of
the native release build). The checks:
  1. packing: scripts/release/pack_release.py packs the release twice, the second
     time from copies of the builds with other file times and permissions,
     the page's icons and preview drawn again (scripts/build/page_pictures.sh) from
     inputs with other file times, and under another umask: the two are the
     same, byte for byte; the archives' layout, times, owners, modes,
     READMEs and SHA256SUMS are checked (check_archives.py) and
     `sha256sum -c` accepts them;
  2. each Windows zip, unpacked in a fresh folder: its quicksilver.exe under
     Wine (32-bit Wine for x86) opens a window that carries the program's
     own icon, large and small (_NET_WM_ICON, pixel for pixel the icon
     resource's images: window_icon.py), and makes a dump run that,
     switched to the raytraced picture (keys e, r), writes frames byte for
     byte as native render_frames --stage render; Escape ends it with
     status 0;
  3. the Linux tarball: objdump -T finds no symbol of a glibc newer than
     2.31 in the program or in the library it carries; unpacked inside a
     Debian 11 root (glibc 2.31) that holds nothing but a minimal system
     and what a desktop has for the program: libx11-6, libxext6, libpulse0,
     libgl1, libglx-mesa0 and libgl1-mesa-dri (X11, PulseAudio, OpenGL
     through Mesa) and what they depend on (no development package, so no
     header and no .so link of one, no SDL, and no system libmpg123), run
     there with an empty environment but for the display and the sound
     server: a "win" run opens its window (lit screenshot) and plays the
     song into a private PulseAudio server (recorded, matched with
     match_recording); the libraries it loaded are listed, libmpg123 being
     the one it carries; Escape ends it with status 0; a dump run from
     another folder writes frames as native render_frames (the root is
     made once, scripts/build/debian11_root.py, under /var/cache/quicksilver or
     QS_ROOT_CACHE, and never written: the check's folder is its /home);
  4. the page zip, unpacked and served by a plain static server (Python's
     http.server, no special headers, on a port the system picks), loads in
     headless Chromium and shows its start screen ready for the viewer,
     without an error.
Every check runs; the status is 1 when any failed. QS_RELEASE_KEEP=DIR
keeps the checks' files (screenshots, frames, recordings).
"""
import filecmp
import functools
import http.server
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.dirname(HERE))
sys.path.insert(0, ROOT)
from support.checks import (Checks, end_program, expect, fail, output_of, project_version, run, say, tail,  # noqa: E402
                            usage_error, wait_exit)
from harness.display import VirtualDisplay  # noqa: E402
from support.frames import compare_dump, frame_name  # noqa: E402
from harness.processes import Processes, end_on_signals  # noqa: E402
from support.recording import record_sink  # noqa: E402
from harness.sound import SoundServer  # noqa: E402
from harness.waiting import wait_until  # noqa: E402
from harness.wine import WinePrefix, wine32_program  # noqa: E402
from harness.x11 import DEMO_TITLE, Screen, mean_brightness  # noqa: E402

FPS_TITLE = r"^[0-9]+ cores  FPS: "
# What the Debian 11 root for the Linux program holds beside a minimal
# system: what a desktop has for it (X11, PulseAudio's client library,
# Mesa's OpenGL).
DESKTOP_PACKAGES = ["libx11-6", "libxext6", "libpulse0", "libgl1", "libglx-mesa0", "libgl1-mesa-dri"]


class Run:
    win64 = win32 = linux = page = native = music = version = epoch = dist = None
    processes = screen = prefix = sound = None


R = Run()


def pack(out, *options):
    """The release from the given builds, by scripts/release/pack_release.py."""
    result = run([sys.executable, os.path.join(ROOT, "scripts", "release", "pack_release.py"), "--out", out, *options], 600)
    expect(result.returncode == 0, f"pack_release.py failed (status {result.returncode}): {result.stderr.strip()}")


def copy_with_other_times(source, target):
    """A copy with new times and owner-only permissions."""
    shutil.copytree(source, target, symlinks=True)
    subprocess.run(["find", target, "-exec", "touch", "-d", "2001-02-03 04:05:06", "{}", "+"], check=True)
    subprocess.run(["chmod", "-R", "go-rwx", target], check=True)


def packing():
    pack(R.dist, "--windows-x64", R.win64, "--windows-x86", R.win32, "--linux", R.linux, "--page", R.page)
    # The same builds once more, as copies with new times and owner-only
    # permissions, packed under another umask and with the version and the
    # time given instead of read.
    builds = {"win64": R.win64, "win32": R.win32, "linux": R.linux, "page": R.page}
    for name, path in builds.items():
        copy_with_other_times(path, os.path.join("copies", name))
    # The page's pictures drawn once more, from copies of their inputs with
    # other file times: ImageMagick must write them as web_build.sh did.
    os.makedirs("pictures")
    shutil.copy(os.path.join(R.native, "assets", "generated", "TitleCardPicture.tga"), "pictures/card.tga")
    subprocess.run(["touch", "-d", "2001-02-03 04:05:06", "pictures/card.tga"], check=True)
    drawn = run([os.path.join(ROOT, "scripts", "build", "page_pictures.sh"), os.path.join(R.native, "render_frames"),
                 "pictures/card.tga", "copies/page"], 300)
    expect(drawn.returncode == 0, f"scripts/build/page_pictures.sh failed: {drawn.stderr.strip()[-300:]}")
    old = os.umask(0o077)
    try:
        pack("again", "--windows-x64", "copies/win64", "--windows-x86", "copies/win32", "--linux", "copies/linux",
             "--page", "copies/page", "--version", R.version, "--epoch", str(R.epoch))
    finally:
        os.umask(old)
    files = sorted(os.listdir(R.dist))
    for name in files:
        if not filecmp.cmp(os.path.join(R.dist, name), os.path.join("again", name), shallow=False):
            redrawn = [picture for picture in ("icon-32.png", "icon-180.png", "icon-192.png", "icon-512.png",
                                               "favicon.ico", "preview.png")
                       if not filecmp.cmp(os.path.join(R.page, picture), os.path.join("copies/page", picture),
                                          shallow=False)]
            fail(f"{name} differs between two packings" + "".join(f"; {p} drawn again differs" for p in redrawn))
    expect(len(files) == 5, f"{len(files)} files packed instead of 5: {' '.join(files)}")
    say(f"packed twice: the same {len(files)} files, byte for byte")
    for name in files:
        say(f"  {os.stat(os.path.join(R.dist, name)).st_size}  {name}")
    archives = run([sys.executable, os.path.join(HERE, "check_archives.py"), R.dist, R.version, str(R.epoch), R.page],
                   300)
    print(archives.stdout + archives.stderr, end="", flush=True)
    expect(archives.returncode == 0, "check_archives.py found faults (above)")
    sums = run(["sha256sum", "-c", "--quiet", "SHA256SUMS"], 120, cwd=R.dist)
    expect(sums.returncode == 0, f"sha256sum -c rejects SHA256SUMS: {(sums.stdout + sums.stderr).strip()}")
    say("sha256sum -c SHA256SUMS: all OK")


def dump_run(directory, command, env, while_running=None):
    """A dump run in DIRECTORY, switched to the raytraced picture after its
    first frame, ended with Escape after frame 90; its status must be 0.
    WHILE_RUNNING, when given, checks the running window after the first
    frame."""
    log = os.path.join(directory, "output.txt")
    process = R.processes.start(command, log=log, env=env, cwd=directory)
    try:
        expect(wait_until(lambda: os.path.exists(os.path.join(directory, frame_name(0))), 60),
               f"no frame was written; {tail(log)}")
        if while_running:
            while_running()
        expect(R.screen.press("e", "r"), "cannot send keys to the window")
        expect(wait_until(lambda: os.path.exists(os.path.join(directory, frame_name(90))), 60),
               "frame 90 was never written")
        expect(R.screen.press("Escape"), "cannot send Escape to the window")
        status = wait_exit(R.processes, process, 30, log)
        expect(status == 0, f"exit status {status}; {tail(log)}")
    finally:
        end_program(R.processes, process)


def windows_zip(arch, wine):
    top = f"quicksilver-{R.version}-windows-{arch}"
    unpacked = run(["unzip", "-q", os.path.join(R.dist, top + ".zip")], 120)
    expect(unpacked.returncode == 0, f"unzip failed: {unpacked.stderr.strip()}")
    program = os.path.join(top, "quicksilver.exe")
    expect(os.path.isfile(program), f"no {program}")

    def window_icon():
        """The running window's icons, as Wine gives them to X11, are the program's own."""
        id = R.screen.window(DEMO_TITLE)
        expect(id, "no window of the program")
        icons = run([sys.executable, os.path.join(HERE, "window_icon.py"), program, id], 60, env=R.screen.env)
        print(icons.stdout + icons.stderr, end="", flush=True)
        expect(icons.returncode == 0, "the window's icons are not the program's own")

    env = R.prefix.environment(R.sound.environment(R.screen.env))
    dump_run(os.path.abspath(top), [wine, "./quicksilver.exe", "dump"], env, window_icon)
    compare_dump(R.native, top, 40)


def with_sound(check):
    """CHECK with a sound server of its own (R.sound)."""
    @functools.wraps(check)
    def wrapped():
        with SoundServer(sink="qs_null") as sound:
            R.sound = sound
            try:
                check()
            finally:
                R.sound = None
    return wrapped


@with_sound
def windows_x64():
    windows_zip("x64", R.prefix.wine)


@with_sound
def windows_x86():
    # Debian's wine package adds the loader that runs 32-bit programs beside wine64.
    wine32 = wine32_program()
    expect(wine32, "no Wine for 32-bit programs (Debian: dpkg --add-architecture i386; apt-get install wine32:i386)")
    windows_zip("x86", wine32)


def newest_glibc(path):
    """The newest GLIBC_ version among the symbols PATH needs, or None."""
    versions = set(re.findall(r"GLIBC_([0-9]+\.[0-9]+(?:\.[0-9]+)?)", output_of(["objdump", "-T", path])))
    return max(versions, key=lambda v: tuple(map(int, v.split(".")))) if versions else None


IN_ROOT = ('r=$1 home=$2 pulse=$3 wd=$4; shift 4; mount -t proc proc "$r/proc" && mount --rbind /sys "$r/sys" && '
           'mount --rbind /dev "$r/dev" && mount --bind "$home" "$r/home" && mount --bind "$pulse" "$r/home/pulse" && '
           'exec unshare --root="$r" --wd="$wd" "$@"')


def in_root(runtime, home, directory, *program):
    """The command that runs a program of the Debian 11 root in a mount
    namespace of its own (the root's /proc, /sys, /dev, this check's folder
    home/ as its /home and the sound server's folder as /home/pulse mounted
    there, gone with it; the root itself, shared by every run, is not
    written), with DIRECTORY of the root as its working directory and no
    environment but the display, its cookie and the sound server. The
    process becomes the program (exec all the way), so its pid is the
    program's."""
    return ["env", "-i", f"DISPLAY={R.screen.env['DISPLAY']}", "XAUTHORITY=/home/Xauthority",
            "PULSE_SERVER=unix:/home/pulse/native", "HOME=/home/user", "unshare", "-m", "sh", "-c", IN_ROOT, "in_root",
            runtime, home, R.sound.directory, directory, *program]


@with_sound
def linux_tarball():
    top = f"quicksilver-{R.version}-linux-x86_64"
    home = os.path.abspath("home")
    os.makedirs(os.path.join(home, "user", "frames"))
    os.makedirs(os.path.join(home, "pulse"))
    unpacked = run(["tar", "-xzf", os.path.join(R.dist, top + ".tar.gz"), "-C", os.path.join(home, "user")], 120)
    expect(unpacked.returncode == 0, f"tar failed: {unpacked.stderr.strip()}")
    for name in (f"{top}/quicksilver", f"{top}/lib/libmpg123.so.0"):
        newest = newest_glibc(os.path.join(home, "user", name))
        expect(newest, f"objdump -T found no glibc symbol in {name}")
        say(f"{name}: newest glibc symbol version {newest}")
        expect(tuple(map(int, newest.split("."))) <= (2, 31),
               f"{name} needs glibc {newest}, newer than Debian 11's 2.31")
    cache = os.environ.get("QS_ROOT_CACHE") or "/var/cache/quicksilver"
    runtime = output_of([sys.executable, os.path.join(ROOT, "scripts", "build", "debian11_root.py"),
                         os.path.join(cache, "debian11-desktop"), *DESKTOP_PACKAGES], 1800).strip()
    packages = output_of(["chroot", runtime, "dpkg-query", "-W", "-f=${Package}\\n"]).split()
    libc = output_of(["chroot", runtime, "dpkg-query", "-W", "-f=${Version}", "libc6"])
    size = output_of(["du", "-sh", runtime]).split()[0]
    say(f"Debian 11 root: {size}, {len(packages)} packages, glibc {libc}")
    open(os.path.join(home, "Xauthority"), "w").close()  # the check's display needs no cookie
    development = []
    for directory, dirs, names in os.walk(runtime):
        if directory == runtime:
            dirs[:] = [d for d in dirs if d not in ("home", "proc", "sys", "dev")]
        development += [os.path.join(directory, n) for n in names
                        if n.endswith((".h", ".a", ".pc")) or n.startswith(("libSDL2", "libmpg123"))]
    expect(not development, f"the Debian 11 root holds development or SDL files: {' '.join(development[:3])}")
    dev_packages = [p for p in packages if p.endswith("-dev")]
    expect(not dev_packages, f"the Debian 11 root holds development packages: {' '.join(dev_packages)}")

    process = R.processes.start(in_root(runtime, home, f"/home/user/{top}", "./quicksilver", "win"), log="win.txt")
    try:
        id = R.screen.wait_window(FPS_TITLE, 30)
        expect(id, f"the FPS title never appeared; {tail('win.txt')}")
        g = R.screen.geometry(id)
        say(f"window: {R.screen.title(id)}, {g['WIDTH']}x{g['HEIGHT']}")
        R.screen.grab("window.png", f"640x320+{g['X']}+{g['Y']}")
        lit = mean_brightness("window.png")
        say(f"window screenshot: mean brightness {lit:.4f}")
        # The music starts a second after the window: the recording is
        # judged from its first sound on.
        record_sink(R.sound, 7.5, "sink.raw")
        with open(f"/proc/{process.pid}/maps") as f:
            maps = sorted(set(re.findall(r"(/\S+\.so[.0-9]*)$", f.read(), re.M)))
        say(f"libraries loaded: {' '.join(os.path.basename(m) for m in maps)}")
        expect(R.screen.press("Escape"), "cannot send Escape to the window")
        status = wait_exit(R.processes, process, 30, "win.txt")
    finally:
        end_program(R.processes, process)
    expect(status == 0, f"win: exit status {status}; {tail('win.txt')}")
    expect(lit > 0.02, "the window is dark")
    # The paths as seen from outside the root: the carried file, under it.
    expect(any(re.search(rf"/home/user/{re.escape(top)}/lib/libmpg123\.so\.0$", m) for m in maps),
           "the carried libmpg123 was not loaded")
    expect(any("/libX11.so.6" in m for m in maps), "libX11 was not loaded")
    expect(any("/libpulse" in m for m in maps), "libpulse was not loaded")
    heard = run([os.path.join(R.native, "match_recording"), "--min-seconds", "5", "--allow-gaps", R.music, "sink.raw"],
                300)
    print(heard.stdout, end="", flush=True)
    expect(heard.returncode == 0, "the recorded sound is not the song")
    expect(re.search(r"^jumps: 0$", heard.stdout, re.M), "the recorded sound jumps")

    frames = os.path.join(home, "user", "frames")
    dump_run(frames, in_root(runtime, home, "/home/user/frames", f"/home/user/{top}/quicksilver", "dump"),
             R.screen.env)
    compare_dump(R.native, frames, 40)


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *arguments):
        pass


def web_zip():
    top = f"quicksilver-{R.version}-web"
    unpacked = run(["unzip", "-q", os.path.join(R.dist, top + ".zip")], 120)
    expect(unpacked.returncode == 0, f"unzip failed: {unpacked.stderr.strip()}")
    # A plain static host, as `python3 -m http.server` is: no special headers.
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0),
                                             functools.partial(QuietHandler, directory=os.path.abspath(top)))
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()
    try:
        url = f"http://127.0.0.1:{server.server_address[1]}/"
        with urllib.request.urlopen(url, timeout=10) as answer:
            expect(answer.status == 200, f"the static server answered {answer.status} for {url}")
        shown = run([sys.executable, os.path.join(HERE, "page_start_screen.py"), url, "120", "start.png",
                     os.path.abspath("profile")], 180)
        print(shown.stdout + shown.stderr, end="", flush=True)
        expect(shown.returncode == 0, "the page did not show its start screen")
    finally:
        server.shutdown()
        server.server_close()
        thread.join()


def main():
    if len(sys.argv) != 6:
        usage_error("usage: tests/release/test_release.py WIN64_BUILD WIN32_BUILD LINUX_BUILD PAGE_DIR NATIVE_BUILD")
    for path in sys.argv[1:]:
        if not os.path.isdir(path):
            usage_error(f"{path} is not a directory")
    R.win64, R.win32, R.linux, R.page, R.native = (os.path.abspath(path) for path in sys.argv[1:])
    for tool in ("render_frames", "match_recording"):
        if not os.access(os.path.join(R.native, tool), os.X_OK):
            sys.exit(f"FAIL: {os.path.join(R.native, tool)} is missing")
    R.music = os.path.join(R.native, "assets", "generated", "music.mp3")
    if not os.path.isfile(R.music):
        sys.exit(f"FAIL: {R.music} is missing")
    R.version = project_version(ROOT)
    R.epoch = os.environ.get("SOURCE_DATE_EPOCH") or subprocess.run(
        ["git", "-C", ROOT, "log", "-1", "--format=%ct"], capture_output=True, text=True, check=True).stdout.strip()
    end_on_signals()
    work = tempfile.mkdtemp(prefix="qs-release-")
    R.dist = os.path.join(work, "dist")
    checks = Checks(work, os.environ.get("QS_RELEASE_KEEP") or None)
    R.processes = Processes()
    try:
        checks.run("packing", packing)
        if os.path.isfile(os.path.join(R.dist, "SHA256SUMS")):
            R.screen = Screen(VirtualDisplay(R.processes).environment())
            R.prefix = WinePrefix(os.path.join(work, "prefix"), os.environ.get("QS_WINE_PREFIX_CACHE") or None)
            try:
                checks.run("windows_x64", windows_x64)
                checks.run("windows_x86", windows_x86)
            finally:
                R.prefix.close()
            checks.run("linux_tarball", linux_tarball)
            checks.run("web_zip", web_zip)
    finally:
        R.processes.close()
        shutil.rmtree(work, ignore_errors=True)
    say(f"release checks took {checks.seconds():.0f} s")
    status = checks.status()
    if status == 0:
        say("all release checks passed")
    return status


if __name__ == "__main__":
    sys.exit(main())
