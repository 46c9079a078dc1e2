#!/usr/bin/env python3
"""The platform contract against the Windows backend, under Wine.

    tests/platform/win32/run_contract.py WINDOWS_BUILD... [--case NAME]

Each WINDOWS_BUILD holds platform_contract.exe (tools/windows_build.sh builds
it with the program; build/windows is the 64-bit build, build/windows-x86 the
32-bit one). The check starts a virtual X server of its own (Xvfb, which
picks a free display and says which), a private PulseAudio server with a
null sink (the sound plays in real time and goes nowhere) and a fresh Wine
prefix (a copy of QS_WINE_PREFIX_CACHE's when that names one), runs the
contract's cases (or those whose name contains NAME) in each build, then
the failure lines in two runs of their own, one without a sound server and
one with the MP3 codec switched off, and ends every process it started,
whatever happens. Its status is 0 when every case
passed in every build.
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time


def fail(message):
    print(f"FAIL: {message}", flush=True)
    sys.exit(1)


def program(*names):
    for name in names:
        found = shutil.which(name) or (name if os.access(name, os.X_OK) else None)
        if found:
            return found
    return None


def wine_programs():
    """Wine's launcher and server, found where the Windows checks find them."""
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
    import wine
    found = [wine.wine_program(), wine.wineserver_program()]
    if None in found:
        fail("Wine is not installed (Debian: apt-get install wine64)")
    return found


def wait_until(seconds, ready):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if ready():
            return True
        time.sleep(0.05)
    return False


class Processes:
    """Every process group this check starts, ended on every exit."""

    def __init__(self):
        self.started = []

    def start(self, args, **kwargs):
        p = subprocess.Popen(args, start_new_session=True, **kwargs)
        self.started.append(p)
        return p

    def end_all(self):
        for p in reversed(self.started):
            if p.poll() is None:
                try:
                    os.killpg(p.pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
                try:
                    p.wait(5)
                except subprocess.TimeoutExpired:
                    os.killpg(p.pid, signal.SIGKILL)
                    p.wait()


def start_display(processes):
    xvfb = program("Xvfb") or fail("Xvfb is not installed (Debian: apt-get install xvfb)")
    read_end, write_end = os.pipe()
    processes.start([xvfb, "-displayfd", str(write_end), "-screen", "0", "1280x720x24", "-nolisten", "tcp"],
                    pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as told:
        number = told.readline().strip()
    if not number:
        fail("the X server did not start")
    return f":{number}"


def start_pulse(processes, work):
    pulse = program("pulseaudio") or fail("pulseaudio is not installed")
    pactl = program("pactl") or fail("pactl is not installed (Debian: pulseaudio-utils)")
    home = os.path.join(work, "pulse")
    os.makedirs(home)
    socket = os.path.join(home, "native")
    config = os.path.join(home, "default.pa")
    with open(config, "w") as f:
        f.write("load-module module-null-sink sink_name=qs_null\n"
                f"load-module module-native-protocol-unix socket={socket} auth-anonymous=1\n"
                "set-default-sink qs_null\n")
    env = dict(os.environ, HOME=home, XDG_RUNTIME_DIR=home)
    processes.start([pulse, "-n", "-F", config, "--daemonize=no", "--exit-idle-time=-1",
                     f"--log-target=file:{home}/pulse.log"], env=env)
    server = f"unix:{socket}"
    probe_env = dict(os.environ, PULSE_SERVER=server)
    if not wait_until(10, lambda: subprocess.run([pactl, "info"], env=probe_env, stdout=subprocess.DEVNULL,
                                                 stderr=subprocess.DEVNULL).returncode == 0):
        fail("the private PulseAudio server did not start")
    return server


def make_prefix(wine, wineserver, env, prefix):
    cache = os.environ.get("QS_WINE_PREFIX_CACHE", "")
    t0 = time.monotonic()
    if cache and os.path.isfile(os.path.join(cache, "system.reg")):
        shutil.copytree(cache, prefix, symlinks=True)
        print(f"Wine prefix copied from {cache} in {time.monotonic() - t0:.1f} s", flush=True)
        return
    if subprocess.run([wine, "wineboot", "--init"], env=env, stdout=subprocess.DEVNULL,
                      stderr=subprocess.DEVNULL).returncode != 0:
        fail(f"Wine could not create its prefix in {prefix}")
    subprocess.run([wineserver, "-w"], env=env)
    print(f"Wine prefix created in {time.monotonic() - t0:.1f} s", flush=True)


def run_contract(processes, wine, exe, env, cwd, case, label):
    """One run of a build's contract; True when every case passed. What Wine
    and its libraries say on standard error is shown only when it failed."""
    print(f"--- {exe} ({label})", flush=True)
    contract = processes.start([wine, exe] + case, env=env, cwd=cwd, stdin=subprocess.DEVNULL,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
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
            fail(f"{exe} is missing (tools/windows_build.sh builds it)")
    wine, wineserver = wine_programs()
    # A stop from outside (a timeout) ends the check through its cleanup too.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    processes = Processes()
    work = tempfile.mkdtemp(prefix="qs-contract-")
    env = None
    try:
        display = start_display(processes)
        server = start_pulse(processes, work)
        env = dict(os.environ, DISPLAY=display, PULSE_SERVER=server, WINEPREFIX=os.path.join(work, "prefix"),
                   WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=")
        make_prefix(wine, wineserver, env, env["WINEPREFIX"])
        # The failures only the system can make, each in a run of its own.
        made = [("no audio device", dict(env, PULSE_SERVER="unix:/nonexistent/socket")),
                ("no MP3 codec", dict(env, WINEDLLOVERRIDES=env["WINEDLLOVERRIDES"] + ";l3codeca.acm=d"))]
        failures_case = "EveryFailurePrintsItsLine"
        runs = [(exe, env, case, "the cases") for exe in exes]
        if not case or case[0] in failures_case:
            runs += [(exe, dict(made_env, QS_CONTRACT_FAILURE=name), [failures_case], name)
                     for exe in exes for name, made_env in made]
        failed = [f"{exe} ({label})" for exe, run_env, run_case, label in runs
                  if not run_contract(processes, wine, exe, run_env, work, run_case, label)]
        for exe in failed:
            print(f"FAIL: the platform contract in {exe}", flush=True)
        return 1 if failed else 0
    finally:
        if env:
            subprocess.run([wineserver, "-k"], env=env, stderr=subprocess.DEVNULL)
        processes.end_all()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
