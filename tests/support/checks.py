"""The check runner of the drivers that run many checks in one go: each
check runs in a directory of its own; a failure is reported with what was
seen and counted, and the next check runs. There is no second try: a check
that fails once has failed."""
import os
import re
import shutil
import subprocess
import sys
import time
import traceback


class CheckFailed(Exception):
    """A check saw something it must not: the message says what."""


def fail(message):
    raise CheckFailed(message)


def expect(condition, message):
    if not condition:
        raise CheckFailed(message)


def say(*words):
    print(*words, flush=True)


def tail(path, lines=3):
    """The last lines of a file, on one line, for a failure's message."""
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            return " | ".join(line.rstrip("\r\n") for line in f.readlines()[-lines:])
    except OSError:
        return f"({os.path.basename(path)} was not written)"


def end_program(processes, process):
    """Ends a program still running when its check is over. One that ended
    by itself keeps its process group: Wine's services started in it live on
    for the next programs, until the prefix is closed."""
    if process.poll() is None:
        processes.stop(process)


def wait_exit(processes, process, seconds, log):
    """The program's status once it has ended; ended and a failure after SECONDS."""
    try:
        return process.wait(timeout=seconds)
    except subprocess.TimeoutExpired:
        processes.stop(process)
        fail(f"the program did not end within {seconds} s; output: {tail(log)}")


def run(command, seconds=None, **options):
    """Runs a program that must end by itself within SECONDS (a hang fails the
    check, not the whole run); the result's stdout and stderr are text."""
    try:
        return subprocess.run(command, capture_output=True, text=True, errors="replace", timeout=seconds,
                              start_new_session=True, **options)
    except subprocess.TimeoutExpired:
        fail(f"{os.path.basename(str(command[0]))} did not end within {seconds} s: {' '.join(map(str, command))}")


def output_of(command, seconds=None, **options):
    """The standard output of a program that must succeed."""
    result = run(command, seconds, **options)
    expect(result.returncode == 0, f"{' '.join(map(str, command))} failed (status {result.returncode}): "
           f"{(result.stderr or result.stdout).strip()[-300:]}")
    return result.stdout


def usage_error(message):
    """A driver's wrong arguments: the reason on standard error, status 2."""
    print(message, file=sys.stderr)
    sys.exit(2)


def selection(variable, names):
    """The checks named in the environment variable VARIABLE (all of NAMES
    when it is unset or empty), in the order given; an unknown name is an
    error that names it."""
    given = os.environ.get(variable, "").split()
    if not given:
        return list(names)
    unknown = [name for name in given if name not in names]
    if unknown:
        usage_error(f"{variable} names unknown checks: {' '.join(unknown)} (the checks: {' '.join(names)})")
    return given


class Checks:
    """Runs checks as functions of no argument, each in WORK/NAME as its
    working directory; KEEP (a directory or None) receives a copy of each
    check's directory."""

    def __init__(self, work, keep=None):
        self.work = work
        self.keep = keep
        self.failed = []
        self.started = time.monotonic()

    def run(self, name, check):
        directory = os.path.join(self.work, name)
        os.makedirs(directory, exist_ok=True)
        say(f"--- {name}")
        t0 = time.monotonic()
        before = os.getcwd()
        os.chdir(directory)
        try:
            check()
            say(f"ok: {name} ({time.monotonic() - t0:.0f} s)")
            passed = True
        except CheckFailed as failure:
            say(f"FAIL: {failure}")
            say(f"FAILED: {name} ({time.monotonic() - t0:.0f} s)")
            passed = False
        except Exception:  # a fault of the check itself fails it too, with its traceback
            say(f"FAIL: the check broke:\n{traceback.format_exc().rstrip()}")
            say(f"FAILED: {name} ({time.monotonic() - t0:.0f} s)")
            passed = False
        finally:
            os.chdir(before)
        if not passed:
            self.failed.append(name)
        if self.keep:
            os.makedirs(self.keep, exist_ok=True)
            target = os.path.join(self.keep, name)
            shutil.rmtree(target, ignore_errors=True)
            shutil.copytree(directory, target, symlinks=True, ignore_dangling_symlinks=True)
        return passed

    def seconds(self):
        return time.monotonic() - self.started

    def status(self):
        """Prints the failed checks, if any; 1 when one failed, else 0."""
        if self.failed:
            say(f"FAILED: {' '.join(self.failed)}")
            return 1
        return 0


def project_version(root):
    with open(os.path.join(root, "CMakeLists.txt")) as f:
        found = re.search(r"^project\([A-Za-z]* VERSION ([0-9.]+)", f.read(), re.M)
    if not found:
        raise SystemExit("the project's version is not in CMakeLists.txt")
    return found.group(1)


def require_files(paths):
    missing = [path for path in paths if not os.path.isfile(path)]
    if missing:
        sys.exit("FAIL: missing: " + " ".join(missing))
