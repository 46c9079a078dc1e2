#!/usr/bin/env python3
"""scripts/release/pack_release.py never loses data: it packs into a new folder and
renames it into place, replaces only a release of its own, and refuses a bad
version before it writes anything. Each case runs the packer on small
stand-in builds (a PE header of the right machine, an ELF header, a page)
and compares the whole folder around --out before and after:

- a new --out: the five files; packing again over it: replaced, nothing left
  beside it;
- an --out that is a foreign folder, a release with one file more, a file
  or a link: refused with a message, the disk as it was;
- a version that is not three numbers (../../escaped among them): refused
  before anything is written, an old release beside it untouched;
- a failure midway (writing stops with "file too large" after the first
  archive): status 1, the old release as it was and no half-written folder.
"""
import os
import resource
import signal
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
PACKER = os.path.join(HERE, "..", "..", "scripts", "release", "pack_release.py")
VERSION = "1.2.3"
RELEASE = sorted([f"quicksilver-{VERSION}-windows-x64.zip", f"quicksilver-{VERSION}-windows-x86.zip",
                  f"quicksilver-{VERSION}-linux-x86_64.tar.gz", f"quicksilver-{VERSION}-web.zip", "SHA256SUMS"])


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def pe_program(machine):
    """The start of a Windows program: MZ, the PE header's offset, PE and the machine."""
    header = bytearray(0x48)
    header[:2] = b"MZ"
    header[0x3C:0x40] = (0x40).to_bytes(4, "little")
    header[0x40:0x44] = b"PE\0\0"
    header[0x44:0x46] = machine.to_bytes(2, "little")
    return bytes(header)


def snapshot(top, folder_times=True):
    """Every entry under TOP: its kind, contents or link target, mode and time
    (of folders only with FOLDER_TIMES: a folder's time changes when a file
    is made in it and removed again)."""
    seen = {}
    for folder, dirs, files in os.walk(top):
        for name in dirs + files:
            path = os.path.join(folder, name)
            info = os.lstat(path)
            if os.path.islink(path):
                content = "link " + os.readlink(path)
            elif os.path.isdir(path):
                content = "folder"
            else:
                with open(path, "rb") as f:
                    content = f.read()
            time = info.st_mtime_ns if folder_times or content != "folder" else None
            seen[os.path.relpath(path, top)] = (content, info.st_mode, time)
    return seen


