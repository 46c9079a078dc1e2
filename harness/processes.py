"""The programs a check starts: each in a process group of its own, so that
ending it ends every process it started; whatever is still running when the
check ends, by any way (an exception, a signal), is ended too."""
import os
import signal
import subprocess
import sys
import time


def _exit_on_signal(number, frame):
    sys.exit(128 + number)  # unwinds: the finally blocks end the processes


def end_on_signals():
    """TERM, INT and HUP end the check through its finally blocks."""
    for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(number, _exit_on_signal)


def group_alive(pid):
    try:
        os.killpg(pid, 0)
        return True
    except ProcessLookupError:
        return False
    except PermissionError:
        return True


class Processes:
    def __init__(self):
        self.running = []

    def start(self, command, log=None, env=None, **options):
        """Starts COMMAND in a new process group; its output goes to the
        file LOG (appended) or nowhere."""
        out = open(log, "ab") if log else subprocess.DEVNULL
        try:
            process = subprocess.Popen(command, stdout=out, stderr=subprocess.STDOUT if log else subprocess.DEVNULL,
                                       stdin=subprocess.DEVNULL, env=env, start_new_session=True, **options)
        finally:
            if log:
                out.close()
        self.running.append(process)
        return process

    def stop(self, process, grace=10):
        """Ends the process group: TERM, then KILL for what remains after
        GRACE seconds; the leader is reaped."""
        if process not in self.running:
            return
        self.running.remove(process)
        try:
            os.killpg(process.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        deadline = time.monotonic() + grace
        while time.monotonic() < deadline:
            process.poll()
            if process.returncode is not None and not group_alive(process.pid):
                break
            time.sleep(0.05)
        try:
            os.killpg(process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        process.wait()

    def close(self):
        for process in list(reversed(self.running)):
            self.stop(process, grace=5)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
