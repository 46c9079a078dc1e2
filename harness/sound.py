"""A PulseAudio server of one check alone, with a null sink that plays in
real time (its monitor can be recorded), in a directory of its own; the
programs a check starts reach it through PULSE_SERVER (environment())."""
import os
import shutil
import signal
import subprocess
import tempfile
import time


class SoundServer:
    def __init__(self, sink="check_null", start_seconds=10):
        self.sink = sink
        self.directory = tempfile.mkdtemp(prefix="qs-pulse-")
        self.socket = os.path.join(self.directory, "native")
        config = os.path.join(self.directory, "default.pa")
        with open(config, "w") as f:
            f.write(f"load-module module-null-sink sink_name={sink} rate=44100\n"
                    f"load-module module-native-protocol-unix socket={self.socket} auth-anonymous=1\n"
                    f"set-default-sink {sink}\n")
        env = dict(os.environ, HOME=self.directory, XDG_RUNTIME_DIR=self.directory)
        self.log = os.path.join(self.directory, "pulse.log")
        self.process = subprocess.Popen(["pulseaudio", "-n", "-F", config, "--daemonize=no", "--exit-idle-time=-1",
                                         f"--log-target=file:{self.log}"], env=env, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL, start_new_session=True)
        try:
            self._wait_serving(start_seconds)
        except BaseException:
            self.close()
            raise

    def environment(self, base=None):
        return dict(base if base is not None else os.environ, PULSE_SERVER="unix:" + self.socket)

    def _wait_serving(self, seconds):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                raise RuntimeError(f"the sound server ended (status {self.process.returncode}): {self._log_tail()}")
            if subprocess.run(["pactl", "info"], env=self.environment(), stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL).returncode == 0:
                return
            time.sleep(0.1)
        raise TimeoutError(f"the sound server did not answer within {seconds} s: {self._log_tail()}")

    def _log_tail(self):
        try:
            with open(self.log) as f:
                return " ".join(f.read().splitlines()[-3:])
        except OSError:
            return "(no log)"

    def close(self):
        try:
            os.killpg(self.process.pid, signal.SIGTERM)
            self.process.wait(timeout=5)
        except ProcessLookupError:
            pass
        except subprocess.TimeoutExpired:
            os.killpg(self.process.pid, signal.SIGKILL)
        self.process.wait()
        shutil.rmtree(self.directory, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
