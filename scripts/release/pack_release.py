#!/usr/bin/env python3
"""Packs the release's downloads from finished builds into one directory.

    scripts/release/pack_release.py --out DIR --windows-x64 BUILD --windows-x86 BUILD
        --linux BUILD --page DIR [--version V] [--epoch SECONDS]

writes a new DIR, or replaces a previous release of its own there:

    quicksilver-V-windows-x64.zip    folder quicksilver-V-windows-x64/:
    quicksilver-V-windows-x86.zip      quicksilver.exe, README.txt (CRLF)
    quicksilver-V-linux-x86_64.tar.gz  folder quicksilver-V-linux-x86_64/:
                                       quicksilver, lib/libmpg123.so.0,
                                       licenses/, README.txt
    quicksilver-V-web.zip            folder quicksilver-V-web/: every file of
                                       the page directory, README.txt
    SHA256SUMS                       sha256sum's format, one line per file

The version is the project's (project(... VERSION ...) in CMakeLists.txt)
unless given; the epoch is SOURCE_DATE_EPOCH where that is set, else the
time of the checked-out commit. The bytes depend only on the inputs, the
version and the epoch: every entry
carries the epoch as its time, owner 0 (no names), mode 0644 or 0755, and the
entries are sorted; the gzip header holds no name and the epoch as its time.
A Windows build whose quicksilver.exe is not of the named processor is
refused, as is a Linux program that is not an x86-64 ELF file.

Nothing is lost: a version that is not three numbers and an existing DIR
that is not a release of this packer (its archives and SHA256SUMS, nothing
else) are refused before anything is written; the release is written into a
new folder beside DIR and renamed into place, so a failure on the way leaves
DIR as it was.
"""
import argparse
import gzip
import hashlib
import io
import os
import re
import shutil
import struct
import subprocess
import sys
import tarfile
import tempfile
import time
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))

# PE machine field of each Windows download.
PE_MACHINES = {"x64": 0x8664, "x86": 0x014C}
# The Windows each of them runs on, as its README says.
WINDOWS_NEEDED = {"x64": "64-bit Windows 10 or 11", "x86": "Windows 10 or 11, 32-bit or 64-bit"}


class ReleaseError(Exception):
    pass


def read(path):
    with open(path, "rb") as f:
        return f.read()


def pe_machine(path):
    data = read(path)
    if data[:2] != b"MZ" or len(data) < 0x40:
        raise ReleaseError(f"{path} is not a Windows program")
    offset = struct.unpack_from("<I", data, 0x3C)[0]
    if data[offset:offset + 4] != b"PE\0\0":
        raise ReleaseError(f"{path} is not a Windows program")
    return struct.unpack_from("<H", data, offset + 4)[0]


def check_elf_x86_64(path):
    data = read(path)[:20]
    # ELF, 64-bit, little-endian, machine 62 (x86-64).
    if data[:4] != b"\x7fELF" or data[4] != 2 or data[5] != 1 or struct.unpack_from("<H", data, 18)[0] != 62:
        raise ReleaseError(f"{path} is not an x86-64 Linux program")


def text_file(name, crlf, **fields):
    """A README of the release: each {field} filled in, LF or CRLF line ends."""
    text = read(name).decode("utf-8")
    for field, value in fields.items():
        text = text.replace("{" + field + "}", value)
    left = re.search(r"\{[a-z]+\}", text)
    if left:
        raise ReleaseError(f"{name} holds {left.group(0)}, which nothing fills in")
    if "\r" in text:
        raise ReleaseError(f"{name} must be written with LF line ends")
    return text.replace("\n", "\r\n" if crlf else "\n").encode("utf-8")


