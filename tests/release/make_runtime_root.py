#!/usr/bin/env python3
"""Makes a directory to chroot into that holds only the files of some
installed Debian packages and of everything they depend on: a machine with
just those runtime libraries, and none of the development packages, headers
or unversioned .so links of the build machine.

    make_runtime_root.py DIR [--without PACKAGE]... PACKAGE...

The packages and their dependencies (Depends and Pre-Depends, the first
installed alternative of each) are taken as installed here, for amd64 where
a package has several architectures. A package named with --without is left
out although something depends on it. The files are copied (not the
maintainer scripts), /lib64 and the merged-/usr links are made, and
ldconfig writes the loader's cache of that root. Prints the packages.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys


def query(name, fields):
    done = subprocess.run(["dpkg-query", "-W", f"-f=${{Status}}|{fields}\n", name], capture_output=True, text=True)
    if done.returncode != 0:
        return None
    first = done.stdout.splitlines()[0]
    status, value = first.split("|", 1)
    return value if status == "install ok installed" else None


def installed_instance(name):
    """NAME:amd64 where that is installed (a library of several architectures), else NAME."""
    name = name.replace(":any", "")
    if ":" not in name and query(f"{name}:amd64", "") is not None:
        return f"{name}:amd64"
    return name if query(name, "") is not None else None


def closure(roots, without):
    seen, todo = set(), list(roots)
    while todo:
        name = installed_instance(todo.pop())
        if name is None or name in seen or name.split(":")[0] in without:
            continue
        seen.add(name)
        depends = query(name, "${Depends}, ${Pre-Depends}")
        for group in filter(None, (g.strip() for g in depends.split(","))):
            alternatives = [re.sub(r"\s*\(.*?\)|\s*\[.*?\]", "", a).strip() for a in group.split("|")]
            chosen = next((a for a in alternatives if installed_instance(a) is not None), None)
            if chosen is None:
                sys.exit(f"make_runtime_root: {name} needs one of '{group}', and none is installed")
            todo.append(chosen)
    missing = [r for r in roots if installed_instance(r) is None]
    if missing:
        sys.exit(f"make_runtime_root: not installed: {' '.join(missing)}")
    return sorted(seen)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("root")
    parser.add_argument("--without", action="append", default=[])
    parser.add_argument("packages", nargs="+")
    args = parser.parse_args()
    packages = closure(args.packages, set(args.without))
    root = os.path.abspath(args.root)
    # Merged /usr, as on every current distribution: /lib, /bin and /lib64
    # are links into /usr.
    for name in ("usr/lib", "usr/bin", "usr/lib64", "etc", "tmp", "proc", "sys", "dev", "run"):
        os.makedirs(os.path.join(root, name), exist_ok=True)
    for name in ("lib", "bin", "lib64"):
        if not os.path.lexists(os.path.join(root, name)):
            os.symlink(f"usr/{name}", os.path.join(root, name))
    os.chmod(os.path.join(root, "tmp"), 0o1777)
    for package in packages:
        listed = subprocess.run(["dpkg-query", "-L", package], capture_output=True, text=True, check=True).stdout
        for path in listed.splitlines():
            if not (os.path.isfile(path) or os.path.islink(path)) or os.path.isdir(path):
                continue
            inside = path.lstrip("/")
            for merged in ("lib/", "bin/", "lib64/"):
                if inside.startswith(merged):
                    inside = "usr/" + inside
            target = os.path.join(root, inside)
            os.makedirs(os.path.dirname(target), exist_ok=True)
            if not os.path.lexists(target):
                if os.path.islink(path):
                    os.symlink(os.readlink(path), target)
                else:
                    shutil.copy2(path, target)
    subprocess.run(["ldconfig", "-r", root], check=True)
    print(" ".join(packages))
    return 0


if __name__ == "__main__":
    sys.exit(main())
