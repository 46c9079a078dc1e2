#!/usr/bin/env python3
"""Counts the sound drop-outs of live "win" runs. Each run starts a private
PulseAudio server with a null sink, records the sink's monitor with parec and
plays the demo into it under its own virtual X server for S seconds, then
presses Escape. With --load chromium, headless Chromium meanwhile opens a
local page that computes for about a second, 4 to 8 times at spaced moments.

A gap is a run of at least 5 ms of digital silence (both channels exactly 0)
after the music's first sound and before the demo's sound ends (the silence
that runs on to the end of the recording is the demo having ended). Silence
where the decoded track itself is silent for 5 ms or more (only from
163.27 s to its end, after the show) is not a gap. Each gap is printed with
its time in the recording, its song time and its length, then the count per
run and in total, and the times of the sound server's underrun messages.

Usage: scripts/long-checks/audio_gap_check.py [--runs N] [--seconds S] [--load chromium|none]
                                [--demo-prefix CMD] [--server-adjust CMD] [--keep DIR] EXE
  --runs N             number of runs (default 1)
  --seconds S          how long each run plays before Escape (default 45)
  --load chromium      start headless Chromium 4-8 times during each run (default none)
  --demo-prefix CMD    start the demo as CMD EXE win, e.g. 'nice -n 10'
  --server-adjust CMD  once the sound server is up, run CMD SERVER_PID, e.g.
                       'chrt -r -p 10' (the server sets its own priorities at
                       start, so a prefix would not last)
  --keep DIR           keep each run's recording, the server's debug log, the
                       demo's output and a snapshot of the threads' scheduling
                       (taken 3 s after the window appears) in DIR/run-N
Exit status: 0 when every run played (gaps or not), 1 when a run failed
(no sound recorded, the demo failed or hung), 2 on bad arguments or a
missing program.
"""
import os
import random
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, ROOT)
from harness.display import VirtualDisplay  # noqa: E402
from harness.processes import Processes, end_on_signals  # noqa: E402
from harness.sound import SoundServer  # noqa: E402
from harness.waiting import wait_until  # noqa: E402
from harness.x11 import Screen  # noqa: E402
from harness.audio_gaps import RATE, classify_gaps, log_offset, log_times, silence_runs  # noqa: E402

TRACK = os.path.join(ROOT, "build", "release", "assets", "generated", "music.mp3")
PROGRAMS = [("pulseaudio", "pulseaudio"), ("parec", "pulseaudio-utils"), ("pactl", "pulseaudio-utils"),
            ("pacmd", "pulseaudio-utils"), ("Xvfb", "xvfb"), ("xdotool", "xdotool"), ("ffmpeg", "ffmpeg")]
BUSY_PAGE = """<!doctype html>
<html><body><p id="result">computing</p>
<script>
// About one second of arithmetic on the page's main thread.
const end = performance.now() + 1000;
let x = 1;
while (performance.now() < end)
  for (let i = 0; i < 100000; ++i) x = (x * 1103515245 + 12345) % 2147483648;
document.getElementById('result').textContent = 'done ' + x;
</script></body></html>
"""


def usage():
    sys.stderr.write(__doc__[__doc__.index("Usage:"):__doc__.index("Exit status")].replace("Usage: ", "usage: ", 1))
    sys.exit(2)


def die(message):
    sys.stderr.write(f"audio_gap_check: {message}\n")
    sys.exit(2)


def positive(name, value):
    if not re.fullmatch(r"[1-9][0-9]*", value):
        die(f"{name} needs a positive whole number, got '{value}'")
    return int(value)


def parse_arguments(arguments):
    options = {"--runs": "1", "--seconds": "45", "--load": "none", "--demo-prefix": "", "--server-adjust": "",
               "--keep": ""}
    exe = None
    while arguments:
        word = arguments.pop(0)
        if word in options:
            if not arguments:
                die(f"{word} needs a value")
            options[word] = arguments.pop(0)
        elif word in ("-h", "--help"):
            usage()
        elif word.startswith("-"):
            die(f"unknown option '{word}' (see --help)")
        elif exe is not None:
            die(f"more than one EXE given: '{exe}' and '{word}'")
        else:
            exe = word
    if exe is None:
        usage()
    runs = positive("--runs", options["--runs"])
    seconds = positive("--seconds", options["--seconds"])
    if seconds < 5:
        die("--seconds must be at least 5")
    if options["--load"] not in ("chromium", "none"):
        die(f"--load must be chromium or none, got '{options['--load']}'")
    if not (os.path.isfile(exe) and os.access(exe, os.X_OK)):
        die(f"EXE '{exe}' is not an executable file")
    if not os.access(TRACK, os.R_OK):
        die(f"the track {TRACK} is missing (build the target generated_assets)")
    keep = options["--keep"]
    if keep:
        try:
            os.makedirs(keep, exist_ok=True)
        except OSError:
            die(f"cannot create --keep directory '{keep}'")
    return {"runs": runs, "seconds": seconds, "load": options["--load"],
            "prefix": shlex.split(options["--demo-prefix"]), "adjust": shlex.split(options["--server-adjust"]),
            "keep": keep, "exe": os.path.abspath(exe)}


