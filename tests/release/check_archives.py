#!/usr/bin/env python3
"""Checks the files of a release directory as scripts/release/pack_release.py must
write them:

    check_archives.py DIST VERSION EPOCH PAGE_DIR

- exactly quicksilver-VERSION-{windows-x64.zip, windows-x86.zip,
  linux-x86_64.tar.gz, web.zip} and SHA256SUMS, which lists each of them
  with its hash;
- every archive holds one folder named like the archive, and each entry
  carries EPOCH as its time, owner 0 without names, mode 0755 (folders and
  programs) or 0644;
- the Windows zips: quicksilver.exe for the named processor (PE machine
  field) and a README.txt in CRLF line ends that names the version, the
  requirements, the modes, the keys and the credits;
- the tarball: the program (an x86-64 ELF file needing only glibc's
  libraries and the libmpg123 it carries, found through RUNPATH $ORIGIN/lib), lib/libmpg123.so.0,
  the licence texts and a README;
- the page zip: every file of PAGE_DIR, byte for byte, and a README.
Prints one line per archive; the first fault ends it with status 1.
"""
import hashlib
import os
import stat
import struct
import subprocess
import sys
import tarfile
import time
import zipfile


def fail(message):
    print(f"FAIL: {message}", file=sys.stderr)
    sys.exit(1)


def check_readme(archive, text, version, crlf):
    if crlf:
        if b"\n" in text.replace(b"\r\n", b""):
            fail(f"{archive}: README.txt has a line end that is not CRLF")
    elif b"\r" in text:
        fail(f"{archive}: README.txt has CR line ends")
    words = text.decode("utf-8")
    for needed in (version, "Requirements", "Running it", "Keys", "Credits", "Escape", "win", "dump"):
        if needed not in words:
            fail(f"{archive}: README.txt does not mention {needed!r}")


