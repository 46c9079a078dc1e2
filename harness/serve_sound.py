#!/usr/bin/env python3
"""A private sound server (sound.SoundServer) for a check written in shell:

  python3 harness/serve_sound.py [SINK]

prints the server's PULSE_SERVER address on one line once it answers, then
serves until it is ended (TERM, INT or HUP), when the server stops and its
directory is removed. Status 1 with the reason when it cannot start."""
import os
import signal
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from harness.processes import end_on_signals  # noqa: E402
from harness.sound import SoundServer  # noqa: E402


def main():
    end_on_signals()
    try:
        server = SoundServer(sink=sys.argv[1] if len(sys.argv) > 1 else "qs_null")
    except (RuntimeError, TimeoutError, OSError) as error:
        print(f"the private sound server did not start: {error}", file=sys.stderr)
        return 1
    try:
        print(server.environment()["PULSE_SERVER"], flush=True)
        while server.process.poll() is None:
            signal.pause()
        print(f"the private sound server ended by itself (status {server.process.returncode})", file=sys.stderr)
        return 1
    finally:
        server.close()


if __name__ == "__main__":
    sys.exit(main())
