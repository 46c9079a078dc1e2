#!/usr/bin/env python3
"""Makes (once) a Debian 11 root: a directory holding a minimal Debian 11
system and the named packages, to build in or to run in with chroot.

    scripts/build/debian11_root.py DIR PACKAGE...
    scripts/build/debian11_root.py --source-list

(the second prints this machine's Debian archives as deb-src lines, for
fetching source packages without naming an address in a script).

Debian 11 has glibc 2.31, so a program built inside runs on every Linux with
glibc 2.31 or later; a root holding only runtime libraries shows what a
program needs on an older desktop. The root is made with debootstrap
(minbase and the packages) from the Debian archive that this machine's apt
sources name, into a new folder beside DIR that is renamed into place when
it is complete, so a broken or interrupted run never leaves a root that
looks finished. DIR is reused while it holds its stamp (etc/quicksilver-root,
written last, naming the packages) and every package is installed; else it
is made again. Debian 11's archive no longer changes, so two roots made
from the same list hold the same compiler and libraries. Needs root
privileges (debootstrap, chroot). Prints DIR.
"""
import argparse
import fcntl
import glob
import os
import re
import shutil
import subprocess
import sys

SUITE = "bullseye"
STAMP = "etc/quicksilver-root"


class RootError(Exception):
    pass


def apt_sources():
    """(types, uris, suites, components) of every entry of this machine's apt sources."""
    entries = []
    for path in sorted(glob.glob("/etc/apt/sources.list.d/*.list")) + ["/etc/apt/sources.list"]:
        if not os.path.isfile(path):
            continue
        for line in open(path, encoding="utf-8", errors="replace"):
            line = re.sub(r"\[.*?\]", "", line.split("#", 1)[0]).split()
            if len(line) >= 4:
                entries.append(([line[0]], [line[1]], [line[2]], line[3:]))
    for path in sorted(glob.glob("/etc/apt/sources.list.d/*.sources")):
        for stanza in re.split(r"\n\s*\n", open(path, encoding="utf-8", errors="replace").read()):
            fields = {}
            for line in stanza.splitlines():
                match = re.match(r"([A-Za-z-]+):\s*(.*)", line)
                if match and not line.startswith("#"):
                    fields[match.group(1).lower()] = match.group(2).split()
            if fields.get("enabled", ["yes"])[0].lower() != "no":
                entries.append((fields.get("types", []), fields.get("uris", []), fields.get("suites", []),
                                fields.get("components", [])))
    return entries


def debian_mirror():
    """The Debian archive this machine installs from: the URI of its release's entry."""
    codename = ""
    if os.path.isfile("/etc/os-release"):
        found = re.search(r"^VERSION_CODENAME=\"?([a-z]+)", open("/etc/os-release").read(), re.M)
        codename = found.group(1) if found else ""
    for types, uris, suites, _ in apt_sources():
        if "deb" in types and (codename in suites or SUITE in suites) and uris:
            return uris[0]
    raise RootError("no Debian archive in this machine's apt sources (/etc/apt/sources.list*)")


def source_list():
    """deb-src lines for the Debian archives this machine installs from."""
    lines = [f"deb-src {uri} {suite} {' '.join(components)}"
             for types, uris, suites, components in apt_sources() if "deb" in types
             for uri in uris for suite in suites]
    if not lines:
        raise RootError("no Debian archive in this machine's apt sources (/etc/apt/sources.list*)")
    return "\n".join(lines)


def complete(root, packages):
    """The root was finished for these packages, and they are installed in it."""
    stamp = os.path.join(root, STAMP)
    if not os.path.isfile(stamp) or open(stamp).read().split() != packages:
        return False
    query = subprocess.run(["chroot", root, "dpkg-query", "-W", "-f=${Status}\n", *packages],
                           capture_output=True, text=True)
    lines = query.stdout.splitlines()
    return query.returncode == 0 and len(lines) == len(packages) and all(
        line == "install ok installed" for line in lines)


def make_root(root, packages):
    mirror = debian_mirror()
    new = f"{root}.new-{os.getpid()}"
    shutil.rmtree(new, ignore_errors=True)
    command = ["debootstrap", "--variant=minbase", f"--include={','.join(packages)}", SUITE, new, mirror]
    done = subprocess.run(command, capture_output=True, text=True)
    if done.returncode != 0:
        log = os.path.join(new, "debootstrap", "debootstrap.log")
        detail = open(log, errors="replace").read()[-2000:] if os.path.isfile(log) else done.stdout[-2000:]
        shutil.rmtree(new, ignore_errors=True)
        raise RootError(f"debootstrap of Debian 11 from {mirror} failed:\n{detail}{done.stderr[-1000:]}")
    # The downloaded packages are not needed once installed.
    for name in glob.glob(os.path.join(new, "var/cache/apt/archives/*.deb")):
        os.remove(name)
    with open(os.path.join(new, STAMP), "w") as f:
        f.write("\n".join(packages) + "\n")
    if not complete(new, packages):
        shutil.rmtree(new, ignore_errors=True)
        raise RootError(f"the Debian 11 root made in {new} lacks some of: {' '.join(packages)}")
    if os.path.lexists(root):
        shutil.rmtree(root)
    os.rename(new, root)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--source-list", action="store_true")
    parser.add_argument("root", nargs="?")
    parser.add_argument("packages", nargs="*")
    args = parser.parse_args()
    if args.source_list:
        try:
            print(source_list())
        except (RootError, OSError) as error:
            print(f"debian11_root: {error}", file=sys.stderr)
            return 1
        return 0
    if not args.root or not args.packages:
        parser.error("name the root's folder and its packages")
    root = os.path.abspath(args.root)
    packages = sorted(set(args.packages))
    try:
        if os.geteuid() != 0:
            raise RootError("making and entering a root needs root privileges (debootstrap, chroot)")
        if shutil.which("debootstrap") is None:
            raise RootError("debootstrap is not installed (scripts/build/deps.sh installs it)")
        os.makedirs(os.path.dirname(root), exist_ok=True)
        # One maker at a time; a second caller waits and then finds the root made.
        with open(f"{root}.lock", "w") as lock:
            fcntl.flock(lock, fcntl.LOCK_EX)
            if not complete(root, packages):
                print(f"debian11_root: making {root} (Debian 11 with {' '.join(packages)})", file=sys.stderr)
                make_root(root, packages)
    except (RootError, OSError) as error:
        print(f"debian11_root: {error}", file=sys.stderr)
        return 1
    print(root)
    return 0


if __name__ == "__main__":
    sys.exit(main())