def check_programs(load):
    for program, package in PROGRAMS:
        if not shutil.which(program):
            die(f"{program} is not installed (Debian: apt-get install {package})")
    if load == "chromium" and not shutil.which("chromium"):
        installed = subprocess.run(["bash", "-c", f'source "{ROOT}/scripts/build/deps.sh" && '
                                    'qs_install_packages "${QS_LOAD_PACKAGES[@]}"'])
        if installed.returncode != 0 or not shutil.which("chromium"):
            die("could not install chromium (scripts/build/deps.sh QS_LOAD_PACKAGES)")


def track_silences(work):
    """The track's own silences, in song frames (its frame 0 is its first sound)."""
    raw = os.path.join(work, "track.raw")
    if subprocess.run(["ffmpeg", "-v", "error", "-nostdin", "-i", TRACK, "-f", "s16le", "-ac", "2", "-ar", str(RATE),
                       raw]).returncode != 0:
        die(f"ffmpeg could not decode {TRACK}")
    with open(raw, "rb") as f:
        first, runs, tail, _ = silence_runs(f.read())
    os.remove(raw)
    return [(start - first, start - first + length) for start, length in runs + ([tail] if tail else [])]


class GapCheck:
    def __init__(self, options, work):
        self.o = options
        self.work = work
        self.processes = Processes()

    def start_server(self, directory):
        """The run's sound server, its log in debug with times from now on."""
        server = SoundServer(sink="qs_null")
        env = dict(server.environment(), XDG_RUNTIME_DIR=server.directory, HOME=server.directory)
        commands = [["pactl", "load-module", "module-cli-protocol-unix"], ["pacmd", "set-log-level", "4"],
                    ["pacmd", "set-log-time", "1"]]
        for command in commands:
            result = subprocess.run(command, env=env, capture_output=True, text=True)
            if result.returncode != 0:
                server.close()
                raise RuntimeError(f"'{' '.join(command)}' failed: {(result.stderr or result.stdout).strip()}")
        self.log_zero = time.monotonic()
        if self.o["adjust"]:
            adjusted = subprocess.run(self.o["adjust"] + [str(server.process.pid)], stdout=subprocess.DEVNULL)
            if adjusted.returncode != 0:
                server.close()
                raise RuntimeError(f"'{' '.join(self.o['adjust'])} {server.process.pid}' failed")
        return server

    def run_load(self, directory, started):
        """Launches headless Chromium 4 to 8 times, one launch in each equal
        slot of the run at a random moment in the slot's first half; each
        opens the page that computes for about a second and ends. Launch
        times (on the server's log clock) go to DIRECTORY/load.txt."""
        count = random.randint(4, 8)
        slot = (self.o["seconds"] - 4) / count
        launches = []
        for i in range(count):
            at = started + 2 + i * slot + random.uniform(0, slot / 2)
            time.sleep(max(0.0, at - time.monotonic()))
            with open(os.path.join(directory, "load.txt"), "a") as f:
                f.write(f"{time.monotonic() - self.log_zero:.3f}\n")
            profile = tempfile.mkdtemp(prefix="qs-load-", dir=self.work)
            launches.append(self.processes.start(
                ["timeout", "30", "chromium", "--headless=new", "--no-sandbox", "--disable-gpu", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 f"--user-data-dir={profile}", "--dump-dom", "file://" + os.path.join(self.work, "busy.html")]))
        for launch in launches:
            launch.wait()
            self.processes.stop(launch)

    def play_demo(self, directory, server):
        """The demo under a virtual display of its own: the threads'
        scheduling 3 s after its window appears, Escape after S seconds
        (unless it ended by itself); returns its exit status."""
        display = VirtualDisplay(self.processes)
        try:
            screen = Screen(display.environment())
            env = dict(server.environment(screen.env), SDL_AUDIODRIVER="pulseaudio")
            with open(os.path.join(directory, "demo.out"), "wb") as out, \
                    open(os.path.join(directory, "demo.err"), "wb") as err:
                demo = subprocess.Popen(self.o["prefix"] + [self.o["exe"], "win"], stdout=out, stderr=err, env=env,
                                        stdin=subprocess.DEVNULL, start_new_session=True)
            self.processes.running.append(demo)
            started = time.monotonic()
            window = wait_until(lambda: demo.poll() is not None or screen.window("cores  FPS"), 30)
            window = window if isinstance(window, str) else None
            time.sleep(max(0.0, min(3.0, started + self.o["seconds"] - time.monotonic())))
            with open(os.path.join(directory, "threads.txt"), "w") as f:
                subprocess.run(["ps", "-L", "-o", "pid,tid,cls,rtprio,ni,pcpu,comm", "-p",
                                f"{demo.pid},{server.process.pid}"], stdout=f, stderr=subprocess.STDOUT)
            wait_until(lambda: demo.poll() is not None, max(0.0, started + self.o["seconds"] - time.monotonic()))
            if demo.poll() is None:
                if window:
                    screen.xdotool("windowfocus", window)
                screen.xdotool("key", "Escape")
            try:
                status = demo.wait(timeout=20)
            except subprocess.TimeoutExpired:
                with open(os.path.join(directory, "demo.err"), "a") as f:
                    f.write("the demo did not end within 20 s of Escape; killed\n")
                status = "killed"
            self.processes.stop(demo)
            return status
        finally:
            display.close()

    def run_once(self, index, quiet):
        """Plays and reports one run; returns its gaps, or None when it failed."""
        directory = os.path.join(self.work, f"run-{index}")
        os.makedirs(directory)
        try:
            server = self.start_server(directory)
        except RuntimeError as error:
            print(f"  FAILED: the private PulseAudio server: {error}", file=sys.stderr)
            return None
        try:
            with open(os.path.join(directory, "recording.raw"), "wb") as out, \
                    open(os.path.join(directory, "parec.err"), "wb") as err:
                recorder = subprocess.Popen(["parec", "-d", "qs_null.monitor", "--latency-msec=20", "--raw",
                                             "--format=s16le", f"--rate={RATE}", "--channels=2"], stdout=out,
                                            stderr=err, env=server.environment(), start_new_session=True)
            self.processes.running.append(recorder)
            load = None
            if self.o["load"] == "chromium":
                load = threading.Thread(target=self.run_load, args=(directory, time.monotonic()))
                load.start()
            status = self.play_demo(directory, server)
            if load:
                load.join()  # every launch is due before Escape
            time.sleep(0.5)  # the end of the demo's stream reaches the recording
            self.processes.stop(recorder)
        finally:
            shutil.copy(server.log, os.path.join(directory, "pulse.log"))
            server.close()
        return self.report(index, directory, status, quiet)

    def report(self, index, directory, status, quiet):
        with open(os.path.join(directory, "recording.raw"), "rb") as f:
            first, runs, tail, _ = silence_runs(f.read())
        log = os.path.join(directory, "pulse.log")
        offset = log_offset(log, tail)
        loads = ""
        if os.path.exists(os.path.join(directory, "load.txt")):
            with open(os.path.join(directory, "load.txt")) as f:
                loads = " (Chromium at" + "".join(f" {float(t) + offset:.1f}" for t in f.read().split()) + " s)"
        with open("/proc/loadavg") as f:
            averages = ", ".join(f.read().split()[:3])
        print(f"run {index}/{self.o['runs']}: load {self.o['load']}{loads}, demo exit status {status}, "
              f"load average: {averages}", flush=True)
        gaps = 0
        if first is not None:
            lines, gaps = classify_gaps(quiet, first, runs, tail)
            print("\n".join(lines))
        end = (tail[0] if tail else 0) / RATE - 0.005
        underruns = [t + offset for t in log_times(log, "Implicit underrun") if t + offset < end]
        listed = "".join(f" {t:.3f}" for t in underruns)
        print(f"  server log: underruns of the demo's stream at:{listed + ' s' if listed else ' none'}")
        print(f"  run {index}: {gaps} gap(s)", flush=True)
        failed = False
        if status != 0:
            with open(os.path.join(directory, "demo.err"), errors="replace") as f:
                said = " ".join(f.read().splitlines()[-3:])
            print(f"  FAILED: the demo ended with status {status}: {said}", file=sys.stderr)
            failed = True
        if first is None:
            with open(os.path.join(directory, "parec.err"), errors="replace") as f:
                print(f"  FAILED: no sound was recorded: {f.read().strip()}", file=sys.stderr)
            failed = True
        if self.o["keep"]:
            target = os.path.join(self.o["keep"], f"run-{index}")
            shutil.rmtree(target, ignore_errors=True)
            shutil.copytree(directory, target)
        shutil.rmtree(directory, ignore_errors=True)
        return None if failed else gaps


def main():
    options = parse_arguments(sys.argv[1:])
    check_programs(options["load"])
    end_on_signals()
    work = tempfile.mkdtemp(prefix="qs-gaps-")
    check = GapCheck(options, work)
    try:
        with open(os.path.join(work, "busy.html"), "w") as f:
            f.write(BUSY_PAGE)
        quiet = track_silences(work)
        total = with_gaps = failed = 0
        for index in range(1, options["runs"] + 1):
            gaps = check.run_once(index, quiet)
            if gaps is None:
                failed += 1
            else:
                total += gaps
                with_gaps += gaps > 0
        print(f"total: {total} gap(s) in {options['runs']} run(s) of {options['seconds']} s with load "
              f"{options['load']}; runs with gaps: {with_gaps}; failed runs: {failed}")
        return 0 if failed == 0 else 1
    finally:
        check.processes.close()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
