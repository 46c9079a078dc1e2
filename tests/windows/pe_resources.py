#!/usr/bin/env python3
"""pe_resources.py EXE VERSION [--icon-png OUT.png]

Reads a Windows program's headers and resources back from the file (a small
PE reader, only the standard library) and checks what quicksilver.exe must
carry: the windows subsystem, no link time stamp, an icon group of 16 to
256 pixels whose images decode at their sizes, version information with the
product's name, VERSION and a description, and a manifest that declares
per-monitor DPI awareness and the supported Windows versions. Prints what it
read; exit status 1 with the reasons when a check fails. --icon-png writes
the largest icon image as a PNG file, to look at.
"""
import struct
import sys
import xml.etree.ElementTree as ElementTree

RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24
SUBSYSTEM_GUI = 2
ICON_SIZES = [16, 24, 32, 48, 64, 128, 256]
WINDOWS_7 = "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}"
WINDOWS_10 = "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"


class Pe:
    def __init__(self, data):
        self.data = data
        if data[:2] != b"MZ":
            raise ValueError("no MZ header")
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        if data[pe:pe + 4] != b"PE\0\0":
            raise ValueError("no PE signature")
        _, sections, self.timestamp, _, _, optional_size, _ = struct.unpack_from("<HHIIIHH", data, pe + 4)
        optional = pe + 24
        magic = struct.unpack_from("<H", data, optional)[0]
        self.bits = {0x10B: 32, 0x20B: 64}[magic]
        self.subsystem = struct.unpack_from("<H", data, optional + 68)[0]
        directories = optional + (96 if self.bits == 32 else 112)
        self.resource_rva = struct.unpack_from("<I", data, directories + 2 * 8)[0]
        self.sections = []
        table = optional + optional_size
        for i in range(sections):
            name, vsize, rva, raw_size, raw = struct.unpack_from("<8sIIII", data, table + 40 * i)
            self.sections.append((rva, max(vsize, raw_size), raw))

    def offset(self, rva):
        for start, size, raw in self.sections:
            if start <= rva < start + size:
                return raw + rva - start
        raise ValueError(f"RVA {rva:#x} lies in no section")

    def resources(self):
        """{(type, id): bytes} of every resource (the first language of each)."""
        if self.resource_rva == 0:
            return {}
        base = self.offset(self.resource_rva)
        found = {}

        def entries(at):
            named, ids = struct.unpack_from("<HH", self.data, base + at + 12)
            for i in range(named + ids):
                name, target = struct.unpack_from("<II", self.data, base + at + 16 + 8 * i)
                yield name, target

        for kind, kind_dir in entries(0):
            for ident, ident_dir in entries(kind_dir & 0x7FFFFFFF):
                for _, leaf in entries(ident_dir & 0x7FFFFFFF):
                    rva, size = struct.unpack_from("<II", self.data, base + leaf)
                    start = self.offset(rva)
                    found.setdefault((kind, ident), self.data[start:start + size])
                    break
        return found


