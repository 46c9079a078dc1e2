#!/usr/bin/env python3
"""The rule for a playing page's clock reports, held by every check that
starts the show in a browser (tests/web/test_web.py, test_engines.py).

A report is a line "HEARD TIMEMS WIDTH HEIGHT PAGE_WIDTH PAGE_HEIGHT EDIT",
once a second while the music plays: the heard seconds of the music and the
show's TimeMs. A busy machine may open the browser's sound output late: the
clock then stands at its first reading for a report or two, three at most.
From its first step on, both clocks advance in every report, at least three
reports from there, and the show keeps pace with the music within half a
second from the second advancing report on (at the first the show may still
be catching up with a late start).

A check watches the playing page for WATCHED reports and judges those. The
ones sent after them come while it takes its screenshot and closes the
browser: a window being photographed or closed may draw no more frames while
the music and the page's timers go on (WebKit on two busy processors: the
show 178 ms on in the second after the eighth report, the music 1.126 s).

Usage: clock.py NAME CLOCK_FILE   (prints "ok: ..." or "FAIL: ...", status 1)
"""
import sys

MAX_STANDING = 3
MIN_ADVANCING = 3
MAX_DRIFT_SECONDS = 0.5
WATCHED = 8


class ClockFault(Exception):
    pass


def read_reports(path):
    """The reports of a file: (heard seconds, TimeMs, the line's fields)."""
    reports = []
    with open(path) as f:
        for line in f:
            fields = line.split()
            if not fields:
                continue
            try:
                reports.append((float(fields[0]), int(fields[1]), fields))
            except (ValueError, IndexError):
                raise ClockFault(f"a clock report that is not HEARD TIMEMS ...: {line.strip()!r}") from None
    return reports


def read_watched(path):
    """The reports of a file that the check watched: the first WATCHED."""
    return read_reports(path)[:WATCHED]


def judge(reports):
    """A description of a clock that keeps the rule; ClockFault otherwise."""
    heard = [r[0] for r in reports]
    shown = [r[1] for r in reports]
    start = next((i for i in range(len(heard) - 1) if heard[i + 1] > heard[i]), len(heard))
    moving_heard, moving_shown = heard[start:], shown[start:]
    seen = f"heard {heard}, shown {shown}"
    if start > MAX_STANDING:
        raise ClockFault(f"the clock stood for {start} reports (at most {MAX_STANDING} may stand): {seen}")
    if len(moving_heard) < MIN_ADVANCING:
        raise ClockFault(f"only {len(moving_heard)} reports after the clock's first step "
                         f"(at least {MIN_ADVANCING} needed): {seen}")
    steps = zip(zip(moving_heard, moving_shown), zip(moving_heard[1:], moving_shown[1:]))
    if not all(b[0] > a[0] and b[1] > a[1] for a, b in steps):
        raise ClockFault(f"the clock does not advance in every report from its first step: {seen}")
    drift = (moving_shown[-1] - moving_shown[1]) / 1000 - (moving_heard[-1] - moving_heard[1])
    if abs(drift) > MAX_DRIFT_SECONDS:
        raise ClockFault(f"the show's clock drifts {drift:+.3f} s from the music: {seen}")
    return (f"the show at {moving_shown[0]}..{moving_shown[-1]} ms with the music at {moving_heard[0]}.."
            f"{moving_heard[-1]} s" + (f" (it stood for {start} report(s) first)" if start else ""))


def main(argv):
    if len(argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    name, path = argv[1], argv[2]
    try:
        print(f"ok: {name}: {judge(read_watched(path))}")
        return 0
    except (ClockFault, OSError) as error:
        print(f"FAIL: {name}: {error}", file=sys.stderr)
        return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
