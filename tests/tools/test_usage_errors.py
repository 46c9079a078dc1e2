"""Usage errors of the measuring tools: each gives status 2 and its reason,
numbers are finite and of a sensible size, and nothing is measured.

Usage: test_usage_errors.py AV_OFFSET AV_OFFSET_PY BENCH_RAYTRACER BENCH_EFFECTS
"""

import os
import subprocess
import sys

AV_OFFSET, AV_OFFSET_PY, BENCH_RAYTRACER, BENCH_EFFECTS = (os.path.abspath(p) for p in sys.argv[1:5])

CASES = [
    # (command, a text the error must hold)
    ([AV_OFFSET, "record", "--window", "5", "--out", "x", "--seconds", "99999999999999999999"],
     "av_offset: bad value '99999999999999999999' for --seconds (a number above 0 and at most 3600 seconds)"),
    ([AV_OFFSET, "record", "--window", "5", "--out", "x", "--seconds", "nan"], "bad value 'nan' for --seconds"),
    ([AV_OFFSET, "record", "--window", "5", "--out", "x", "--seconds", "inf"], "bad value 'inf' for --seconds"),
    ([AV_OFFSET, "record", "--window", "5", "--out", "x", "--poll-ms", "0"], "bad value '0' for --poll-ms"),
    ([AV_OFFSET, "reference", "--log", "x", "--buffer-ms", "1e9"], "bad value '1e9' for --buffer-ms"),
    ([AV_OFFSET, "record", "--out", "x"], "record needs --window ID"),
    ([sys.executable, AV_OFFSET_PY], "av_offset.py: no program given"),
    ([sys.executable, AV_OFFSET_PY, "--bogus", "/bin/true"], "av_offset.py: unknown option '--bogus'"),
    ([sys.executable, AV_OFFSET_PY, "--runs"], "av_offset.py: --runs needs a value"),
    ([sys.executable, AV_OFFSET_PY, "--runs", "0", "/bin/true"], "--runs needs a whole number from 1 to 100, not '0'"),
    ([sys.executable, AV_OFFSET_PY, "--seconds", "99999999999999999999", "/bin/true"],
     "--seconds needs a whole number from 1 to 3600, not '99999999999999999999'"),
    ([sys.executable, AV_OFFSET_PY, "--seconds", "2.5", "/bin/true"], "--seconds needs a whole number from 1 to 3600"),
    ([sys.executable, AV_OFFSET_PY, "/bin/true", "/bin/false"], "one program only"),
    ([sys.executable, AV_OFFSET_PY, "/nonexistent-program"], "/nonexistent-program is not an executable"),
    # The benchmarks measured nothing useful (one frame) for a bad count.
    ([BENCH_RAYTRACER, "--bogus"], "bench_raytracer: FRAMES must be a whole number from 1 to 1000000"),
    ([BENCH_RAYTRACER, "0"], "bench_raytracer: FRAMES must be a whole number from 1 to 1000000"),
    ([BENCH_RAYTRACER, "5", "6"], "bench_raytracer: too many arguments"),
    ([BENCH_EFFECTS, "1e3"], "bench_effects: FRAMES must be a whole number from 1 to 1000000"),
    ([BENCH_EFFECTS, "-4"], "bench_effects: FRAMES must be a whole number from 1 to 1000000"),
]


def main():
    failures = 0
    for command, text in CASES:
        shown = " ".join(os.path.basename(c) if c.startswith("/") and "nonexistent" not in c else c for c in command)
        run = subprocess.run(command, capture_output=True, text=True, timeout=60)
        if run.returncode != 2 or text not in run.stderr or "usage:" not in run.stderr:
            print(f"FAIL: {shown}: status {run.returncode}, stderr: {run.stderr.strip()[:300]}", file=sys.stderr)
            failures += 1
        else:
            print(f"ok: {shown}: status 2, '{text}'")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
