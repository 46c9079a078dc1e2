#!/usr/bin/env python3
"""The platform contract against the Windows backend, under Wine.

    tests/platform/win32/run_contract.py WINDOWS_BUILD [CASE]

WINDOWS_BUILD holds platform_contract.exe (tools/windows_build.sh builds it
with the program). The check starts a virtual X server of its own (Xvfb,
which picks a free display and says which), a private PulseAudio server with
a null sink (the sound plays in real time and goes nowhere) and a fresh Wine
prefix (a copy of QS_WINE_PREFIX_CACHE's when that names one), runs the
contract's cases (or those whose name contains CASE) and ends every process
it started, whatever happens. Its status is the contract's: 0 when every case
passed.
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
    """Wine's launcher and server, found as tests/windows/wine.sh finds them."""
    wine_sh = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "windows", "wine.sh")
    found = subprocess.run(["bash", "-c", 'source "$1" && wine_program && wineserver_program', "bash", wine_sh],
                           capture_output=True, text=True).stdout.split()
    if len(found) != 2:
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


def main():
    if len(sys.argv) not in (2, 3):
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 2
    exe = os.path.join(os.path.abspath(sys.argv[1]), "platform_contract.exe")
    if not os.path.isfile(exe):
        fail(f"{exe} is missing (tools/windows_build.sh builds it)")
    wine, wineserver = wine_programs()
    processes = Processes()
    work = tempfile.mkdtemp(prefix="qs-contract-")
    env = None
    try:
        display = start_display(processes)
        server = start_pulse(processes, work)
        env = dict(os.environ, DISPLAY=display, PULSE_SERVER=server, WINEPREFIX=os.path.join(work, "prefix"),
                   WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=")
        make_prefix(wine, wineserver, env, env["WINEPREFIX"])
        args = [wine, exe] + sys.argv[2:]
        contract = processes.start(args, env=env, cwd=work, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                   stderr=subprocess.STDOUT, text=True)
        try:
            output, _ = contract.communicate(timeout=300)
        except subprocess.TimeoutExpired:
            processes.end_all()
            fail("the contract did not end within 300 s")
        print(output, end="", flush=True)
        if "platform contract on Win32" not in output:
            fail(f"the contract program ended with status {contract.returncode} before its summary")
        return contract.returncode
    finally:
        if env:
            subprocess.run([wineserver, "-k"], env=env, stderr=subprocess.DEVNULL)
        processes.end_all()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