def zip_bytes(entries, epoch):
    """entries: list of (name, bytes or None for a folder, mode)."""
    # A zip holds local times from 1980 on, to two seconds: the epoch in UTC,
    # rounded down to an even second.
    stamp = time.gmtime(max(epoch, 315532800) // 2 * 2)[:6]
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w") as archive:
        for name, data, mode in sorted(entries, key=lambda e: e[0]):
            info = zipfile.ZipInfo(name, date_time=stamp)
            info.create_system = 3  # Unix, so that the mode below is read
            if data is None:
                info.external_attr = (0o040000 | mode) << 16 | 0x10
                archive.writestr(info, b"")
            else:
                info.external_attr = (0o100000 | mode) << 16
                info.compress_type = zipfile.ZIP_DEFLATED
                archive.writestr(info, data, compresslevel=9)
    return out.getvalue()


def tar_gz_bytes(entries, epoch):
    raw = io.BytesIO()
    with tarfile.open(fileobj=raw, mode="w", format=tarfile.USTAR_FORMAT) as archive:
        for name, data, mode in sorted(entries, key=lambda e: e[0]):
            info = tarfile.TarInfo(name.rstrip("/"))
            info.mtime = epoch
            info.mode = mode
            info.uid = info.gid = 0
            info.uname = info.gname = ""
            if data is None:
                info.type = tarfile.DIRTYPE
                archive.addfile(info)
            else:
                info.size = len(data)
                archive.addfile(info, io.BytesIO(data))
    out = io.BytesIO()
    with gzip.GzipFile(filename="", mode="wb", fileobj=out, mtime=epoch, compresslevel=9) as packed:
        packed.write(raw.getvalue())
    return out.getvalue()


def folder_entries(top, files):
    """The folder entries for every directory on the way to the files."""
    dirs = {top + "/"}
    for name, _, _ in files:
        parts = name.split("/")[:-1]
        for i in range(1, len(parts) + 1):
            dirs.add("/".join(parts[:i]) + "/")
    return [(d, None, 0o755) for d in dirs] + files


def windows_download(arch, build, version, epoch):
    exe = os.path.join(build, "quicksilver.exe")
    if not os.path.isfile(exe):
        raise ReleaseError(f"{exe} is missing (scripts/build/windows_build.sh)")
    machine = pe_machine(exe)
    if machine != PE_MACHINES[arch]:
        raise ReleaseError(f"{exe} is built for machine 0x{machine:04x}, not for {arch} (0x{PE_MACHINES[arch]:04x})")
    top = f"quicksilver-{version}-windows-{arch}"
    readme = text_file(os.path.join(ROOT, "platform/win32/README-windows.txt"), crlf=True, version=version,
                       windows=WINDOWS_NEEDED[arch])
    files = [(f"{top}/quicksilver.exe", read(exe), 0o755), (f"{top}/README.txt", readme, 0o644)]
    return f"{top}.zip", zip_bytes(folder_entries(top, files), epoch)


def linux_download(build, version, epoch):
    program = os.path.join(build, "quicksilver")
    if not os.path.isfile(program):
        raise ReleaseError(f"{program} is missing (scripts/build/linux_release_build.sh)")
    check_elf_x86_64(program)
    top = f"quicksilver-{version}-linux-x86_64"
    readme = text_file(os.path.join(ROOT, "platform/sdl/README-linux.txt"), crlf=False, version=version)
    carried = os.path.join(build, "lib", "libmpg123.so.0")
    if not os.path.isfile(carried):
        raise ReleaseError(f"{carried} is missing (scripts/build/linux_release_build.sh)")
    files = [(f"{top}/quicksilver", read(program), 0o755),
             (f"{top}/lib/libmpg123.so.0", read(carried), 0o644),
             (f"{top}/README.txt", readme, 0o644)]
    licenses = os.path.join(build, "licenses")
    if not os.path.isdir(licenses):
        raise ReleaseError(f"{licenses} is missing (scripts/build/linux_release_build.sh)")
    for name in sorted(os.listdir(licenses)):
        files.append((f"{top}/licenses/{name}", read(os.path.join(licenses, name)), 0o644))
    return f"{top}.tar.gz", tar_gz_bytes(folder_entries(top, files), epoch)


def web_download(page, version, epoch):
    if not os.path.isfile(os.path.join(page, "index.html")):
        raise ReleaseError(f"{page} holds no index.html (scripts/build/web_build.sh)")
    top = f"quicksilver-{version}-web"
    files = []
    for folder, subdirs, names in os.walk(page):
        subdirs.sort()
        for name in names:
            path = os.path.join(folder, name)
            relative = os.path.relpath(path, page).replace(os.sep, "/")
            files.append((f"{top}/{relative}", read(path), 0o644))
    if any(name == f"{top}/README.txt" for name, _, _ in files):
        raise ReleaseError(f"{page} already holds a README.txt")
    readme = text_file(os.path.join(ROOT, "platform/web/README-web.txt"), crlf=False, version=version)
    files.append((f"{top}/README.txt", readme, 0o644))
    return f"{top}.zip", zip_bytes(folder_entries(top, files), epoch)


# The names a release of this packer holds: its four archives and SHA256SUMS.
RELEASE_FILE = re.compile(r"quicksilver-\d+\.\d+\.\d+-(windows-x64\.zip|windows-x86\.zip|linux-x86_64\.tar\.gz|web\.zip)")


def check_version(version):
    """Three numbers, as 1.0.0: the version goes into file and folder names."""
    if not re.fullmatch(r"\d+\.\d+\.\d+", version):
        raise ReleaseError(f"the version must be three numbers, as 1.0.0, not {version!r}")


def check_replaceable(out):
    """OUT may be new, or a release this packer wrote: nothing else is replaced."""
    if not os.path.lexists(out):
        return
    if os.path.islink(out) or not os.path.isdir(out):
        raise ReleaseError(f"{out} exists and is not a folder of a release; nothing was changed")
    names = sorted(os.listdir(out))
    foreign = [n for n in names if not ((n == "SHA256SUMS" or RELEASE_FILE.fullmatch(n))
                                        and os.path.isfile(os.path.join(out, n))
                                        and not os.path.islink(os.path.join(out, n)))]
    if foreign or (names and "SHA256SUMS" not in names):
        what = ", ".join(foreign[:3]) if foreign else "no SHA256SUMS"
        raise ReleaseError(f"{out} exists and is not a release of pack_release.py ({what}); "
                           "nothing was changed: remove it or name another --out")


def write_release(out, downloads):
    """Writes the archives and SHA256SUMS into a new folder beside OUT, then
    puts that folder in OUT's place; on any failure OUT is as it was."""
    parent = os.path.dirname(out)
    os.makedirs(parent, exist_ok=True)
    new = tempfile.mkdtemp(prefix=f".{os.path.basename(out)}.new-", dir=parent)
    old = None
    try:
        sums = []
        for name, data in sorted(downloads):
            with open(os.path.join(new, name), "wb") as f:
                f.write(data)
            sums.append(f"{hashlib.sha256(data).hexdigest()}  {name}\n")
        with open(os.path.join(new, "SHA256SUMS"), "w", newline="\n") as f:
            f.writelines(sums)
        umask = os.umask(0)
        os.umask(umask)
        os.chmod(new, 0o777 & ~umask)  # a folder as os.makedirs would make it
        if os.path.lexists(out):
            old = tempfile.mkdtemp(prefix=f".{os.path.basename(out)}.old-", dir=parent)
            os.rename(out, os.path.join(old, "release"))
        try:
            os.rename(new, out)
        except OSError:
            if old:
                os.rename(os.path.join(old, "release"), out)
            raise
    except BaseException:
        shutil.rmtree(new, ignore_errors=True)
        if old and not os.path.lexists(os.path.join(old, "release")):
            shutil.rmtree(old, ignore_errors=True)
        raise
    if old:
        shutil.rmtree(old, ignore_errors=True)


def project_version():
    with open(os.path.join(ROOT, "CMakeLists.txt")) as f:
        found = re.search(r"^project\(\S+ VERSION (\d+\.\d+\.\d+)", f.read(), re.M)
    if not found:
        raise ReleaseError("CMakeLists.txt names no version of three numbers in project()")
    return found.group(1)


def default_epoch():
    if os.environ.get("SOURCE_DATE_EPOCH"):
        return int(os.environ["SOURCE_DATE_EPOCH"])
    commit = subprocess.run(["git", "-C", ROOT, "log", "-1", "--format=%ct"], capture_output=True, text=True)
    if commit.returncode != 0 or not commit.stdout.strip().isdigit():
        raise ReleaseError("no SOURCE_DATE_EPOCH and no git commit to take the time from")
    return int(commit.stdout)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--version")
    parser.add_argument("--epoch", type=int, help="the time every entry carries (seconds since 1970)")
    parser.add_argument("--out", required=True)
    parser.add_argument("--windows-x64", required=True)
    parser.add_argument("--windows-x86", required=True)
    parser.add_argument("--linux", required=True, help="the build directory of scripts/build/linux_release_build.sh")
    parser.add_argument("--page", required=True)
    args = parser.parse_args()
    try:
        if args.version is None:
            args.version = project_version()
        check_version(args.version)
        if args.epoch is None:
            args.epoch = default_epoch()
        if args.epoch < 0:
            raise ReleaseError("the epoch must not be negative")
        out = os.path.abspath(args.out)
        check_replaceable(out)
        downloads = [windows_download("x64", args.windows_x64, args.version, args.epoch),
                     windows_download("x86", args.windows_x86, args.version, args.epoch),
                     linux_download(args.linux, args.version, args.epoch),
                     web_download(args.page, args.version, args.epoch)]
        write_release(out, downloads)
    except (ReleaseError, OSError, subprocess.CalledProcessError) as error:
        print(f"pack_release: {error}", file=sys.stderr)
        return 1
    for name, data in sorted(downloads):
        print(f"{len(data):>10}  {name}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
