#!/usr/bin/env python3
"""Every command that the docs give for running a piece of the tests runs at
least one test.

    tests/docs/check_commands.py SOURCE_DIR BUILD_DIR [PAGE.md ...]

The pages (by default README.md and docs/testing.md) are read for commands:
each line of a fenced shell block, and each inline code span that starts
with ctest or a test program under build/. Each command is checked without
running its tests, by the tool's own listing:

- ctest ...: the same command with -N, which lists the tests it would run;
- a GoogleTest program (build/<preset>/tests/test_*): --gtest_list_tests with
  the command's own arguments, which lists the tests its filter selects;
- a platform contract program (build/<preset>/tests/platform_contract_*):
  --list, the cases whose name contains the command's argument;
- tests/windows/test_windows.py with QS_WINDOWS_CHECKS: each named check is
  one of the script's checks (it needs Wine to run);
- tests/platform/win32/run_contract.py (it needs Wine): the cases it names
  (--case), as the native contract program lists them;
- tests/web/test_web.py: the script exists (it needs a browser to run);
- ./test.sh, ./run.sh and anything else: not a piece of the tests, listed
  and left alone.

Commands name the release build as build/release; BUILD_DIR stands for it.
A command that lists no test, or that cannot be checked, fails the check;
every command is printed with what was found.
"""
import json
import os
import re
import shlex
import subprocess
import sys


def commands_of(text):
    """The commands of a page: fenced shell lines and inline test commands."""
    found = []
    in_block = False
    for line in text.splitlines():
        stripped = line.strip()
        if stripped.startswith("```"):
            in_block = not in_block and stripped[3:].strip() in ("", "sh", "bash", "shell")
            continue
        if in_block:
            command = re.sub(r"\s+#.*$", "", stripped)  # a comment after the command
            if command and not command.startswith("#"):
                found.append(command)
            continue
        for span in re.findall(r"`([^`]+)`", line):
            if re.match(r"(ctest\s|build/[^/\s]+/tests/test_)", span):
                found.append(span.strip())
    return found


def split_environment(words):
    env = {}
    while words and re.match(r"^[A-Z_][A-Z0-9_]*=", words[0]):
        name, value = words.pop(0).split("=", 1)
        env[name] = value
    return env, words


def in_build(word, build):
    return re.sub(r"^build/release(?=/|$)", build, word)


def preset_label(source, preset):
    """The label filter of a test preset (CMakePresets.json), or None when
    there is no such preset; "" when it selects every test."""
    presets = json.load(open(os.path.join(source, "CMakePresets.json")))
    for p in presets.get("testPresets", []):
        if p["name"] == preset:
            return p.get("filter", {}).get("include", {}).get("label", "")
    return None


def check_ctest(words, source, build):
    args = [w for w in words[1:]]
    counted = "tests listed by ctest -N"
    if "--preset" in args:
        i = args.index("--preset")
        preset = args[i + 1] if i + 1 < len(args) else ""
        del args[i:i + 2]
        label = preset_label(source, preset)
        if label is None:
            return None, f"CMakePresets.json has no test preset {preset!r}"
        # The other presets build the same test programs (or fewer): their
        # filter is applied to the release build's tests.
        if label:
            args += ["-L", label]
        if preset != "release":
            counted = f"tests of the {preset} preset's filter, listed in the release build"
    result = subprocess.run(["ctest", "--test-dir", build, "-N"] + args, cwd=source, capture_output=True, text=True)
    total = re.search(r"Total Tests:\s*(\d+)", result.stdout)
    if result.returncode != 0 or not total:
        return None, f"ctest -N failed: {result.stdout[-300:]}{result.stderr[-300:]}"
    return int(total.group(1)), counted


def check_gtest(words, source, build):
    program = os.path.join(source, in_build(words[0], build))
    if not os.path.isfile(program):
        return None, f"{program} is not built"
    args = [w for w in words[1:] if w.startswith("--gtest_filter")]
    result = subprocess.run([program, "--gtest_list_tests"] + args, cwd=source, capture_output=True, text=True)
    if result.returncode != 0:
        return None, f"--gtest_list_tests failed: {result.stderr[-300:]}"
    tests = [l for l in result.stdout.splitlines() if l.startswith("  ")]
    return len(tests), "tests listed by --gtest_list_tests"


