#!/usr/bin/env python3
"""Measures how far the picture of a live run is ahead of its sound, in one
command:

  scripts/measure/av_offset.py [--runs N] [--seconds S] [--keep DIR] [--launcher] EXE

Starts its own virtual X server and its own PulseAudio server (a null sink),
then
  1. calibrates the recorder: 'av_offset reference' plays the song into the
     sink and prints each song time in the overlay's digits exactly when the
     sink begins to play it; 'av_offset record' records that for S seconds;
  2. N times: runs "EXE win" against the sink (SDL's pulseaudio driver),
     switches the info overlay on (keys e, i), records S seconds of the show
     and ends the run with Escape;
  3. prints, with 'av_offset analyse', the recorder's bias and the
     calibrated picture minus sound of every run (positive: the picture is
     ahead), with its uncertainty.
With --launcher, EXE starts the program to measure in a process of its own
(a browser showing the page, scripts/measure/web_av_offset.sh): its window is the
640x320 window that appears on the private display, whichever process made
it, and a run is ended by a TERM signal to EXE's process group instead of
Escape.
Defaults: 1 run, 20 seconds. --keep DIR keeps the recordings (and the
servers' logs) in DIR for a later 'av_offset analyse'. Takes about
35 + N * 30 seconds with the default 20 s.
Exit status: 0 measured, 1 a measurement failed, 2 a usage error (always
with its reason).
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, ROOT)
from harness.display import VirtualDisplay  # noqa: E402
from harness.processes import Processes, end_on_signals  # noqa: E402
from harness.sound import SoundServer  # noqa: E402
from harness.waiting import read_text, wait_until  # noqa: E402
from harness.x11 import Screen  # noqa: E402

TOOL = os.path.join(ROOT, "build", "release", "av_offset")
USAGE = "usage: scripts/measure/av_offset.py [--runs N] [--seconds S] [--keep DIR] [--launcher] EXE"


class Failed(Exception):
    pass


def usage_error(message):
    sys.stderr.write(f"av_offset.py: {message}\n{USAGE}\n")
    sys.exit(2)


def parse_arguments(arguments):
    options = {"--runs": "1", "--seconds": "20", "--keep": ""}
    launcher, exe = False, None
    while arguments:
        word = arguments.pop(0)
        if word in options:
            if not arguments or not arguments[0]:
                usage_error(f"{word} needs a value")
            options[word] = arguments.pop(0)
        elif word == "--launcher":
            launcher = True
        elif word in ("-h", "--help"):
            print(USAGE)
            sys.exit(0)
        elif word.startswith("-"):
            usage_error(f"unknown option '{word}'")
        elif exe is not None:
            usage_error(f"one program only ('{exe}' and '{word}' given)")
        else:
            exe = word
    if exe is None:
        usage_error("no program given")
    # Whole numbers of a sensible size: at most 100 runs of at most 3600 s.
    runs, seconds = options["--runs"], options["--seconds"]
    if not (re.fullmatch(r"[1-9][0-9]{0,2}", runs) and int(runs) <= 100):
        usage_error(f"--runs needs a whole number from 1 to 100, not '{runs}'")
    if not (re.fullmatch(r"[1-9][0-9]{0,3}", seconds) and int(seconds) <= 3600):
        usage_error(f"--seconds needs a whole number from 1 to 3600, not '{seconds}'")
    if not (os.path.isfile(exe) and os.access(exe, os.X_OK)):
        usage_error(f"{exe} is not an executable")
    return int(runs), int(seconds), options["--keep"], launcher, os.path.abspath(exe)


class Measurement:
    def __init__(self, seconds, launcher, exe, work):
        self.seconds, self.launcher, self.exe, self.work = seconds, launcher, exe, work
        self.processes = Processes()

    def start(self, command, directory, out, err, **extra):
        with open(os.path.join(directory, out), "wb") as o, open(os.path.join(directory, err), "wb") as e:
            process = subprocess.Popen(command, stdout=o, stderr=e, stdin=subprocess.DEVNULL, cwd=directory,
                                       env=dict(self.env, **extra), start_new_session=True)
        self.processes.running.append(process)
        return process

    def finish(self, process, seconds=10):
        """Waits up to SECONDS for the process to end (the demo after Escape),
        then ends its group."""
        try:
            process.wait(timeout=seconds)
        except subprocess.TimeoutExpired:
            pass
        self.processes.stop(process)

    def record(self, window, directory):
        result = subprocess.run([TOOL, "record", "--window", window, "--seconds", str(self.seconds), "--out",
                                 directory], env=self.env)
        return result.returncode == 0

    def record_reference(self, directory):
        """One recording of the reference; False when its stream ran dry (on a
        busy machine), which spoils its pictures for a moment."""
        shutil.rmtree(directory, ignore_errors=True)
        os.makedirs(directory)
        reference = self.start([TOOL, "reference", "--seconds", str(self.seconds + 4), "--log",
                                os.path.join(directory, "reference.tsv")], directory, "reference.out", "reference.err")
        try:
            found = wait_until(lambda: re.search(r"^window (\S+)", read_text(os.path.join(directory, "reference.out")),
                                                 re.M), 20)
            if not found:
                raise Failed(f"the reference window did not appear: {read_text(os.path.join(directory, 'reference.err'))}")
            time.sleep(1.5)  # the song plays and the pictures have begun
            if not self.record(found.group(1), directory):
                raise Failed("recording the reference failed")
            try:
                status = reference.wait(timeout=self.seconds + 60)
            except subprocess.TimeoutExpired:
                status = "none (it did not end)"
        finally:
            self.processes.stop(reference)
        said = read_text(os.path.join(directory, "reference.err"))
        if status != 0:
            raise Failed(f"the reference failed (status {status}): {said}")
        sys.stderr.write(said)
        return " 0 underflows" in said

    def calibrate(self):
        for attempt in range(3):
            if self.record_reference(os.path.join(self.work, "calibration")):
                return
            print("the reference's stream ran dry (the machine is busy); the median copes, but trying again",
                  file=sys.stderr)

    def demo_window(self, child):
        """The demo's 640x320 window."""
        if self.launcher:
            search = ["xdotool", "search", "--onlyvisible", "--name", "."]
        else:
            search = ["xdotool", "search", "--pid", str(child.pid)]
        ids = subprocess.run(search, env=self.env, capture_output=True, text=True).stdout.split()
        for id in ids:
            geometry = subprocess.run(["xdotool", "getwindowgeometry", id], env=self.env, capture_output=True,
                                      text=True).stdout
            if "Geometry: 640x320" in geometry:
                return id
        return None

    def record_demo(self, n):
        directory = os.path.join(self.work, f"run{n}")
        os.makedirs(directory, exist_ok=True)
        child = self.start([self.exe, "win"], directory, "demo.out", "demo.err", SDL_AUDIODRIVER="pulseaudio")
        try:
            # A browser loads the page and is started before its window is made 640x320.
            id = wait_until(lambda: self.demo_window(child), 90 if self.launcher else 30)
            if not id:
                raise Failed(f"run {n}: the demo's window did not appear: "
                             f"{read_text(os.path.join(directory, 'demo.err'))}")
            time.sleep(1.5)  # the demo starts its music a second after its window
            self.screen.xdotool("windowfocus", id)
            self.screen.xdotool("key", "--delay", "20", "e", "i")
            time.sleep(0.5)
            if not self.record(id, directory):
                raise Failed(f"run {n}: recording failed")
            if not self.launcher:
                self.screen.xdotool("windowfocus", id, "key", "Escape")
                self.finish(child)
        finally:
            self.processes.stop(child)
        return directory

    def measure(self, runs):
        display = VirtualDisplay(self.processes)
        self.screen = Screen(display.environment())
        with SoundServer(sink="av_null") as sound:
            self.env = sound.environment(self.screen.env)
            print(f"calibrating the recorder ({self.seconds} s)", file=sys.stderr)
            self.calibrate()
            directories = []
            for n in range(1, runs + 1):
                print(f"run {n} of {runs}: {self.exe} win ({self.seconds} s)", file=sys.stderr)
                directories.append(self.record_demo(n))
            return subprocess.run([TOOL, "analyse", "--calibration", os.path.join(self.work, "calibration"),
                                   *directories], env=self.env).returncode


