#!/usr/bin/env python3
"""match_recording's follower against recordings made from the song itself:
a clean piece, drop-outs shorter than a gap (a few milliseconds of silence,
samples lost or played twice: a busy machine's sound stream), a gap, and
sound that is not the song from some point on. A drop-out costs the block
it falls in and is listed as a jump of the right size; the follower finds
the song again after it.

Usage: test_match_recording.py MATCH_RECORDING MUSIC.mp3
"""
import os
import re
import subprocess
import sys
import tempfile
import unittest

RATE = 44100
FRAME = 4  # 16-bit stereo
TOOL = MUSIC = None


def run(recording, *options):
    with tempfile.NamedTemporaryFile(suffix=".raw") as f:
        f.write(recording)
        f.flush()
        done = subprocess.run([TOOL, "--min-seconds", "5", *options, MUSIC, f.name], capture_output=True, text=True,
                              timeout=120)
    out = done.stdout
    summary = re.search(r"in ([0-9]+) blocks of [0-9]+ frames: mean ([-0-9.]+), lowest [-0-9.]+, ([0-9]+) below", out)
    if not summary:
        raise AssertionError(f"match_recording printed no figures: {out} {done.stderr}")
    return {
        "status": done.returncode,
        "blocks": int(summary[1]),
        "poor": int(summary[3]),
        "jumps": [int(j) for j in re.findall(r"^jump at [0-9.]+ s: the song goes on ([-+0-9]+) frames", out, re.M)],
        "gaps": len(re.findall(r"^gap at ", out, re.M)),
        "out": out,
    }


class Follower(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with tempfile.TemporaryDirectory() as work:
            decoded = os.path.join(work, "song.raw")
            subprocess.run([TOOL, "--decode", MUSIC, decoded], check=True, timeout=120)
            with open(decoded, "rb") as f:
                f.seek(20 * RATE * FRAME)  # 8 s from 20 s into the song: music, not the opening's quiet
                cls.piece = f.read(8 * RATE * FRAME)

    def cut(self, seconds):
        return int(seconds * RATE) * FRAME

    def test_drop_outs(self):
        p, at = self.piece, self.cut(4.01)
        silence = bytes(150 * FRAME)  # 3.4 ms: shorter than a gap
        cases = [
            # what, recording, jumps (frames the song moves), gaps
            ("a clean piece", p, [], 0),
            ("3.4 ms of silence", p[:at] + silence + p[at:], [-150], 0),
            ("100 frames lost", p[:at] + p[at + 100 * FRAME:], [100], 0),
            ("1000 frames played twice", p[:at] + p[at - 1000 * FRAME:], [-1000], 0),
            ("20 ms of silence: a gap", p[:at] + bytes(882 * FRAME) + p[at:], [], 1),
        ]
        for what, recording, jumps, gaps in cases:
            with self.subTest(what):
                seen = run(recording, "--allow-gaps")
                self.assertEqual((seen["jumps"], seen["gaps"]), (jumps, gaps), seen["out"])
                # Only the block with the drop-out misses the song: the rest is followed.
                self.assertLessEqual(seen["poor"], 1 if jumps else 0, seen["out"])
                if not jumps:  # a block far from the song may take the mean below 0.99
                    self.assertEqual(seen["status"], 0, seen["out"])
                if jumps or gaps:
                    strict = run(recording)
                    self.assertEqual(strict["status"], 1, strict["out"])
                    self.assertIn("FAIL: the sound jumps" if jumps else "FAIL: the sound has gaps", strict["out"])

    def test_not_the_song(self):
        p, at = self.piece, self.cut(3)
        later = self.piece[self.cut(6):]  # the song 3 s further on: more than a drop-out's jump
        cases = [
            ("the song goes on 3 s later", p[:at] + later + later),
            ("played backwards from 3 s", p[:at] + bytes(reversed(p[at:]))),
        ]
        for what, recording in cases:
            with self.subTest(what):
                seen = run(recording, "--allow-gaps")
                self.assertEqual(seen["status"], 1, seen["out"])
                self.assertGreater(seen["poor"], seen["blocks"] // 3, seen["out"])


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    TOOL, MUSIC = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1])
