#!/usr/bin/env python3
"""The page in every browser engine, against the native build:
 1. every 20th frame of the show (491 frames), final picture, from Chromium
    (the build the page picks) equals render_frames' by SHA-256; with
    --whole-show every frame (9,820, about 2.5 min more on two processors);
 2. Firefox ESR (headless, its results posted to the test's server) and
    WebKit (WebKitGTK's MiniBrowser driven by WebKitWebDriver): one frame of
    every scene, final stage, equals render_frames; from both builds in
    Firefox, and in WebKit from the build the page picks there and from the
    one-thread build;
 3. in Firefox (a window driven through its remote protocol,
    harness/marionette.py) and in WebKit (WebDriver): the page waits on its
    start screen, a pointer click starts the show, the show's clock advances
    with the music (tests/support/clock.py: after standing for three reports
    at most, as a busy machine opens the sound), and the sound reaching the
    check's own PulseAudio null sink is the song;
 4. no page reports an error, Firefox's console shows no error of the page,
    and no request to the server fails (every request the server answers
    is kept with its status);
 5. picture minus heard sound of the playing page, measured by
    scripts/measure/web_av_offset.sh (av_offset.py's calibrated method, 6 s of
    recording), lies within 30 ms either way, in Chromium and in Firefox.
Every check runs; the figures are printed; the status is 1 when any failed.
Each windowed check has a virtual X server and a sound server of its own.
Screenshots of the start screen and the show in Firefox and WebKit are kept
in $QS_WEB_SHOTS when it names a directory.

Usage: test_engines.py [--whole-show] PAGE_DIR RELEASE_BUILD_DIR
"""
import argparse
import hashlib
import json
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.dirname(HERE))
sys.path.insert(0, ROOT)
from harness.display import VirtualDisplay  # noqa: E402
from harness.marionette import Firefox, write_profile  # noqa: E402
from harness.pageserver import PageServer  # noqa: E402
from harness.processes import Processes, end_on_signals  # noqa: E402
from harness.sound import SoundServer  # noqa: E402
from harness.waiting import finished, read_text, report, wait_until  # noqa: E402
from support import clock  # noqa: E402
from support.visits import PageVisits  # noqa: E402

SAMPLED = (500, 9500, 1000)  # one frame of every scene (test_web.py checks that it is)


class Run:
    def __init__(self, page, release, step):
        self.page, self.release, self.step = page, release, step
        self.work = tempfile.mkdtemp(prefix="qs-engines-")
        self.shots = os.environ.get("QS_WEB_SHOTS") or os.path.join(self.work, "shots")
        os.makedirs(self.shots, exist_ok=True)
        self.processes = Processes()
        self.server = PageServer(page)
        self.url = self.server.url + "?report=1"
        self.failures = 0
        self.pages = PageVisits(self.server, self.work, self.failed)
        self.firefox_log = os.path.join(self.work, "firefox.log")
        self.mark = time.monotonic()

    def close(self):
        self.processes.close()
        self.server.close()
        shutil.rmtree(self.work, ignore_errors=True)

    def ok(self, text):
        print("ok: " + text, flush=True)

    def failed(self, text):
        print("FAIL: " + text, file=sys.stderr, flush=True)
        self.failures += 1

    def took(self, what):
        now = time.monotonic()
        print(f"   ({what}: {now - self.mark:.0f} s)", flush=True)
        self.mark = now


def native_hashes(run):
    """framedump_NNNNNN.tga and its SHA-256, every STEP-th frame of the show,
    final stage, seed 12345: rendered a thousand frame numbers at a time and
    hashed, so that the files never take much room."""
    tool = os.path.join(run.release, "render_frames")
    probe = subprocess.run([tool, "--from", "999999", "--to", "999999"], capture_output=True, text=True)
    found = re.search(r"<= ([0-9]+) \(the show's last frame\)", probe.stdout + probe.stderr)
    if not found:
        raise RuntimeError("render_frames did not name the show's last frame: " + (probe.stdout + probe.stderr)[-300:])
    last = int(found[1])
    out = os.path.join(run.work, "native")
    lines = []
    for first in range(0, last + 1, 1000):
        shutil.rmtree(out, ignore_errors=True)
        done = subprocess.run([tool, "--from", str(first), "--to", str(min(first + 999, last)), "--step",
                               str(run.step), "--stage", "final", "--seed", "12345", "--out", out],
                              capture_output=True, text=True)
        if done.returncode != 0:
            raise RuntimeError(f"render_frames --from {first} failed: {done.stderr.strip()[-300:]}")
        for name in sorted(os.listdir(out)):
            with open(os.path.join(out, name), "rb") as f:
                lines.append(f"{name} {hashlib.sha256(f.read()).hexdigest()}")
    shutil.rmtree(out, ignore_errors=True)
    return last, lines


