#!/usr/bin/env python3
"""The check runner: a failing or broken check is reported with what it saw
and counted, the next one still runs, each runs in its own directory and
the caller's is given back; QS_..._CHECKS selects checks and refuses names
it does not know."""
import contextlib
import io
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from support.checks import Checks, expect, selection  # noqa: E402


class RunnerTest(unittest.TestCase):
    def test_every_check_runs_and_each_failure_is_told(self):
        seen = []

        def passes():
            seen.append(("passes", os.getcwd()))
            with open("left.txt", "w") as f:
                f.write("kept")

        def fails():
            seen.append(("fails", os.getcwd()))
            expect(1 + 1 == 3, "two is not three: saw 2")

        def breaks():
            seen.append(("breaks", os.getcwd()))
            {}["no such key"]

        with tempfile.TemporaryDirectory() as work, tempfile.TemporaryDirectory() as keep:
            before = os.getcwd()
            checks = Checks(work, keep)
            out = io.StringIO()
            with contextlib.redirect_stdout(out):
                results = [checks.run(name, check) for name, check in
                           (("one", passes), ("two", fails), ("three", breaks), ("four", passes))]
                status = checks.status()
            text = out.getvalue()
            self.assertEqual(results, [True, False, False, True])
            self.assertEqual(os.getcwd(), before)
            self.assertEqual([name for name, _ in seen], ["passes", "fails", "breaks", "passes"])
            self.assertEqual([os.path.basename(cwd) for _, cwd in seen], ["one", "two", "three", "four"])
            self.assertEqual(checks.failed, ["two", "three"])
            self.assertEqual(status, 1)
            self.assertIn("FAIL: two is not three: saw 2", text)
            self.assertIn("KeyError: 'no such key'", text)
            self.assertRegex(text, r"FAILED: two \(\d+ s\)")
            self.assertRegex(text, r"ok: four \(\d+ s\)")
            self.assertIn("FAILED: two three", text)
            with open(os.path.join(keep, "one", "left.txt")) as f:
                self.assertEqual(f.read(), "kept")
            self.assertTrue(os.path.isdir(os.path.join(keep, "three")))

    def test_all_passed_is_status_0(self):
        with tempfile.TemporaryDirectory() as work:
            checks = Checks(work)
            with contextlib.redirect_stdout(io.StringIO()):
                checks.run("only", lambda: None)
                self.assertEqual(checks.status(), 0)


class SelectionTest(unittest.TestCase):
    NAMES = ["a", "b", "c"]

    def select(self, value):
        old = os.environ.pop("QS_TEST_CHECKS", None)
        try:
            if value is not None:
                os.environ["QS_TEST_CHECKS"] = value
            return selection("QS_TEST_CHECKS", self.NAMES)
        finally:
            os.environ.pop("QS_TEST_CHECKS", None)
            if old is not None:
                os.environ["QS_TEST_CHECKS"] = old

    def test_cases(self):
        for value, expected in ((None, ["a", "b", "c"]), ("", ["a", "b", "c"]), ("c a", ["c", "a"]),
                                ("  b  ", ["b"])):
            with self.subTest(value=value):
                self.assertEqual(self.select(value), expected)

    def test_an_unknown_name_is_refused_by_name(self):
        said = io.StringIO()
        with self.assertRaises(SystemExit) as refused, contextlib.redirect_stderr(said):
            self.select("a bogus c")
        self.assertEqual(refused.exception.code, 2)
        self.assertIn("names unknown checks: bogus (", said.getvalue())


if __name__ == "__main__":
    unittest.main()