def main():
    runs, seconds, keep, launcher, exe = parse_arguments(sys.argv[1:])
    for program in ("Xvfb", "pulseaudio", "xdotool"):
        if not shutil.which(program):
            print(f"av_offset.py: {program} is missing (scripts/build/deps.sh lists the packages; ./test.sh installs them)",
                  file=sys.stderr)
            return 1
    if not os.access(TOOL, os.X_OK):
        build = os.path.join(ROOT, "build", "release")
        subprocess.run(["cmake", "-S", ROOT, "-B", build, "-DCMAKE_BUILD_TYPE=Release"], stdout=subprocess.DEVNULL)
        if subprocess.run(["cmake", "--build", build, "-j2", "--target", "av_offset"],
                          stdout=subprocess.DEVNULL).returncode != 0:
            print("av_offset.py: cannot build av_offset", file=sys.stderr)
            return 1
    end_on_signals()
    if keep:
        os.makedirs(keep, exist_ok=True)
        work = os.path.abspath(keep)
    else:
        work = tempfile.mkdtemp(prefix="qs-av-offset-")
    measurement = Measurement(seconds, launcher, exe, work)
    try:
        return measurement.measure(runs)
    except (Failed, RuntimeError, TimeoutError) as failure:
        print(f"av_offset.py: {failure}", file=sys.stderr)
        return 1
    finally:
        measurement.processes.close()
        if not keep:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