def same_frames(run, name, reports, expected):
    result = report(reports, "result")
    if not result:
        return run.failed(f"{name}: no result from the page")
    if not finished(result):
        return run.failed(f"{name}: the page did not finish: {result[-200:]!r}")
    actual = [line for line in result.splitlines() if line.startswith("framedump_")]
    if actual == expected:
        return run.ok(f"{name}: {len(actual)} frames equal render_frames")
    differ = [(e, a) for e, a in zip(expected, actual) if e != a]
    run.failed(f"{name}: the page's frames differ from render_frames: {len(actual)} frames for {len(expected)}, "
               f"first differences {differ[:3]}")


def result_or_error(reports, process):
    return finished(report(reports, "result")) or report(reports, "error") or process.poll() is not None


def chromium_frames(run, last, expected):
    name = "Chromium, " + ("the whole show" if run.step == 1 else f"every {run.step}th frame")
    reports, profile = run.pages.visit("chromium-show")
    browser = run.processes.start(["chromium", "--headless=new", "--no-sandbox", "--disable-gpu", "--no-first-run",
                                   "--user-data-dir=" + profile,
                                   f"{run.url}&frames=0:{last}:{run.step}&stage=final&seed=12345"],
                                  log=os.path.join(run.work, "chromium.log"))
    wait_until(lambda: result_or_error(reports, browser), 900, poll=0.5)
    run.processes.stop(browser)
    run.pages.after("chromium-show", reports)
    same_frames(run, name, reports, expected)


def firefox_frames(run, sampled):
    first, last, step = SAMPLED
    for threads in ["1", "0"]:
        reports, profile = run.pages.visit(f"firefox-frames-{threads}")
        write_profile(profile)
        browser = run.processes.start(["firefox-esr", "--headless", "--no-remote", "--profile", profile,
                                       f"{run.url}&frames={first}:{last}:{step}&stage=final&seed=12345&"
                                       f"threads={threads}"], log=run.firefox_log)
        wait_until(lambda: result_or_error(reports, browser), 240, poll=0.2)
        run.processes.stop(browser)
        run.pages.after(f"firefox-frames-{threads}", reports)
        same_frames(run, f"Firefox, threads={threads}", reports, sampled)


def clock_advances(reports):
    return len({line.split()[0] for line in report(reports, "clock").splitlines() if line.strip()}) >= 2


def record_sink(run, name, sound, reports, gone):
    """4 s of the sink once the show's clock advances; nothing when the page
    reports an error or gone() says the visit has ended."""
    path = os.path.join(run.work, f"sound-{name}.raw")
    if (wait_until(lambda: clock_advances(reports) or report(reports, "error") or gone(), 60) and
            clock_advances(reports)):
        subprocess.run(["timeout", "4", "parec", "-d", sound.sink + ".monitor", "--format=s16le", "--rate=44100",
                        "--channels=2", "--raw", path], env=sound.environment())
    return path


