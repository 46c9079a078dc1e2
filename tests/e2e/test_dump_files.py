"""A dump run's frame files are whole or absent, and its status says how it
ended:

- a full disk (1 MiB tmpfs) after six frames: status 2, the line names the
  seventh file and the system's reason, frames 0 to 5 whole, no seventh file
  and no partial one;
- a file size limit below one frame: status 2, "File too large", no file;
- SIGINT or SIGTERM in the middle of the run: status 130 or 143 (not the 0 of
  a whole show), every frame file written whole, none partial.

Runs under a virtual X server (DISPLAY set), SDL's dummy sound.
Usage: test_dump_files.py QUICKSILVER [ignored...]
"""

import os
import resource
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from full_disk import FULL_REASON, check_whole_or_absent, full_disk  # noqa: E402

FRAME_FILE_BYTES = 153618
HEADER = bytes.fromhex("0000020000000000000000004001a0001800")
EXE = os.path.abspath(sys.argv[1])
ENV = dict(os.environ, SDL_AUDIODRIVER="dummy")


def fail(message):
    raise AssertionError(message)


def start_dump(folder, preexec_fn=None):
    out = open(os.path.join(folder, "..", "out.txt"), "w")
    err = open(os.path.join(folder, "..", "err.txt"), "w")
    return subprocess.Popen([EXE, "dump"], cwd=folder, env=ENV, stdout=out, stderr=err, start_new_session=True,
                            preexec_fn=preexec_fn)


def finish(process, seconds):
    """The status; the process group is ended when it outlives seconds."""
    try:
        return process.wait(timeout=seconds)
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, signal.SIGKILL)
        process.wait()
        fail(f"the dump did not end within {seconds} s")
    finally:
        try:
            os.killpg(process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass


def read(folder, name):
    with open(os.path.join(folder, "..", name)) as f:
        return f.read()


def check_frames(folder, count, what):
    names = check_whole_or_absent(folder, FRAME_FILE_BYTES)
    expected = [f"framedump_{n:06d}.tga" for n in range(count)]
    if names != expected:
        fail(f"{what}: files {names[:3]}...{names[-3:]} ({len(names)}), expected {count} frames from 000000")
    for name in names:
        with open(os.path.join(folder, name), "rb") as f:
            if f.read(18) != HEADER:
                fail(f"{what}: {name} has a wrong header")


def full_disk_case():
    with full_disk() as disk:
        status = finish(start_dump(disk), 120)
        err = read(disk, "err.txt")
        if status != 2:
            fail(f"full disk: status {status}; {err}")
        line = f"Could not write frame file framedump_000006.tga: {FULL_REASON}"
        if line not in err.splitlines():
            fail(f"full disk: no line '{line}' in: {err}")
        check_frames(disk, 6, "full disk")
        print(f"ok: full disk: status 2, '{line}', frames 0 to 5 whole, nothing else")


def limit_file_size():
    signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
    resource.setrlimit(resource.RLIMIT_FSIZE, (100 * 1024, 100 * 1024))


def file_size_limit_case(work):
    folder = os.path.join(work, "limit", "frames")
    os.makedirs(folder)
    status = finish(start_dump(folder, limit_file_size), 60)
    err = read(folder, "err.txt")
    line = "Could not write frame file framedump_000000.tga: File too large"
    if status != 2 or line not in err.splitlines():
        fail(f"file size limit: status {status}; {err}")
    check_frames(folder, 0, "file size limit")
    print(f"ok: file size limit: status 2, '{line}', no file")


def frame_count(folder):
    return sum(1 for n in os.listdir(folder) if n.startswith("framedump_") and n.endswith(".tga"))


def interrupt_case(work, signal_number, expected_status):
    name = signal.Signals(signal_number).name
    folder = os.path.join(work, name, "frames")
    os.makedirs(folder)
    dump = start_dump(folder)
    deadline = time.monotonic() + 60
    while frame_count(folder) < 30:
        if dump.poll() is not None or time.monotonic() > deadline:
            finish(dump, 1)
            fail(f"{name}: no 30 frames were written; {read(folder, 'err.txt')}")
        time.sleep(0.01)
    dump.send_signal(signal_number)
    status = finish(dump, 20)
    if status != expected_status:
        fail(f"{name}: status {status}, not {expected_status}; {read(folder, 'err.txt')}")
    count = frame_count(folder)
    check_frames(folder, count, name)
    print(f"ok: {name}: status {status}, {count} frame files, all whole")


def main():
    failures = 0
    with tempfile.TemporaryDirectory() as work:
        for case in (full_disk_case, lambda: file_size_limit_case(work),
                     lambda: interrupt_case(work, signal.SIGINT, 130),
                     lambda: interrupt_case(work, signal.SIGTERM, 143)):
            try:
                case()
            except AssertionError as e:
                print(f"FAIL: {e}", file=sys.stderr)
                failures += 1
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
