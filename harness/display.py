"""A virtual X server of one check alone (Xvfb), on a display number the
server picks itself (-displayfd), reachable only on this machine."""
import os
import select
import time


class VirtualDisplay:
    def __init__(self, processes, size="1280x720x24", start_seconds=20, server_args=()):
        self.processes = processes
        read, write = os.pipe()
        try:
            self.process = processes.start(["Xvfb", "-displayfd", str(write), "-screen", "0", size, "-nolisten", "tcp",
                                            "-noreset", *server_args], pass_fds=(write,))
        finally:
            os.close(write)
        try:
            self.name = ":" + self._read_number(read, start_seconds)
        except BaseException:
            processes.stop(self.process)
            raise
        finally:
            os.close(read)

    def _read_number(self, fd, seconds):
        text = b""
        deadline = time.monotonic() + seconds
        while not text.endswith(b"\n"):
            remaining = deadline - time.monotonic()
            if remaining <= 0 or self.process.poll() is not None:
                raise RuntimeError(f"Xvfb gave no display number (status {self.process.poll()})")
            ready, _, _ = select.select([fd], [], [], remaining)
            if ready:
                chunk = os.read(fd, 64)
                if not chunk:
                    raise RuntimeError("Xvfb closed its display-number pipe without a number")
                text += chunk
        return text.decode().strip()

    def environment(self, base=None):
        env = dict(base if base is not None else os.environ, DISPLAY=self.name)
        env.pop("XAUTHORITY", None)
        return env

    def close(self):
        self.processes.stop(self.process)