def playing(run, name, reports, recording):
    """The start screen waited, the click started the show, the clock
    advanced with the music, and the sink played the song."""
    if "start" not in report(reports, "screen").split("\n"):
        return run.failed(f"{name}: no start screen (the page's screen reports: {report(reports, 'screen')!r})")
    path = os.path.join(reports, "clock.txt")
    if not read_text(path):
        return run.failed(f"{name}: the click did not start the show")
    try:
        run.ok(f"{name}: started by a click, {clock.judge(clock.read_watched(path))}")
    except clock.ClockFault as fault:
        run.failed(f"{name}: the show's clock: {fault}")
    music = os.path.join(run.release, "assets", "generated", "music.mp3")
    match = subprocess.run([os.path.join(run.release, "match_recording"), "--min-seconds", "2", "--allow-gaps", music,
                            recording], capture_output=True, text=True)
    text = match.stdout + match.stderr
    summary = re.search(r"in ([0-9]+) blocks of [0-9]+ frames: mean [-0-9.]+, lowest [-0-9.]+, ([0-9]+) below 0.99",
                        text)
    heard = re.search(r"sound from [0-9.]+ s for ([0-9.]+) s", text)
    jumps = re.search(r"^jumps: ([0-9]+)$", text, re.M)
    drops = f", {jumps[1]} jump(s), {len(re.findall(r'^gap at ', text, re.M))} gap(s)" if jumps else ""
    # A busy machine may starve the browser's sound stream for a moment, so
    # up to a quarter of the blocks may miss the song.
    if match.returncode == 0:
        run.ok(f"{name}: the sink played the song ({summary[0] + drops if summary else text.strip()[-120:]})")
    elif (match.returncode == 1 and heard and float(heard[1]) >= 2 and summary and int(summary[1]) >= 8 and
          4 * int(summary[2]) <= int(summary[1])):
        run.ok(f"{name}: the sink played the song, with dropouts ({summary[0]}{drops})")
    else:
        run.failed(f"{name}: the sound reaching the sink is not the song: {' '.join(text.split())[:400]}")


