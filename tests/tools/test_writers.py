"""The offline writers leave whole files or none, and say why they failed:

- render_frames, TGA and PNG, on a full disk (1 MiB tmpfs): status 1, the
  line names the file and the system's reason, the frames before it whole,
  no partial file;
- render_frames interrupted by SIGINT at random moments: status 130, every
  frame file whole, none partial (before, a 0-byte frame was left now and
  then);
- make_music: usage errors give status 2 and a reason; an output it cannot
  write gives status 1 and the system's reason at once, before seconds of
  synthesis; on a full disk no WAV is left at all (before, a truncated one
  whose header claimed the whole length);
- capture_video on a full disk: status 1, no video and no partial file.

Usage: test_writers.py RENDER_FRAMES MAKE_MUSIC CAPTURE_VIDEO
"""

import os
import random
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from full_disk import FULL_REASON, check_whole_or_absent, full_disk  # noqa: E402

RENDER_FRAMES, MAKE_MUSIC, CAPTURE_VIDEO = (os.path.abspath(p) for p in sys.argv[1:4])
TGA_BYTES = 153618


def run(command, timeout, **kwargs):
    """Runs a command in its own process group, ended if it outlives
    timeout; returns (status, stdout, stderr)."""
    process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                               start_new_session=True, **kwargs)
    try:
        out, err = process.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, signal.SIGKILL)
        out, err = process.communicate()
        raise AssertionError(f"{command[0]} did not end within {timeout} s: {err[-500:]}")
    return process.returncode, out, err


def expect(condition, message):
    if not condition:
        raise AssertionError(message)


def frame_names(count, extension):
    return [f"framedump_{n:06d}.{extension}" for n in range(count)]


def render_frames_full_disk():
    for extension, args in (("tga", []), ("png", ["--png"])):
        with full_disk() as disk:
            status, _, err = run([RENDER_FRAMES, "--to", "30", "--out", disk] + args, 120)
            names = check_whole_or_absent(disk)
            expect(status == 1, f"{extension}: status {status}: {err[-300:]}")
            expect(len(names) >= 1, f"{extension}: no frame fitted on the disk")
            sizes = {n: os.path.getsize(os.path.join(disk, n)) for n in names}
            expect(len(set(sizes.values())) == 1, f"{extension}: frames of different sizes {sizes}")
            expect(names == frame_names(len(names), extension), f"{extension}: files {names}")
            line = f"render_frames: cannot write {disk}/framedump_{len(names):06d}.{extension}: {FULL_REASON}"
            expect(line in err.splitlines(), f"{extension}: no line '{line}' in: {err[-300:]}")
            sizes = set(sizes.values())
            print(f"ok: render_frames {extension} on a full disk: status 1, frames 0 to {len(names) - 1} whole "
                  f"({sizes.pop()} bytes), '{line.split(': ', 1)[1]}'")


def render_frames_interrupted(tries=12):
    rng = random.Random(33)
    with tempfile.TemporaryDirectory() as work:
        for attempt in range(tries):
            out = os.path.join(work, str(attempt))
            process = subprocess.Popen([RENDER_FRAMES, "--to", "3000", "--out", out], stdout=subprocess.DEVNULL,
                                       stderr=subprocess.PIPE, text=True, start_new_session=True)
            try:
                deadline = time.monotonic() + 60
                while not (os.path.isdir(out) and any(n.endswith(".tga") for n in os.listdir(out))):
                    expect(process.poll() is None and time.monotonic() < deadline, "no frame was written")
                    time.sleep(0.005)
                time.sleep(rng.uniform(0.0, 1.0))
                process.send_signal(signal.SIGINT)
                _, err = process.communicate(timeout=30)
            finally:
                if process.poll() is None:
                    os.killpg(process.pid, signal.SIGKILL)
                    process.wait()
            names = check_whole_or_absent(out, TGA_BYTES)
            expect(process.returncode == 130, f"try {attempt}: status {process.returncode}: {err[-300:]}")
            expect(names == frame_names(len(names), "tga"), f"try {attempt}: the frames are not 0 to N")
    print(f"ok: render_frames interrupted {tries} times: status 130, every frame whole, no partial file")


def make_music_usage_and_unwritable():
    cases = [
        ([], 2, "make_music: no output: give --mp3, --page-mp3 or --wav"),
        (["--bogus"], 2, "make_music: unknown option '--bogus'"),
        (["--wav"], 2, "make_music: --wav needs a file name"),
        (["--mp3", "/nonexistent-folder/x.mp3"], 1,
         "make_music: cannot write /nonexistent-folder/x.mp3: No such file or directory"),
    ]
    for args, expected_status, line in cases:
        started = time.monotonic()
        status, out, err = run([MAKE_MUSIC] + args, 60)
        seconds = time.monotonic() - started
        expect(status == expected_status, f"make_music {args}: status {status}: {err}")
        expect(line in err.splitlines(), f"make_music {args}: no line '{line}' in: {err}")
        # The synthesis prints its line first; none may come before the refusal.
        expect(out == "", f"make_music {args}: synthesised before refusing ({seconds:.1f} s): {out[:100]}")
        print(f"ok: make_music {' '.join(args) or '(nothing)'}: status {status} after {seconds:.2f} s, '{line}'")


def make_music_full_disk():
    with full_disk() as disk:
        wav = os.path.join(disk, "x.wav")
        status, _, err = run([MAKE_MUSIC, "--wav", wav], 300)
        names = check_whole_or_absent(disk)
        line = f"make_music: cannot write {wav}: {FULL_REASON}"
        expect(status == 1, f"make_music on a full disk: status {status}: {err}")
        expect(line in err.splitlines(), f"make_music on a full disk: no line '{line}' in: {err}")
        expect(names == [], f"make_music on a full disk left {names}")
        print(f"ok: make_music on a full disk: status 1, no file, '{line}'")


def capture_full_disk():
    with full_disk() as disk:
        video = os.path.join(disk, "show.mp4")
        status, _, err = run([CAPTURE_VIDEO, "--to", "600", "--seed", "1", video], 300)
        names = check_whole_or_absent(disk)
        expect(status == 1, f"capture_video on a full disk: status {status}: {err[-300:]}")
        expect(names == [], f"capture_video on a full disk left {names}")
        expect("no video written" in err, f"capture_video on a full disk: no reason: {err[-300:]}")
        print("ok: capture_video on a full disk: status 1, no file, 'no video written'")


def main():
    failures = 0
    for check in (render_frames_full_disk, render_frames_interrupted, make_music_usage_and_unwritable,
                  make_music_full_disk, capture_full_disk):
        try:
            check()
        except AssertionError as e:
            print(f"FAIL: {check.__name__}: {e}", file=sys.stderr)
            failures += 1
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
