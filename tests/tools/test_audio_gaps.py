#!/usr/bin/env python3
"""The arithmetic of the drop-out count (harness/audio_gaps.py) on made-up recordings whose
answer is known: where the music starts, which silences are gaps (5 ms or
more, after the first sound, not the end), which are the track's own, and
the song position that gaps before a silence shift."""
import array
import os
import sys
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, ROOT)
from harness import audio_gaps as gaps  # noqa: E402

MIN = gaps.MIN_GAP_FRAMES  # 5 ms at 44100 Hz: 221 frames


def recording(*pieces):
    """Raw s16le stereo of pieces ('sound' | 'zero', frames); a sound frame
    has one channel non-zero (the other 0), which is not silence."""
    samples = array.array("h")
    for kind, frames in pieces:
        samples.extend([0, 0] * frames if kind == "zero" else [0, 7] * frames)
    return samples.tobytes()


class SilenceRunsTest(unittest.TestCase):
    def test_cases(self):
        cases = [
            # pieces, first, runs, tail
            ([("zero", 50)], None, [], None),
            ([("zero", 10), ("sound", 5)], 10, [], None),
            ([("zero", 300), ("sound", 5), ("zero", MIN - 1), ("sound", 5)], 300, [], None),
            ([("sound", 5), ("zero", MIN), ("sound", 5)], 0, [(5, MIN)], None),
            ([("sound", 5), ("zero", MIN), ("sound", 5), ("zero", 3 * MIN), ("sound", 1), ("zero", 40)], 0,
             [(5, MIN), (10 + MIN, 3 * MIN)], (11 + 4 * MIN, 40)),
            ([("sound", 5), ("zero", 2)], 0, [], (5, 2)),
        ]
        for pieces, first, runs, tail in cases:
            with self.subTest(pieces=pieces):
                frames = sum(n for _, n in pieces)
                self.assertEqual(gaps.silence_runs(recording(*pieces)), (first, runs, tail, frames))

    def test_an_odd_byte_at_the_end_is_not_a_frame(self):
        self.assertEqual(gaps.silence_runs(recording(("sound", 3)) + b"\x00\x00"), (0, [], None, 3))


class ClassifyTest(unittest.TestCase):
    def test_the_tracks_own_silence_and_the_shift_of_earlier_gaps(self):
        rate, tolerance = gaps.RATE, gaps.TRACK_TOLERANCE_FRAMES
        quiet = [(10 * rate, 11 * rate)]  # the track is silent from its 10th to its 11th second
        first = rate  # the music starts 1 s into the recording
        runs = [(3 * rate, rate // 10),                          # a gap at song time 2 s: 100 ms lost
                (first + 10 * rate - tolerance + rate // 10, 300),  # song time just inside the tolerance: its own
                (first + 20 * rate, 2 * MIN)]                  # song time 20 s less the 0.1 s lost: a gap
        lines, count = gaps.classify_gaps(quiet, first, runs, (30 * rate, 100))
        self.assertEqual(count, 2)
        self.assertEqual(lines[0], "  music starts at 1.000 s of the recording")
        self.assertEqual(lines[1], "  gap at 3.000 s (song 2.000 s): 100.0 ms")
        self.assertIn("is the track's own", lines[2])
        self.assertEqual(lines[3], "  gap at 21.000 s (song 19.900 s): 10.0 ms")
        self.assertEqual(lines[4], "  the demo's sound ends at 30.000 s")


class LogOffsetTest(unittest.TestCase):
    def test_cases(self):
        import tempfile
        rate = gaps.RATE
        cases = [
            # log lines, tail frame, offset: the underrun just before the free is the end
            (["(  10.000|   0.0) Implicit underrun", "(  10.200|   0.2) Freeing input"], 12 * rate, 2.0),
            # an underrun long before the free: the free is the end
            (["(   5.000|   0.0) Implicit underrun", "(  10.200|   0.2) Freeing input"], 12 * rate, 12 - 10.2),
            (["(  10.200|   0.2) Freeing input"], 12 * rate, 12 - 10.2),
        ]
        for lines, tail, offset in cases:
            with self.subTest(lines=lines), tempfile.NamedTemporaryFile("w", suffix=".log") as log:
                log.write("\n".join(lines) + "\n")
                log.flush()
                self.assertAlmostEqual(gaps.log_offset(log.name, (tail, 10)), offset, places=6)


if __name__ == "__main__":
    unittest.main()
