#!/usr/bin/env python3
"""The browser build in Chromium (Debian's), against the native build:
 1. frames of every scene (the scenes as the show's table lists them,
    bench_frame --scenes), raytraced and final, from the threaded and the
    one-thread build: the page's checksums equal those of render_frames;
 2. a playing page in a real window (a virtual X server and a sound server
    of its own): the show's clock and the music advance together
    (tests/support/clock.py: after standing for three reports at most, as a
    busy machine opens the sound), the picture is 2:1, as large as fits, not
    black and with hard pixel edges;
 3. a page that waits on its start screen (sound needs a gesture), started
    by the key e: the show plays and the key did not reach it (edit mode
    stays off);
 4. ?bench runs on the real clock and reports every scene of the table, in
    order, after the build that ran it, each with the split of its median
    frame, whose parts add up to that frame;
 5. no page reports or logs an error (each page's reports are kept in a
    directory of its own and checked right after it);
 6. the page as viewers meet it (tests/web/test_page.py: a phone's tap, the
    keyboard, a plain static host, a page opened as a file, a slow line, the
    page's defects, no console warning and no failed request).
It stops at the first check that fails, saying what it saw.

Usage: test_web.py PAGE_DIR RELEASE_BUILD_DIR
"""
import hashlib
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
from fractions import Fraction

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.dirname(HERE))
sys.path.insert(0, ROOT)
from harness.display import VirtualDisplay  # noqa: E402
from harness.pageserver import PageServer  # noqa: E402
from harness.processes import Processes, end_on_signals  # noqa: E402
from harness.sound import SoundServer  # noqa: E402
from harness.waiting import finished, report, wait_until  # noqa: E402
from support import clock  # noqa: E402
from support.visits import PageVisits  # noqa: E402

PATTERN_MS = 8727  # 16 beats at 110 BPM
FRAME_RANGE = (500, 9500, 1000)  # one frame of every scene
CHROMIUM_FLAGS = ["--no-sandbox", "--disable-gpu", "--no-first-run", "--enable-logging=stderr", "--v=0"]


class Failure(Exception):
    pass


def fail(message):
    raise Failure(message)


def check(condition, message):
    if not condition:
        fail(message)


class Run:
    def __init__(self, page, release):
        self.page, self.release = page, release
        self.work = tempfile.mkdtemp(prefix="qs-web-")
        self.processes = Processes()
        self.server = PageServer(page)
        self.console = os.path.join(self.work, "console.log")
        self.pages = PageVisits(self.server, self.work, fail)

    def close(self):
        self.processes.close()
        self.server.close()
        shutil.rmtree(self.work, ignore_errors=True)


def scenes_of(release):
    run = subprocess.run([os.path.join(release, "bench_frame"), "--scenes"], capture_output=True, text=True)
    check(run.returncode == 0, f"bench_frame --scenes failed: {run.stderr.strip()}")
    rows = [line.split("\t") for line in run.stdout.splitlines()]
    check(rows and all(len(r) == 4 and all(f.isascii() and f.isdigit() for f in r[1:]) for r in rows),
          f"bench_frame --scenes: expected lines of name, first pattern, last pattern, frame (tab-separated), got {rows}")
    return rows


def native_hashes(run, stage):
    out = os.path.join(run.work, "native")
    shutil.rmtree(out, ignore_errors=True)
    first, last, step = FRAME_RANGE
    done = subprocess.run([os.path.join(run.release, "render_frames"), "--from", str(first), "--to", str(last),
                           "--step", str(step), "--stage", stage, "--out", out], capture_output=True, text=True)
    check(done.returncode == 0, f"render_frames failed: {done.stderr.strip()[-400:]}")
    lines = []
    for name in sorted(os.listdir(out)):
        with open(os.path.join(out, name), "rb") as f:
            lines.append(f"{name} {hashlib.sha256(f.read()).hexdigest()}")
    shutil.rmtree(out)
    return lines


def headless_page(run, name, query, seconds, env=None):
    """The page's result (or error) reports of a headless visit."""
    reports, profile = run.pages.visit(name)
    browser = run.processes.start(["chromium", "--headless=new", *CHROMIUM_FLAGS, "--user-data-dir=" + profile,
                                   "--autoplay-policy=no-user-gesture-required", f"{run.server.url}?{query}"],
                                  log=run.console, env=env)
    wait_until(lambda: finished(report(reports, "result")) or report(reports, "error") or
               browser.poll() is not None, seconds)
    run.processes.stop(browser)
    run.pages.after(name, reports)
    return report(reports, "result")


