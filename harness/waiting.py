"""Polling instead of sleeping: a check waits for what it needs to see, up
to a limit, and goes on as soon as it is there."""
import os
import re
import time


def wait_until(condition, seconds, poll=0.1):
    """The first truthy value of condition() within SECONDS, else None."""
    deadline = time.monotonic() + seconds
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() >= deadline:
            return None
        time.sleep(poll)


def read_text(path):
    """The file's text, or '' while it does not exist."""
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            return f.read()
    except OSError:
        return ""


def report(directory, kind):
    return read_text(os.path.join(directory, kind + ".txt"))


def finished(result):
    """A page's result report is complete: it has its line "done"."""
    return re.search(r"^done$", result, re.M) is not None
