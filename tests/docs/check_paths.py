#!/usr/bin/env python3
"""Every path of the tree that the README and docs/ name exists.

    tests/docs/check_paths.py SOURCE_DIR [PAGE.md ...]

The pages (by default README.md and every page of docs/) are read for code
spans; each word of a span that starts with a top folder of the tree
(core/, tools/, scripts/, tests/, harness/, ...) is a path, which must name
a file or a folder of SOURCE_DIR, or, with a '*', match at least one. A
path with a placeholder (<module>, {js,wasm}, $VAR) is left alone, as is
anything under build/ or dist/, which a build makes. Each missing path is
printed with its page and line; the status is 1 when one is missing.
"""
import glob
import os
import re
import sys

TOPS = ("assets", "core", "MirrorRaytracer", "show", "effects", "driver", "platform", "tools", "scripts", "harness",
        "tests", "docs")


def paths_of(text):
    """(line number, path) of every tree path in the code spans of TEXT."""
    for number, line in enumerate(text.splitlines(), 1):
        for span in re.findall(r"`([^`]+)`", line):
            for word in span.split():
                word = word.strip("\"'(),;:[]")
                if not word.startswith(tuple(top + "/" for top in TOPS)):
                    continue
                if any(mark in word for mark in "<{$"):
                    continue
                yield number, re.split(r"[#?]", word)[0].rstrip(".")


def exists(root, path):
    full = os.path.join(root, path)
    return bool(glob.glob(full)) if "*" in path else os.path.exists(full)


def main(argv):
    if len(argv) < 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    root = os.path.abspath(argv[1])
    pages = argv[2:] or ["README.md"] + sorted(os.path.join("docs", name)
                                               for name in os.listdir(os.path.join(root, "docs"))
                                               if name.endswith(".md"))
    named = missing = 0
    for page in pages:
        with open(os.path.join(root, page)) as f:
            text = f.read()
        for number, path in paths_of(text):
            named += 1
            if not exists(root, path):
                missing += 1
                print(f"FAIL  {page}:{number}: {path} is not in the tree")
    print(f"{named} paths named; {missing} missing")
    return 1 if missing or not named else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