def icon_image_size(image):
    if image[:8] == b"\x89PNG\r\n\x1a\n":
        width, height = struct.unpack_from(">II", image, 16)
        return "PNG", width, height
    header, width, height, planes, bits = struct.unpack_from("<IiiHH", image, 0)
    if header != 40:
        return "unknown", 0, 0
    mask_row = ((width + 31) // 32) * 4
    expected = 40 + width * (height // 2) * bits // 8 + mask_row * (height // 2)
    if len(image) < expected:
        return "truncated bitmap", width, height // 2
    return f"{bits}-bit bitmap", width, height // 2


def version_strings(block):
    """The StringFileInfo values of a VS_VERSIONINFO block, and its fixed part's signature."""
    def align(n):
        return (n + 3) & ~3

    def node(at):
        length, value_length, kind = struct.unpack_from("<HHH", block, at)
        end_key = at + 6
        while block[end_key:end_key + 2] != b"\0\0":
            end_key += 2
        key = block[at + 6:end_key].decode("utf-16-le")
        value_at = align(end_key + 2)
        return length, value_length, kind, key, value_at

    length, value_length, _, key, value_at = node(0)
    if key != "VS_VERSION_INFO":
        raise ValueError("no VS_VERSION_INFO")
    signature = struct.unpack_from("<I", block, value_at)[0] if value_length else 0
    strings = {}

    def walk(at, end):
        while at < end:
            size, vlen, kind, name, value_at = node(at)
            if size == 0:
                break
            if kind == 1 and vlen and name not in ("StringFileInfo", "VarFileInfo"):
                text = block[value_at:value_at + 2 * vlen].decode("utf-16-le").rstrip("\0")
                if name not in ("Translation",):
                    strings[name] = text
            else:
                walk(align(value_at + (vlen if kind == 0 else 0)), at + size)
            at = align(at + size)

    walk(align(value_at + value_length), length)
    return signature, strings


def main():
    args = sys.argv[1:]
    icon_png = None
    if "--icon-png" in args:
        i = args.index("--icon-png")
        icon_png = args[i + 1]
        del args[i:i + 2]
    if len(args) != 2:
        sys.exit(__doc__)
    path, version = args
    pe = Pe(open(path, "rb").read())
    problems = []

    def check(ok, problem):
        if not ok:
            problems.append(problem)

    print(f"{path}: PE{'32+' if pe.bits == 64 else '32'}, subsystem {pe.subsystem}, link time stamp {pe.timestamp}")
    check(pe.subsystem == SUBSYSTEM_GUI, f"subsystem {pe.subsystem}, not the windows subsystem (2)")
    check(pe.timestamp == 0, f"a link time stamp ({pe.timestamp})")
    resources = pe.resources()

    groups = [data for (kind, _), data in resources.items() if kind == RT_GROUP_ICON]
    check(len(groups) == 1, f"{len(groups)} icon groups, not 1")
    if groups:
        group = groups[0]
        _, kind, count = struct.unpack_from("<HHH", group, 0)
        sizes, largest = [], None
        for i in range(count):
            width, height, _, _, _, bits, _, ident = struct.unpack_from("<BBBBHHIH", group, 6 + 14 * i)
            width, height = width or 256, height or 256
            image = resources.get((RT_ICON, ident))
            if image is None:
                problems.append(f"icon image {ident} is missing")
                continue
            form, w, h = icon_image_size(image)
            print(f"icon {width}x{height}: {form} of {w}x{h}, {len(image)} bytes")
            check((w, h) == (width, height), f"icon {width}x{height} holds a {w}x{h} image")
            sizes.append(width)
            if form == "PNG" and (largest is None or width > largest[0]):
                largest = (width, image)
        check(sorted(sizes) == ICON_SIZES, f"icon sizes {sorted(sizes)}, not {ICON_SIZES}")
        if icon_png and largest:
            open(icon_png, "wb").write(largest[1])

    block = resources.get((RT_VERSION, 1))
    check(block is not None, "no version information")
    if block:
        signature, strings = version_strings(block)
        for name in ("ProductName", "ProductVersion", "FileVersion", "FileDescription", "OriginalFilename"):
            print(f"{name}: {strings.get(name)}")
        check(signature == 0xFEEF04BD, "the version's fixed part has no signature")
        check(strings.get("ProductName") == "Quicksilver Hour", "the product name is not Quicksilver Hour")
        check(strings.get("ProductVersion") == version, f"the product version is not {version}")
        check(strings.get("FileVersion") == version, f"the file version is not {version}")
        check(bool(strings.get("FileDescription")), "no description")

    manifest = resources.get((RT_MANIFEST, 1))
    check(manifest is not None, "no manifest (type 24, id 1)")
    if manifest:
        root = ElementTree.fromstring(manifest)
        texts = {element.tag.split("}")[1]: (element.text or "").strip() for element in root.iter()}
        oses = [element.get("Id") for element in root.iter() if element.tag.endswith("}supportedOS")]
        print(f"manifest: dpiAwareness {texts.get('dpiAwareness')}, dpiAware {texts.get('dpiAware')}, "
              f"{len(oses)} supported Windows versions")
        check("PerMonitorV2" in texts.get("dpiAwareness", ""), "the manifest does not declare per-monitor DPI awareness")
        check(texts.get("dpiAware", "").lower() == "true/pm", "no per-monitor dpiAware for Windows 8.1")
        check(WINDOWS_7 in oses and WINDOWS_10 in oses, "the manifest does not name Windows 7 and 10 as supported")

    for problem in problems:
        print(f"FAIL: {problem}")
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
