#!/usr/bin/env python3
"""Fails when a test sources or imports a tool's script, or a tool a test's.

The scripts and programs of the tree fall into three sides:

  tests     tests/: the checks
  tools     tools/, scripts/, and run.sh and test.sh (the two commands, which
            install packages with scripts/build/deps.sh and build before they
            run anything): the programs and scripts a user or a build runs
  harness   harness/: the library both sides use to drive programs (process
            groups, a virtual display, a sound server, Wine, browsers, the
            page's server, the shell helpers of the end-to-end runs)

A test may run a tool as a program and a tool may run a built program, but
code is shared only through harness/, which itself loads nothing of either
side. A line loads code when it sources a shell file (`source`, `.`), puts a
folder on Python's path (`sys.path`), loads a file as a module (`run_path`,
`spec_from_file_location`, `import_module`, `exec(open(`) or imports a
package of the tests (`support`, `tests`). Such a line must not name a folder
of another side: `tests` for a tool or the harness, `tools` or `scripts` for
a test or the harness.

Usage: check_script_imports.py [PROJECT_ROOT]   (status 0 when all keep to it)
"""
import os
import re
import sys

SKIPPED = {".git", "build", "dist", "node_modules", "__pycache__"}
# This check and its cases quote the lines they refuse.
QUOTING = {"tests/layers/check_script_imports.py", "tests/layers/test_check_script_imports.py"}
SHELL_LOAD = re.compile(r"^\s*(?:source|\.)\s+\S|[;&|(]\s*(?:source|\.)\s+\S|bash -c .*\bsource\s")
PYTHON_LOAD = re.compile(r"sys\.path\.(?:insert|append)|run_path|spec_from_file_location|import_module|exec\(open\(|"
                         r"^\s*(?:from|import)\s+(?:support|tests)\b")
FOREIGN = {
    "tests": re.compile(r"\b(?:tools|scripts)\b"),
    "tools": re.compile(r"\btests\b|^\s*(?:from|import)\s+support\b"),
    "harness": re.compile(r"\b(?:tests|tools|scripts)\b|^\s*(?:from|import)\s+support\b"),
}
KIND = {"tests": "a test", "tools": "a tool", "harness": "the harness"}


def side_of(path):
    """The side of a path relative to the root, or None for the rest."""
    top = path.split("/", 1)[0]
    if top == "tests":
        return "tests"
    if top in ("tools", "scripts") or path in ("run.sh", "test.sh"):
        return "tools"
    if top == "harness":
        return "harness"
    return None


def language_of(full_path):
    """'shell', 'python' or None, by the file's suffix or its first line."""
    if full_path.endswith(".sh"):
        return "shell"
    if full_path.endswith(".py"):
        return "python"
    if os.path.splitext(full_path)[1]:
        return None
    try:
        with open(full_path, errors="replace") as f:
            first = f.readline()
    except OSError:
        return None
    if first.startswith("#!") and "python" in first:
        return "python"
    if first.startswith("#!") and ("bash" in first or first.rstrip().endswith("/sh")):
        return "shell"
    return None


def code_of(line):
    """The line without its comment (a '#' that starts a word)."""
    return re.split(r"(?:^|\s)#", line, maxsplit=1)[0]


def faults_of(root, path, side):
    full = os.path.join(root, path)
    language = language_of(full)
    if language is None:
        return []
    loads = SHELL_LOAD if language == "shell" else PYTHON_LOAD
    faults = []
    with open(full, errors="replace") as f:
        for number, line in enumerate(f, 1):
            code = code_of(line)
            if loads.search(code) and FOREIGN[side].search(code):
                faults.append(f"{path}:{number}: {KIND[side]} loads code of another side: {line.strip()}")
    return faults


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", ".."))
    faults = []
    for directory, folders, files in os.walk(root):
        folders[:] = sorted(d for d in folders if d not in SKIPPED)
        for name in sorted(files):
            path = os.path.relpath(os.path.join(directory, name), root)
            side = side_of(path)
            if side and path not in QUOTING:
                faults.extend(faults_of(root, path, side))
    for fault in faults:
        print(f"FAIL  {fault}")
    if faults:
        print("Share the code through harness/ instead (see this check's header).")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