def test_frames(run, scenes):
    first, last, step = FRAME_RANGE
    # Frame n of a dump run shows TimeMs n * 1000 / 60, rounded half to even.
    patterns = {round(Fraction(n * 1000, 60)) // PATTERN_MS for n in range(first, last + 1, step)}
    missed = [name for name, lo, hi, _ in scenes if not any(int(lo) <= p <= int(hi) for p in patterns)]
    check(not missed, f"the frames {FRAME_RANGE} (patterns {sorted(patterns)}) show nothing of {missed}")
    for stage in ["render", "final"]:
        expected = native_hashes(run, stage)
        for threads in ["1", "0"]:
            result = headless_page(run, f"frames-{stage}-{threads}", f"frames={first}:{last}:{step}&stage={stage}&"
                                   f"seed=12345&threads={threads}&report=1", 240)
            check(result, f"no result from the page ({stage}, threads={threads})")
            check(finished(result), f"the page did not finish ({stage}, threads={threads}): {result[-200:]}")
            actual = [line for line in result.splitlines() if line.startswith("framedump_")]
            differ = [(e, a) for e, a in zip(expected, actual) if e != a]
            check(len(actual) == len(expected) and not differ,
                  f"the page's {stage} frames differ from render_frames (threads={threads}): {len(actual)} frames "
                  f"for {len(expected)}, first differences {differ[:3]}")
            print(f"ok: {len(actual)} {stage} frames equal (threads={threads})")


def screenshot(env, path):
    subprocess.run(["import", "-window", "root", path], env=env, check=True, capture_output=True)


def windowed_page(run, name, query, act, seconds, autoplay):
    """A visit in a real window: a display and a sound server of its own;
    act(env, reports, seconds) drives it; autoplay lets its sound start
    without a gesture. Returns the report directory."""
    reports, profile = run.pages.visit(name)
    display = VirtualDisplay(run.processes)
    try:
        with SoundServer() as sound:
            env = sound.environment(display.environment())
            flags = ["--autoplay-policy=no-user-gesture-required"] if autoplay else []
            browser = run.processes.start(["chromium", *CHROMIUM_FLAGS, *flags, "--user-data-dir=" + profile,
                                           "--window-position=0,0", "--window-size=1280,720", "--kiosk",
                                           f"{run.server.url}?{query}"], log=run.console, env=env)
            try:
                act(env, reports, seconds)
            finally:
                run.processes.stop(browser)
    finally:
        display.close()
    run.pages.after(name, reports)
    return reports


def start_screen_up(reports):
    return "start" in report(reports, "screen").split("\n")


def clock_reports(reports):
    return len(report(reports, "clock").splitlines())


def test_playing(run):
    shot = os.path.join(run.work, "screen.png")

    def act(env, reports, seconds):
        check(wait_until(lambda: start_screen_up(reports), 60), "the playing page showed no start screen: "
              f"{report(reports, 'screen')!r}")
        subprocess.run(["xdotool", "mousemove", "640", "360", "click", "1"], env=env, check=True)
        wait_until(lambda: clock_reports(reports) >= clock.WATCHED, seconds)
        screenshot(env, shot)

    reports = windowed_page(run, "playing", "report=1", act, 12, autoplay=True)
    path = os.path.join(reports, "clock.txt")
    check(os.path.exists(path), "the playing page sent no clock report")
    try:
        print(f"ok: the playing page: {clock.judge(clock.read_watched(path))}")
    except clock.ClockFault as fault:
        raise Failure(f"the playing page's clock: {fault}") from None
    lines = [line.split() for line in report(reports, "clock").splitlines() if line.strip()]
    width, height, inner_w, inner_h = map(float, lines[-1][2:6])
    check(width == 2 * height and width == 2 * (min(inner_w, 2 * inner_h) // 2),
          f"the picture is {width}x{height} in a {inner_w}x{inner_h} page")
    raw = subprocess.run(["convert", shot, "-depth", "8", "rgb:-"], capture_output=True, check=True).stdout
    sw = int(subprocess.run(["identify", "-format", "%w", shot], capture_output=True, text=True, check=True).stdout)
    w, h = int(width), int(height)
    left, top = (int(inner_w) - w) // 2, (int(inner_h) - h) // 2

    def pixel(x, y):
        i = 3 * ((top + y) * sw + left + x)
        return raw[i:i + 3]

    lit = sum(1 for y in range(0, h, 4) for x in range(0, w, 4) if max(pixel(x, y)) > 24)
    check(lit >= 50, f"the picture is black ({lit} lit samples)")

    # Hard edges: scaled without smoothing, a screen row changes colour at
    # most where the picture's row does (319 times, and once more at each end
    # where a fractional position meets the black around it), a column at
    # most 159 (+2) times; smoothing makes a new colour at nearly every pixel.
    def changes(points):
        return sum(1 for a, b in zip(points, points[1:]) if pixel(*a) != pixel(*b))

    rows = max(changes([(x, y) for x in range(w)]) for y in range(2, h - 2, 7))
    columns = max(changes([(x, y) for y in range(h)]) for x in range(2, w - 2, 7))
    check(rows <= 321 and columns <= 161,
          f"up to {rows} colour changes in a row, {columns} in a column: the edges are smoothed")
    print(f"ok: picture {w}x{h}, {lit} lit samples, at most {rows} colour changes in a row and {columns} in a column")


def test_start_screen(run):
    def act(env, reports, seconds):
        if wait_until(lambda: start_screen_up(reports), seconds):
            subprocess.run(["xdotool", "mousemove", "640", "360", "key", "e"], env=env, check=True)
            wait_until(lambda: clock_reports(reports) >= 3, seconds)

    reports = windowed_page(run, "start-screen", "report=1", act, 60, autoplay=False)
    check(start_screen_up(reports), "the page without autoplay showed no start screen")
    lines = [line.split() for line in report(reports, "clock").splitlines() if line.strip()]
    check(lines, "the key e did not start the page from its start screen")
    check(len(lines) >= 3 and len(lines[-1]) == 7, f"expected three clock reports with edit mode, got {lines}")
    check(lines[-1][6] == "0", "the key e that started the page also turned edit mode on")
    print(f"ok: started from the start screen by e, the show at {lines[-1][1]} ms with edit mode off")


def test_bench(run, scenes):
    started = time.monotonic()
    result = headless_page(run, "bench", "bench=3&report=1", 240)
    wall = time.monotonic() - started
    check(result, "no benchmark result")
    lines = [line for line in result.splitlines() if line.strip() and line.strip() != "done"]
    # The first line names the build that ran the benchmark: the threaded one
    # here, with as many threads as the browser reports processors.
    build = lines.pop(0) if lines else ""
    check(re.fullmatch(r"build quicksilver-mt: threaded, [0-9]+ threads?, WebAssembly SIMD128", build),
          f"the benchmark does not begin with the threaded build that ran it: {build!r}")
    errors = [line for line in lines if line.startswith("error")]
    check(not errors, f"the benchmark reported {errors}")
    # A scene's line: its fps, then the split of its frames (the median of
    # each part, in ms): "ring room 74.8 | render 10.210 effects 1.900
    # logic 0.050 upload 0.300"; the last line "median <fps>".
    split_form = re.compile(r"(.+) ([0-9.]+) \| render ([0-9.]+) effects ([0-9.]+) logic ([0-9.]+) upload ([0-9.]+)")
    parsed = [split_form.fullmatch(line) for line in lines[:-1]]
    check(all(parsed) and re.fullmatch(r"median [0-9.]+", lines[-1] if lines else ""),
          f"expected a line of a scene, its fps and its split per scene, then the median; got {lines}")
    expected = [row[0] for row in scenes]
    check([m[1] for m in parsed] == expected,
          f"the benchmark reported {[m[1] for m in parsed]}, the show's scenes are {expected}")
    figures = {m[1]: float(m[2]) for m in parsed}
    # The split is that of the median frame: its three parts add up to the
    # frame's time (to the rounding of the printed figures), and every frame
    # runs the effect chain.
    for m in parsed:
        frame_ms = 1000 / float(m[2])
        render, effects, logic = (float(m[k]) for k in (3, 4, 5))
        check(effects > 0 and abs(render + effects + logic - frame_ms) <= 0.01 * frame_ms + 0.002,
              f"{m[1]}: the split {m[0]!r} does not add up to its frame of {frame_ms:.3f} ms")
    median = float(lines[-1].split()[1])
    measured = sum(3 / fps for fps in figures.values())
    check(measured <= wall, f"the page measured {measured:.2f} s of frames in {wall:.2f} s of wall time")
    print(f"ok: benchmark median {median} fps ({build}); {measured:.2f} s measured within {wall:.1f} s; "
          f"{parsed[0][1]}: {parsed[0][0].partition(' | ')[2]}")


def test_console(run):
    with open(run.console, errors="replace") as f:
        logged = [line.rstrip() for line in f if re.search(r"CONSOLE.*(Uncaught|Error|error)", line)]
    check(not logged, "a page logged an error: " + " | ".join(logged[:5]))
    print("ok: no page reported or logged an error")


def main(argv):
    if len(argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    page, release = (os.path.abspath(a) for a in argv[1:3])
    for needed in (os.path.join(page, "index.html"), os.path.join(release, "render_frames")):
        if not os.path.isfile(needed):
            print(f"FAIL: {needed} is missing", file=sys.stderr)
            return 2
    end_on_signals()
    run = Run(page, release)
    try:
        scenes = scenes_of(release)
        test_frames(run, scenes)
        test_playing(run)
        test_start_screen(run)
        test_bench(run, scenes)
        test_console(run)
    except Failure as failure:
        print(f"FAIL: {failure}", file=sys.stderr)
        return 1
    finally:
        run.close()
    viewers = subprocess.run([sys.executable, os.path.join(HERE, "test_page.py"), page, "--release", release])
    if viewers.returncode != 0:
        print("FAIL: the page as viewers meet it", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