def zip_entries(path, epoch):
    stamp = time.gmtime(max(epoch, 315532800) // 2 * 2)[:6]  # a zip's times go by two seconds
    entries = {}
    with zipfile.ZipFile(path) as archive:
        if archive.testzip() is not None:
            fail(f"{path}: a damaged entry")
        for info in archive.infolist():
            mode = info.external_attr >> 16
            if info.date_time != stamp:
                fail(f"{path}: {info.filename} carries {info.date_time}, not {stamp}")
            if info.create_system != 3 or stat.S_IMODE(mode) not in (0o644, 0o755):
                fail(f"{path}: {info.filename} has mode {oct(mode)} (system {info.create_system})")
            entries[info.filename] = (None if info.is_dir() else archive.read(info), stat.S_IMODE(mode))
    return entries


def tar_entries(path, epoch):
    entries = {}
    with open(path, "rb") as f:
        header = f.read(10)
    if header[:3] != b"\x1f\x8b\x08" or struct.unpack_from("<I", header, 4)[0] != epoch or header[3] & 0x08:
        fail(f"{path}: the gzip header carries a name or a time other than {epoch}")
    with tarfile.open(path, "r:gz") as archive:
        for info in archive.getmembers():
            name = info.name + ("/" if info.isdir() else "")
            if info.mtime != epoch or info.uid or info.gid or info.uname or info.gname:
                fail(f"{path}: {name} has time {info.mtime}, owner {info.uid}:{info.gid} {info.uname}:{info.gname}")
            if info.mode not in (0o644, 0o755) or not (info.isfile() or info.isdir()):
                fail(f"{path}: {name} has mode {oct(info.mode)} or is neither file nor folder")
            entries[name] = (archive.extractfile(info).read() if info.isfile() else None, info.mode)
    return entries


def check_layout(path, entries, top, files):
    """Folders and programs 0755, other files 0644; all under TOP/; FILES exist."""
    for name, (data, mode) in entries.items():
        if not name.startswith(top + "/"):
            fail(f"{path}: {name} is not inside the folder {top}/")
        wanted = 0o755 if data is None or name.endswith(("/quicksilver", ".exe")) else 0o644
        if mode != wanted:
            fail(f"{path}: {name} has mode {oct(mode)}, not {oct(wanted)}")
        if data is None:
            continue
        parent = name.rsplit("/", 1)[0] + "/"
        if parent not in entries:
            fail(f"{path}: no folder entry for {parent}")
    for name in files:
        if f"{top}/{name}" not in entries:
            fail(f"{path}: {top}/{name} is missing")


def pe_machine(data):
    offset = struct.unpack_from("<I", data, 0x3C)[0]
    if data[:2] != b"MZ" or data[offset:offset + 4] != b"PE\0\0":
        fail("quicksilver.exe is not a Windows program")
    return struct.unpack_from("<H", data, offset + 4)[0]


def elf_dynamic(path):
    dump = subprocess.run(["readelf", "-d", path], capture_output=True, text=True, check=True).stdout
    needed = sorted(line.split("[")[1].rstrip("]") for line in dump.splitlines() if "(NEEDED)" in line)
    runpath = [line.split("[")[1].rstrip("]") for line in dump.splitlines() if "(RUNPATH)" in line or "(RPATH)" in line]
    return needed, runpath


def main():
    if len(sys.argv) != 5:
        print(__doc__, file=sys.stderr)
        return 2
    dist, version, epoch, page = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
    prefix = f"quicksilver-{version}"
    names = {f"{prefix}-windows-x64.zip", f"{prefix}-windows-x86.zip", f"{prefix}-linux-x86_64.tar.gz",
             f"{prefix}-web.zip"}
    present = set(os.listdir(dist))
    if present != names | {"SHA256SUMS"}:
        fail(f"{dist} holds {sorted(present)}, not {sorted(names | {'SHA256SUMS'})}")
    listed = {}
    for line in open(os.path.join(dist, "SHA256SUMS")):
        digest, name = line.rstrip("\n").split("  ", 1)
        listed[name] = digest
    if set(listed) != names:
        fail(f"SHA256SUMS lists {sorted(listed)}")
    for name in sorted(names):
        with open(os.path.join(dist, name), "rb") as f:
            if hashlib.sha256(f.read()).hexdigest() != listed[name]:
                fail(f"{name} does not match its line in SHA256SUMS")

    for arch, machine in (("x64", 0x8664), ("x86", 0x014C)):
        path = os.path.join(dist, f"{prefix}-windows-{arch}.zip")
        top = f"{prefix}-windows-{arch}"
        entries = zip_entries(path, epoch)
        check_layout(path, entries, top, ["quicksilver.exe", "README.txt"])
        if len(entries) != 3:
            fail(f"{path} holds {sorted(entries)}")
        exe = entries[f"{top}/quicksilver.exe"][0]
        if pe_machine(exe) != machine:
            fail(f"{path}: quicksilver.exe is for machine 0x{pe_machine(exe):04x}, not 0x{machine:04x}")
        check_readme(path, entries[f"{top}/README.txt"][0], version, crlf=True)
        print(f"{os.path.basename(path)}: {top}/ with quicksilver.exe ({len(exe)} bytes, machine 0x{machine:04x}), "
              "README.txt in CRLF")

    path = os.path.join(dist, f"{prefix}-linux-x86_64.tar.gz")
    top = f"{prefix}-linux-x86_64"
    entries = tar_entries(path, epoch)
    check_layout(path, entries, top, ["quicksilver", "lib/libmpg123.so.0", "README.txt", "licenses/SDL2.txt",
                                      "licenses/SDL2_mixer.txt", "licenses/mpg123.txt", "licenses/LGPL-2.1.txt"])
    check_readme(path, entries[f"{top}/README.txt"][0], version, crlf=False)
    program = entries[f"{top}/quicksilver"][0]
    if program[:4] != b"\x7fELF" or struct.unpack_from("<H", program, 18)[0] != 62:
        fail(f"{path}: quicksilver is not an x86-64 ELF program")
    with open(os.path.join(os.environ.get("TMPDIR", "/tmp"), f"qs-check-{os.getpid()}"), "wb") as f:
        f.write(program)
        scratch = f.name
    try:
        needed, runpath = elf_dynamic(scratch)
    finally:
        os.unlink(scratch)
    # glibc's own libraries (before glibc 2.34 libdl and libpthread are files
    # of their own) and the carried libmpg123, nothing else.
    glibc = {"libc.so.6", "libm.so.6", "libdl.so.2", "libpthread.so.0", "ld-linux-x86-64.so.2"}
    if "libmpg123.so.0" not in needed or "libc.so.6" not in needed or not set(needed) <= glibc | {"libmpg123.so.0"}:
        fail(f"{path}: quicksilver needs {needed}")
    if runpath != ["$ORIGIN/lib"]:
        fail(f"{path}: quicksilver's run path is {runpath}, not $ORIGIN/lib")
    print(f"{os.path.basename(path)}: {top}/ with quicksilver ({len(program)} bytes; needs {' '.join(needed)}; "
          f"RUNPATH {runpath[0]}), lib/libmpg123.so.0, licenses/, README.txt")

    path = os.path.join(dist, f"{prefix}-web.zip")
    top = f"{prefix}-web"
    entries = zip_entries(path, epoch)
    page_files = []
    for folder, _, files in os.walk(page):
        page_files += [os.path.relpath(os.path.join(folder, f), page).replace(os.sep, "/") for f in files]
    check_layout(path, entries, top, page_files + ["README.txt"])
    for name in page_files:
        with open(os.path.join(page, name), "rb") as f:
            if entries[f"{top}/{name}"][0] != f.read():
                fail(f"{path}: {name} differs from {page}/{name}")
    files_in_zip = [n for n, (d, _) in entries.items() if d is not None]
    if len(files_in_zip) != len(page_files) + 1:
        fail(f"{path} holds files that the page does not: {sorted(files_in_zip)}")
    readme = entries[f"{top}/README.txt"][0].decode("utf-8")
    # The person who downloads it learns the one command and the address to
    # open, in words without a host administrator's terms.
    for needed in (version, "python3 -m http.server", "http://127.0.0.1:8000/", "index.html"):
        if needed not in readme:
            fail(f"{path}: README.txt does not mention {needed!r}")
    for unwanted in ("cross-origin isolated", "application/wasm"):
        if unwanted in readme.lower():
            fail(f"{path}: README.txt speaks of {unwanted!r}, which only a host administrator knows")
    print(f"{os.path.basename(path)}: {top}/ with the page's {len(page_files)} files and README.txt")
    print("SHA256SUMS: the four archives, each matching")
    return 0


if __name__ == "__main__":
    sys.exit(main())
