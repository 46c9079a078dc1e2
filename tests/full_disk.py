"""A full disk for the tests of every program that writes files.

full_disk() mounts a 1 MiB tmpfs on a fresh folder and yields its path; it is
unmounted and removed when the block ends. A write that does not fit fails
there as on any full disk, with "No space left on device" (FULL_REASON).
Mounting needs root (the tests run as root); where it is refused the test
fails with that reason rather than pass untried.

check_whole_or_absent() then checks what a writer left in a folder.
"""

import contextlib
import os
import shutil
import subprocess
import tempfile

DISK_BYTES = 1024 * 1024
FULL_REASON = "No space left on device"


@contextlib.contextmanager
def full_disk():
    root = tempfile.mkdtemp(prefix="qs-full-disk-")
    disk = os.path.join(root, "disk")
    os.mkdir(disk)
    mount = subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={DISK_BYTES // 1024}k", "tmpfs", disk],
                           capture_output=True, text=True)
    if mount.returncode != 0:
        shutil.rmtree(root, ignore_errors=True)
        raise RuntimeError(f"cannot mount a 1 MiB tmpfs (root is needed): {mount.stderr.strip()}")
    try:
        yield disk
    finally:
        subprocess.run(["umount", disk], check=False)
        shutil.rmtree(root, ignore_errors=True)


def check_whole_or_absent(folder, whole_size=None):
    """No file under a temporary (.part) name; with whole_size, every other
    file has that size. Returns the sorted names of the other files."""
    names = sorted(os.listdir(folder))
    partial = [n for n in names if n.endswith(".part")]
    if partial:
        raise AssertionError(f"partial files left in {folder}: {partial}")
    if whole_size is not None:
        wrong = [(n, os.path.getsize(os.path.join(folder, n))) for n in names
                 if os.path.getsize(os.path.join(folder, n)) != whole_size]
        if wrong:
            raise AssertionError(f"files that are not {whole_size} bytes: {wrong}")
    return names