def check_contract(words, source, build):
    program = os.path.join(source, in_build(words[0], build))
    if not os.path.isfile(program):
        return None, f"{program} is not built"
    result = subprocess.run([program, "--list"], cwd=source, capture_output=True, text=True)
    if result.returncode != 0:
        return None, f"--list failed: {result.stdout[-300:]}"
    pattern = words[1] if len(words) > 1 else ""
    cases = [c for c in result.stdout.split() if pattern in c]
    return len(cases), "cases of the platform contract listed by --list"


def check_windows_checks(env, source):
    script = os.path.join(source, "tests/windows/test_windows.py")
    text = open(script).read()
    named = env.get("QS_WINDOWS_CHECKS", "").split()
    if not named:
        return None, "QS_WINDOWS_CHECKS names no check: the whole Windows test, not a piece"
    listed = re.search(r"^CHECKS = \[(.*?)\]", text, re.M | re.S)
    run = set(re.findall(r"[a-z0-9_]+", listed.group(1))) if listed else set()
    unknown = [n for n in named if n not in run]
    if unknown:
        return None, f"test_windows.py has no check named {' '.join(unknown)}"
    return len(named), "checks of test_windows.py (they run under Wine)"


def check_command(command, source, build):
    """(number of tests, what was counted), or (None, why it fails), or
    (-1, why it is left alone)."""
    words = shlex.split(command)
    env, words = split_environment(words)
    if not words:
        return None, "no command"
    program = words[0]
    if program == "ctest":
        return check_ctest(words, source, build)
    if re.match(r"^build/[^/]+/tests/test_", program):
        return check_gtest(words, source, build)
    if re.match(r"^build/[^/]+/tests/platform_contract_", program):
        return check_contract(words, source, build)
    if program == "python3" and len(words) > 1:
        program, words = words[1], words[1:]
    if program == "tests/windows/test_windows.py":
        return check_windows_checks(env, source)
    if program == "tests/platform/win32/run_contract.py":
        # The Windows program runs the same cases as the native ones.
        case = words[words.index("--case") + 1:words.index("--case") + 2] if "--case" in words else []
        return check_contract(["build/release/tests/platform_contract_null"] + case, source, build)
    if program in ("tests/web/test_web.py", "tests/web/test_web.sh"):
        if not os.access(os.path.join(source, program), os.X_OK):
            return None, f"{program} is missing or not executable"
        return -1, "needs a browser: the script exists"
    if program in ("./test.sh", "./run.sh") or program.endswith("test.sh") and program.startswith("time"):
        return -1, "the whole command, not a piece"
    return -1, "not a command that runs tests"


def main():
    if len(sys.argv) < 3:
        print("usage: tests/docs/check_commands.py SOURCE_DIR BUILD_DIR [PAGE.md ...]", file=sys.stderr)
        return 2
    source = os.path.abspath(sys.argv[1])
    build = os.path.abspath(sys.argv[2])
    pages = sys.argv[3:] or [os.path.join(source, "README.md"), os.path.join(source, "docs/testing.md")]
    failures = 0
    checked = 0
    for page in pages:
        for command in commands_of(open(page).read()):
            count, what = check_command(command, source, build)
            name = os.path.relpath(page, source)
            if count is None:
                print(f"FAIL  {name}: {command}\n        {what}")
                failures += 1
            elif count < 0:
                print(f"--    {name}: {command}\n        {what}")
            elif count == 0:
                print(f"FAIL  {name}: {command}\n        runs no test ({what}: 0)")
                failures += 1
            else:
                checked += 1
                print(f"ok    {name}: {command}\n        {count} {what}")
    if checked == 0 and failures == 0:
        print("FAIL: no command of the pages runs a test")
        return 1
    print(f"{checked} commands run tests; {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
