#!/usr/bin/env python3
"""check_script_imports.py on small trees of one file each: it fails on a
test that sources or imports a tool's script, on a tool that sources or
imports a test's, and on a harness module that loads either, and passes
code shared through harness/ and programs run by path."""
import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_script_imports.py")

CASES = [
    # path, content, expected
    ("scripts/long-checks/leak_check.sh", 'source "$root/tests/e2e/lib.sh"\n', "fail"),
    ("scripts/long-checks/leak_check.sh", "bash -c 'set -u; source \"$root/tests/e2e/lib.sh\"'\n", "fail"),
    ("scripts/long-checks/leak_check.sh", 'source "$root/harness/lib.sh"\n', "pass"),
    ("scripts/build/web_build.sh", 'source "$root/scripts/build/deps.sh"\n', "pass"),
    ("test.sh", ". tests/e2e/lib.sh\n", "fail"),
    ("test.sh", "source scripts/build/deps.sh\npython3 tests/windows/test_windows.py build/windows\n", "pass"),
    ("scripts/measure/bench_page", '#!/usr/bin/env python3\nsys.path.insert(0, os.path.join(ROOT, "tests", "web"))\n',
     "fail"),
    ("scripts/measure/av_offset.py", "from support.display import VirtualDisplay\n", "fail"),
    ("tools/helper.py", 'found = importlib.util.spec_from_file_location("x", os.path.join(ROOT, "tests", "x.py"))\n',
     "fail"),
    ("scripts/measure/av_offset.py", "sys.path.insert(0, ROOT)\nfrom harness.display import VirtualDisplay\n", "pass"),
    ("tests/tools/test_audio_gaps.py", 'gaps = runpy.run_path(os.path.join(ROOT, "tools", "audio_gap_check.py"))\n',
     "fail"),
    ("tests/e2e/test_x.sh", 'source "$(dirname "$0")/../../scripts/build/sanitizer_build.sh"\n', "fail"),
    ("tests/web/test_x.py", 'sys.path.insert(0, os.path.join(ROOT, "scripts", "measure"))\n', "fail"),
    ("tests/e2e/test_x.sh", 'source "$(dirname "$0")/../../harness/lib.sh"\n', "pass"),
    ("tests/windows/test_x.py",
     'subprocess.run([sys.executable, os.path.join(ROOT, "scripts", "measure", "av_offset.py")])\n', "pass"),
    ("tests/web/test_x.py", "sys.path.insert(0, os.path.dirname(HERE))  # beside tools/ and scripts/\n", "pass"),
    ("harness/serve_sound.py", "from support.sound import SoundServer\n", "fail"),
    ("harness/lib.sh", 'source "$root/scripts/build/deps.sh"\n', "fail"),
    ("harness/pageserver.py", 'spec_from_file_location("serve", os.path.join(ROOT, "platform", "web", "serve.py"))\n',
     "pass"),
    # Not code of either side: the docs may name anything.
    ("docs/testing.md", "source tests/e2e/lib.sh\n", "pass"),
]


class CheckScriptImportsTest(unittest.TestCase):
    def test_cases(self):
        for path, content, expected in CASES:
            with self.subTest(path=path, content=content), tempfile.TemporaryDirectory() as tree:
                os.makedirs(os.path.join(tree, os.path.dirname(path)), exist_ok=True)
                with open(os.path.join(tree, path), "w") as f:
                    f.write(content)
                done = subprocess.run([sys.executable, CHECK, tree], capture_output=True, text=True)
                got = "pass" if done.returncode == 0 else "fail"
                self.assertEqual(got, expected, done.stdout + done.stderr)
                if expected == "fail":
                    self.assertIn(f"FAIL  {path}:", done.stdout)


if __name__ == "__main__":
    unittest.main()
