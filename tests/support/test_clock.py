#!/usr/bin/env python3
"""The page's clock rule (tests/support/clock.py) against report sequences
seen in browsers and the faults it must catch."""
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from support.clock import ClockFault, judge  # noqa: E402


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


if __name__ == "__main__":
    unittest.main()
