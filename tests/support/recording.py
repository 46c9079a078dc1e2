"""What a private sound server's null sink plays, recorded for a while
(parec of its monitor, raw 16-bit stereo at 44100 Hz)."""
import subprocess


def record_sink(server, seconds, path):
    """Records SECONDS of SERVER's sink into PATH; returns the bytes
    recorded. parec runs until it is ended: the recording's length is what
    the check judges, not parec's status."""
    with open(path, "wb") as out:
        process = subprocess.Popen(["parec", "-d", server.sink + ".monitor", "--format=s16le", "--rate=44100",
                                    "--channels=2", "--raw"], stdout=out, stderr=subprocess.PIPE,
                                   env=server.environment(), start_new_session=True)
        try:
            process.wait(timeout=seconds)
            raise RuntimeError(f"parec ended early (status {process.returncode}): "
                               f"{process.stderr.read().decode(errors='replace').strip()}")
        except subprocess.TimeoutExpired:
            pass
        finally:
            if process.poll() is None:
                process.terminate()
                process.wait()
            process.stderr.close()
    with open(path, "rb") as f:
        return len(f.read())