class PackRelease(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.TemporaryDirectory(prefix="qs-pack-")
        self.top = self.work.name
        builds = os.path.join(self.top, "builds")
        self.builds = {name: os.path.join(builds, name) for name in ("win64", "win32", "linux", "page")}
        write(os.path.join(self.builds["win64"], "quicksilver.exe"), pe_program(0x8664))
        write(os.path.join(self.builds["win32"], "quicksilver.exe"), pe_program(0x014C))
        write(os.path.join(self.builds["linux"], "quicksilver"), b"\x7fELF\x02\x01\x01" + bytes(11) + b"\x3e\x00")
        write(os.path.join(self.builds["linux"], "lib", "libmpg123.so.0"), b"library")
        write(os.path.join(self.builds["linux"], "licenses", "SDL2.txt"), b"licence")
        write(os.path.join(self.builds["page"], "index.html"), b"<!doctype html>")
        self.disk = os.path.join(self.top, "disk")  # the folder around every --out
        os.makedirs(self.disk)

    def tearDown(self):
        self.work.cleanup()

    def pack(self, out, *options, limit=None):
        def limit_file_size():
            # Writing past the limit fails with EFBIG instead of ending the process.
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
        command = [sys.executable, PACKER, "--out", out, "--windows-x64", self.builds["win64"],
                   "--windows-x86", self.builds["win32"], "--linux", self.builds["linux"],
                   "--page", self.builds["page"], "--epoch", "1700000000", *options]
        return subprocess.run(command, capture_output=True, text=True, preexec_fn=limit_file_size if limit else None)

    def old_release(self):
        """A release packed earlier into disk/dist, as the later cases find it."""
        out = os.path.join(self.disk, "dist")
        done = self.pack(out, "--version", VERSION)
        self.assertEqual(done.returncode, 0, done.stderr)
        return out

    def assert_same_disk(self, before, after):
        changed = sorted(name for name in set(before) | set(after) if before.get(name) != after.get(name))
        self.assertEqual(changed, [], "changed, made or removed on the disk")

    def assert_refused(self, done, words):
        self.assertEqual(done.returncode, 1, done.stdout + done.stderr)
        self.assertIn("pack_release: ", done.stderr)
        self.assertIn(words, done.stderr)
        self.assertNotIn("Traceback", done.stderr)

    def test_new_then_replaced(self):
        out = self.old_release()
        self.assertEqual(sorted(os.listdir(out)), RELEASE)
        first = snapshot(out)
        write(os.path.join(self.builds["page"], "index.html"), b"<!doctype html><title>new</title>")
        done = self.pack(out, "--version", VERSION)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(sorted(os.listdir(self.disk)), ["dist"], "something was left beside the release")
        self.assertEqual(sorted(os.listdir(out)), RELEASE)
        again = snapshot(out)
        self.assertNotEqual(first[f"quicksilver-{VERSION}-web.zip"][0], again[f"quicksilver-{VERSION}-web.zip"][0])
        self.assertEqual(first[f"quicksilver-{VERSION}-windows-x64.zip"][0],
                         again[f"quicksilver-{VERSION}-windows-x64.zip"][0])

    def test_foreign_out_is_refused(self):
        out = os.path.join(self.disk, "dist")
        cases = {
            "a folder of notes": {"notes.txt": b"mine", "sub/keep.txt": b"keep"},
            "a release with a file more": None,
            "a file": b"not a folder",
            "a link to a folder": "link",
        }
        for case, content in cases.items():
            with self.subTest(case=case):
                if os.path.lexists(out):
                    subprocess.run(["rm", "-rf", out], check=True)
                if case == "a release with a file more":
                    self.old_release()
                    write(os.path.join(out, "notes.txt"), b"mine")
                elif isinstance(content, dict):
                    for name, data in content.items():
                        write(os.path.join(out, name), data)
                elif content == "link":
                    os.makedirs(os.path.join(self.top, "elsewhere"), exist_ok=True)
                    os.symlink(os.path.join(self.top, "elsewhere"), out)
                else:
                    write(out, content)
                before = snapshot(self.top)
                self.assert_refused(self.pack(out, "--version", VERSION), "nothing was changed")
                self.assert_same_disk(before, snapshot(self.top))

    def test_bad_version_is_refused_before_anything(self):
        out = self.old_release()
        before = snapshot(self.top)
        for version in ("../../escaped", "1.0", "1.0.0.1", "v1.0.0", "1.0.0/x", "1.0.x", "", "1..0"):
            with self.subTest(version=version):
                self.assert_refused(self.pack(out, "--version", version), "three numbers")
                self.assert_same_disk(before, snapshot(self.top))
                new = os.path.join(self.disk, "new")
                self.assert_refused(self.pack(new, "--version", version), "three numbers")
                self.assertFalse(os.path.lexists(new))

    def test_failure_midway_leaves_the_old_release(self):
        out = self.old_release()
        # A page file larger than the limit: the web zip (written second, after
        # the tarball) cannot be written whole.
        write(os.path.join(self.builds["page"], "music.mp3"), os.urandom(1 << 20))
        before = snapshot(self.top, folder_times=False)
        done = self.pack(out, "--version", VERSION, limit=256 << 10)
        self.assert_refused(done, "File too large")
        self.assert_same_disk(before, snapshot(self.top, folder_times=False))
        self.assertEqual(sorted(os.listdir(self.disk)), ["dist"])


if __name__ == "__main__":
    unittest.main(verbosity=2)
