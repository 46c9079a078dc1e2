#!/usr/bin/env python3
"""Runs a command in a virtual X server of its own (display.VirtualDisplay,
on a display number Xvfb picks, so that checks run side by side never share
one):

  python3 harness/with_display.py [--server-args 'XVFB ARGS'] COMMAND [ARGUMENTS...]

The command runs in a process group of its own with DISPLAY set; when it
ends, or this is ended by TERM, INT or HUP, what remains of its group and
the X server are ended. The status is the command's (128 + N for a signal N)."""
import os
import shlex
import signal
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from harness.display import VirtualDisplay  # noqa: E402
from harness.processes import Processes, end_on_signals  # noqa: E402


def main(command):
    server_args = []
    if command[:1] == ["--server-args"] and len(command) >= 2:
        server_args, command = shlex.split(command[1]), command[2:]
    if not command:
        print("usage: harness/with_display.py [--server-args 'XVFB ARGS'] COMMAND [ARGUMENTS...]",
              file=sys.stderr)
        return 2
    end_on_signals()
    with Processes() as processes:
        display = VirtualDisplay(processes, server_args=server_args)
        child = subprocess.Popen(command, env=display.environment(), start_new_session=True)
        processes.running.append(child)
        status = child.wait()
        return status if status >= 0 else 128 - status


if __name__ == "__main__":
    signal.signal(signal.SIGPIPE, signal.SIG_DFL)
    sys.exit(main(sys.argv[1:]))
