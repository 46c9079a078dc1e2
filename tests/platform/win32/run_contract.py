#!/usr/bin/env python3
"""The platform contract against the Windows backend, under Wine.

    tests/platform/win32/run_contract.py WINDOWS_BUILD... [--case NAME]

Each WINDOWS_BUILD holds platform_contract.exe (scripts/build/windows_build.sh builds
it with the program; build/windows is the 64-bit build, build/windows-x86 the
32-bit one). The check starts a virtual X server of its own (Xvfb, which
picks a free display and says which), a private PulseAudio server with a
null sink (the sound plays in real time and goes nowhere) and a fresh Wine
prefix (a copy of QS_WINE_PREFIX_CACHE's when that names one), all from
tests/support/, runs the
contract's cases (or those whose name contains NAME) in each build, then
the failure lines in two runs of their own, one without a sound server and
one with the MP3 codec switched off, and ends every process it started,
whatever happens. Its status is 0 when every case
passed in every build.
"""
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", ".."))
from harness.display import VirtualDisplay  # noqa: E402
from harness.processes import Processes, end_on_signals  # noqa: E402
from harness.sound import SoundServer  # noqa: E402
from harness.wine import WinePrefix  # noqa: E402


def fail(message):
    print(f"FAIL: {message}", flush=True)
    sys.exit(1)


def run_contract(processes, wine, exe, env, cwd, case, label):
    """One run of a build's contract; True when every case passed. What Wine
    and its libraries say on standard error is shown only when it failed."""
    print(f"--- {exe} ({label})", flush=True)
    contract = subprocess.Popen([wine, exe] + case, env=env, cwd=cwd, stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, start_new_session=True)
    processes.running.append(contract)
    try:
        output, errors = contract.communicate(timeout=300)
    except subprocess.TimeoutExpired:
        print(f"FAIL: {exe} did not end within 300 s", flush=True)
        return False
    print(output, end="", flush=True)
    passed = "platform contract on Win32" in output and contract.returncode == 0
    if "platform contract on Win32" not in output:
        print(f"FAIL: {exe} ended with status {contract.returncode} before its summary", flush=True)
    if not passed and errors:
        print(f"its standard error:\n{errors}", end="", flush=True)
    return passed


def main():
    args = sys.argv[1:]
    case = []
    if "--case" in args:
        i = args.index("--case")
        case = args[i + 1:i + 2]
        del args[i:i + 2]
        if not case:
            args = []
    if not args:
        print("usage: tests/platform/win32/run_contract.py WINDOWS_BUILD... [--case NAME]", file=sys.stderr)
        return 2
    exes = [os.path.join(os.path.abspath(build), "platform_contract.exe") for build in args]
    for exe in exes:
        if not os.path.isfile(exe):
            fail(f"{exe} is missing (scripts/build/windows_build.sh builds it)")
    # A stop from outside (a timeout) ends the check through its cleanup too.
    end_on_signals()
    work = tempfile.mkdtemp(prefix="qs-contract-")
    try:
        with Processes() as processes, SoundServer(sink="qs_null") as sound:
            display = VirtualDisplay(processes)
            prefix = WinePrefix(os.path.join(work, "prefix"), os.environ.get("QS_WINE_PREFIX_CACHE") or None)
            try:
                env = prefix.environment(sound.environment(display.environment()))
                # The failures only the system can make, each in a run of its own.
                made = [("no audio device", dict(env, PULSE_SERVER="unix:/nonexistent/socket")),
                        ("no MP3 codec", dict(env, WINEDLLOVERRIDES=env["WINEDLLOVERRIDES"] + ";l3codeca.acm=d"))]
                failures_case = "EveryFailurePrintsItsLine"
                runs = [(exe, env, case, "the cases") for exe in exes]
                if not case or case[0] in failures_case:
                    runs += [(exe, dict(made_env, QS_CONTRACT_FAILURE=name), [failures_case], name)
                             for exe in exes for name, made_env in made]
                failed = [f"{exe} ({label})" for exe, run_env, run_case, label in runs
                          if not run_contract(processes, prefix.wine, exe, run_env, work, run_case, label)]
            finally:
                prefix.close()
        for exe in failed:
            print(f"FAIL: the platform contract in {exe}", flush=True)
        return 1 if failed else 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
