#!/usr/bin/env python3
"""Checks that a Windows program's window, running under Wine, carries the
program's own icon, large and small:

    window_icon.py EXE WINDOW_ID

Wine gives an X11 window the icons of its window class (hIcon, hIconSm) as
_NET_WM_ICON, read here with xprop. The window must hold at least two
icons, a large one and a small one, and each must be, pixel for pixel, the
image of the same size in EXE's icon resource (32-bit bitmaps, rows from
the bottom, BGRA). Without a class icon Wine shows its default icon, which
fails. Prints the sizes found; status 1 with the reason on a fault.
"""
import os
import struct
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "windows"))
import pe_resources  # noqa: E402


def fail(message):
    print(f"FAIL: {message}", file=sys.stderr)
    sys.exit(1)


def resource_icons(exe):
    """{size: [ARGB, ...] row by row from the top} of the program's bitmap icons."""
    pe = pe_resources.Pe(open(exe, "rb").read())
    icons = {}
    for (kind, _), image in pe.resources().items():
        if kind != pe_resources.RT_ICON or image[:4] == b"\x89PNG":
            continue
        header, width, height, _, bits = struct.unpack_from("<IiiHH", image, 0)
        if header != 40 or bits != 32:
            continue
        height //= 2  # the colour rows and the mask's
        rows = [struct.unpack_from(f"<{width}I", image, 40 + 4 * width * row) for row in range(height)]
        icons[width] = [pixel for row in reversed(rows) for pixel in row]
    return icons


def window_icons(window):
    """{size: [ARGB, ...]} of the window's _NET_WM_ICON."""
    done = subprocess.run(["xprop", "-id", window, "-notype", "-f", "_NET_WM_ICON", "32c", " $0+\n",
                           "_NET_WM_ICON"], capture_output=True, text=True)
    if done.returncode != 0:
        fail(f"xprop could not read window {window}: {done.stderr.strip()}")
    text = done.stdout.strip()
    if not text.startswith("_NET_WM_ICON ") or "not found" in text:
        fail(f"the window has no icon: {text}")
    values = [int(v) for v in text.split(" ", 1)[1].replace(",", " ").split()]
    icons, at = {}, 0
    while at + 2 <= len(values):
        width, height = values[at], values[at + 1]
        pixels = values[at + 2:at + 2 + width * height]
        if width != height or len(pixels) != width * height:
            fail(f"a damaged _NET_WM_ICON ({width}x{height} with {len(pixels)} pixels)")
        icons[width] = pixels
        at += 2 + width * height
    return icons


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    exe, window = sys.argv[1:]
    own = resource_icons(exe)
    shown = window_icons(window)
    print(f"window icons: {', '.join(f'{s}x{s}' for s in sorted(shown))}; "
          f"the program's bitmaps: {', '.join(f'{s}x{s}' for s in sorted(own))}")
    if len(shown) < 2:
        fail(f"the window carries {len(shown)} icon(s), not a large and a small one")
    for size, pixels in sorted(shown.items()):
        if size not in own:
            fail(f"the window's {size}x{size} icon is of no size the program carries")
        wrong = sum(1 for a, b in zip(pixels, own[size]) if a != b)
        if wrong:
            fail(f"the window's {size}x{size} icon is not the program's: {wrong} of {size * size} pixels differ")
    print(f"the window carries the program's own icon at {' and '.join(f'{s}x{s}' for s in sorted(shown))}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
