#!/usr/bin/env python3
"""The page's clock rule (tests/support/clock.py) against report sequences
seen in browsers and the faults it must catch."""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from support.clock import WATCHED, ClockFault, judge, read_watched  # noqa: E402


def reports(heard, shown):
    return [(h, s, [str(h), str(s)]) for h, s in zip(heard, shown)]


class ClockRule(unittest.TestCase):
    def test_kept(self):
        cases = [
            ("a prompt start", [0.2, 1.2, 2.2, 3.2], [210, 1205, 2199, 3201]),
            # Chromium on two busy processors: the first two reports stood.
            ("two standing reports", [0.0, 0.0, 0.27, 1.257, 2.25, 3.26], [12, 12, 273, 1244, 2250, 3262]),
            ("three standing reports", [0.0, 0.0, 0.0, 0.0, 1.0, 2.0, 3.0], [12, 12, 12, 12, 990, 2001, 3003]),
            # A show that starts late catches up by its second report.
            ("a late show's first report", [1.0, 2.0, 3.0, 4.0], [300, 2000, 3000, 4000]),
        ]
        for what, heard, shown in cases:
            with self.subTest(what):
                judge(reports(heard, shown))

    def test_broken(self):
        cases = [
            ("four standing reports", [0.0] * 5 + [1.0, 2.0, 3.0], [12] * 5 + [1000, 2000, 3000], "stood for 4"),
            ("too few reports", [0.0, 1.0], [0, 1000], "only 2 reports"),
            ("the show stands while the music plays", [0.0, 1.0, 2.0, 3.0], [0, 1000, 1000, 2000], "does not advance"),
            ("the music stands later", [0.0, 1.0, 1.0, 2.0], [0, 1000, 2000, 3000], "does not advance"),
            ("the show drifts", [0.0, 1.0, 2.0, 3.0, 4.0], [0, 1000, 2000, 3300, 4600], "drifts"),
            ("no report", [], [], "only 0 reports"),
        ]
        for what, heard, shown, said in cases:
            with self.subTest(what):
                with self.assertRaisesRegex(ClockFault, said):
                    judge(reports(heard, shown))

    def test_watched(self):
        # WebKit on two busy processors: after the eighth report the check took
        # its screenshot and closed the browser, which drew no more frames.
        heard = [0.067, 1.489, 2.458, 3.503, 4.499, 5.506, 6.513, 7.509, 8.635]
        shown = [90, 1410, 2445, 3463, 4468, 5492, 6461, 7497, 7675]
        cases = [
            ("a report after the watched ones", heard, shown, None),
            ("the same stall while watched", heard[:7] + [8.635], shown[:7] + [7675], "drifts"),
        ]
        for what, h, s, said in cases:
            with self.subTest(what), tempfile.NamedTemporaryFile("w", suffix=".txt") as f:
                f.write("".join(f"{a:.3f} {b} 640 320 1280 720 0\n" for a, b in zip(h, s)))
                f.flush()
                watched = read_watched(f.name)
                self.assertEqual(len(watched), min(len(h), WATCHED))
                if said:
                    with self.assertRaisesRegex(ClockFault, said):
                        judge(watched)
                else:
                    judge(watched)
        with self.assertRaisesRegex(ClockFault, "drifts"):
            judge(reports(heard, shown))


if __name__ == "__main__":
    unittest.main()