def firefox_start(run):
    reports, profile = run.pages.visit("firefox-start")
    display = VirtualDisplay(run.processes)
    firefox = None
    try:
        with SoundServer(sink="engines_null") as sound:
            firefox = Firefox(profile, headless=False, log=run.firefox_log,
                              env=sound.environment(display.environment()))
            firefox.call("WebDriver:SetWindowRect", {"x": 0, "y": 0, "width": 1280, "height": 720})
            firefox.go(run.url)
            if wait_until(lambda: "start" in report(reports, "screen").split("\n") or report(reports, "error"), 60):
                subprocess.run(["import", "-window", "root", os.path.join(run.shots, "firefox-start.png")],
                               env=display.environment(), capture_output=True)
                width, height = firefox.evaluate("[innerWidth, innerHeight]")
                firefox.click(width // 2, height // 3)
                recording = record_sink(run, "firefox", sound, reports, lambda: firefox.process.poll() is not None)
                wait_until(lambda: len(report(reports, "clock").splitlines()) >= clock.WATCHED, 10)
                subprocess.run(["import", "-window", "root", os.path.join(run.shots, "firefox-show.png")],
                               env=display.environment(), capture_output=True)
            else:
                recording = os.path.join(run.work, "sound-firefox.raw")
                print(f"   (firefox: no start screen; the page: {firefox.evaluate('document.body.innerText')!r})")
            firefox.close()
            firefox = None
    finally:
        if firefox:
            firefox.close()
        display.close()
    run.pages.after("firefox-start", reports)
    playing(run, "firefox", reports, recording)


def firefox_console(run):
    # Messages of the pages (not of the browser's own modules, whose lines
    # start with their name): console.error of a string or an error, uncaught
    # errors.
    pattern = re.compile(r'^console\.error: ("|[A-Za-z]*Error\b)|^JavaScript error: http://127\.0\.0\.1:' +
                         str(run.server.port) + "/")
    logged = [line.rstrip() for line in read_text(run.firefox_log).splitlines() if pattern.search(line)]
    if logged:
        run.failed("a page logged an error in Firefox's console: " + " | ".join(logged[:5]))
    else:
        run.ok("no page logged an error in Firefox's console")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def webkit(run, sampled):
    """WebKit's frames from both builds and its start, through WebKitWebDriver
    in a display and a sound server of their own."""
    first, last, step = SAMPLED
    display = VirtualDisplay(run.processes)
    try:
        with SoundServer(sink="engines_null") as sound:
            env = sound.environment(display.environment())
            # WebKitWebDriver takes a port number only: one the system just
            # gave out, confirmed below by the driver's own status answer.
            port = free_port()
            driver = run.processes.start(["WebKitWebDriver", f"--port={port}"],
                                         log=os.path.join(run.work, "webkit.log"), env=env)
            driver_url = f"http://127.0.0.1:{port}"

            def ready():
                try:
                    with urllib.request.urlopen(driver_url + "/status", timeout=2) as answer:
                        return json.load(answer).get("value", {}).get("ready") is not None
                except (OSError, ValueError):
                    return driver.poll() is not None

            if not wait_until(ready, 10) or driver.poll() is not None:
                return run.failed(f"WebKitWebDriver did not start on port {port}: "
                                  f"{read_text(os.path.join(run.work, 'webkit.log'))[-300:]}")

            def page(mode, query, seconds, shots=""):
                command = [sys.executable, os.path.join(ROOT, "harness", "webkit_page.py"), driver_url, f"{run.url}&{query}", mode,
                           str(seconds), shots, str(clock.WATCHED)]
                return run.processes.start(command, env=dict(env, REPORTS=reports))

            for threads in ["", "0"]:
                name = f"webkit-frames-{threads or 'auto'}"
                reports, _ = run.pages.visit(name)
                visit = page("frames", f"frames={first}:{last}:{step}&stage=final&seed=12345" +
                             (f"&threads={threads}" if threads else ""), 120)
                status = visit.wait()
                run.processes.stop(visit)
                if status != 0:
                    run.failed("WebKit could not be driven")
                run.pages.after(name, reports)
                same_frames(run, "WebKit, " + (f"threads={threads}" if threads else "the build the page picks"),
                            reports, sampled)
            reports, _ = run.pages.visit("webkit-start")
            visit = page("start", "", 60, os.path.join(run.shots, "webkit"))
            recording = record_sink(run, "webkit", sound, reports, lambda: visit.poll() is not None)
            status = visit.wait()
            run.processes.stop(visit)
            if status != 0:
                run.failed("WebKit could not be driven")
            run.processes.stop(driver)
    finally:
        display.close()
    run.pages.after("webkit-start", reports)
    playing(run, "webkit", reports, recording)


def picture_against_sound(run):
    # Lip sync is lost to the eye at about 45 ms either way; the desktop
    # program lies within 10 ms.
    for browser in ["chromium", "firefox"]:
        log = os.path.join(run.work, f"offset-{browser}.txt")
        measuring = run.processes.start([os.path.join(ROOT, "scripts", "measure", "web_av_offset.sh"), "--seconds", "6", browser,
                                         run.page], log=log)
        try:
            measuring.wait(timeout=300)
        except subprocess.TimeoutExpired:
            pass
        run.processes.stop(measuring)
        output = read_text(log)
        found = re.findall(r"^  offset at picture changes: ([-+0-9.]+) ms", output, re.M)
        if not found:
            run.failed(f"{browser}: web_av_offset.sh measured nothing: {output.strip()[-300:]}")
        elif -30 <= float(found[-1]) <= 30:
            run.ok(f"{browser}: picture minus sound {found[-1]} ms (within 30 ms either way)")
        else:
            lines = [line for line in output.splitlines()
                     if re.match(r"^  (sound|picture minus sound|at picture|offset)", line)]
            run.failed(f"{browser}: the picture is {found[-1]} ms off the sound: " + " | ".join(lines))
        run.took(f"picture against sound in {browser}")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--whole-show", action="store_true")
    parser.add_argument("page")
    parser.add_argument("release")
    args = parser.parse_args()
    page, release = os.path.abspath(args.page), os.path.abspath(args.release)
    for needed in ("render_frames", "match_recording", "assets/generated/music.mp3"):
        if not os.path.isfile(os.path.join(release, needed)):
            print(f"FAIL: {os.path.join(release, needed)} is missing", file=sys.stderr)
            return 1
    end_on_signals()
    run = Run(page, release, 1 if args.whole_show else 20)
    try:
        last, native = native_hashes(run)
        run.took("the native frames")
        first, end, step = SAMPLED
        numbered = [(int(line[len("framedump_"):][:6]), line) for line in native]
        sampled = [line for n, line in numbered if first <= n <= end and n % step == first % step]
        chromium_frames(run, last, native)
        run.took("Chromium")
        firefox_frames(run, sampled)
        firefox_start(run)
        firefox_console(run)
        run.took("Firefox")
        webkit(run, sampled)
        run.took("WebKit")
        failed = run.server.failed_requests()
        if failed:
            run.failed("requests failed (status, method, path): " +
                       "; ".join(" ".join(map(str, f)) for f in failed[:10]))
        else:
            run.ok(f"all {len(run.server.answered)} requests of the pages answered")
        picture_against_sound(run)
    except (RuntimeError, TimeoutError, OSError) as error:
        run.failed(f"the check could not go on: {error}")
    finally:
        run.close()
    if run.failures:
        print(f"{run.failures} check(s) of the browser engines failed", file=sys.stderr)
        return 1
    print("ok: every check of the browser engines passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
