#!/usr/bin/env python3
"""make_icon.py TITLE_CARD.tga OUT.ico

The program's icon, made at build time from the show's own title card (the
24-bit TGA that assets/pictures draws): the 64x64 square around its mirror
sphere, at 16, 24, 32, 48, 64, 128 and 256 pixels. Smaller sizes
average the source pixels each icon pixel covers; 128 and 256 repeat each
pixel 2x2 and 4x4, the hard pixel edges the show is drawn with. The sizes up
to 64 are stored as bitmaps (every Windows reads them), 128 and 256 as PNG
(the form Windows wants for large icons). Only the standard library.
"""
import struct
import sys
import zlib

SIZES = (16, 24, 32, 48, 64, 128, 256)
PNG_FROM = 128
# The square of the card around its mirror sphere, from the card's top left.
CROP_X, CROP_Y, CROP = 128, 4, 64


def read_tga(path):
    data = open(path, "rb").read()
    id_length, colour_map, kind = data[0], data[1], data[2]
    width, height, bits, descriptor = struct.unpack_from("<HHBB", data, 12)
    if colour_map != 0 or kind != 2 or bits != 24:
        sys.exit(f"make_icon: {path} is not an uncompressed 24-bit TGA")
    start = 18 + id_length
    rows = []
    for r in range(height):
        row = data[start + r * width * 3:start + (r + 1) * width * 3]
        rows.append([(row[i + 2], row[i + 1], row[i]) for i in range(0, len(row), 3)])
    if not descriptor & 0x20:  # stored bottom row first
        rows.reverse()
    return rows  # top row first


def crop(rows):
    return [row[CROP_X:CROP_X + CROP] for row in rows[CROP_Y:CROP_Y + CROP]]


def scaled(square, size):
    n = len(square)
    if size >= n:
        k = size // n
        return [[square[y // k][x // k] for x in range(size)] for y in range(size)]
    out = []
    for y in range(size):
        y0, y1 = y * n / size, (y + 1) * n / size
        line = []
        for x in range(size):
            x0, x1 = x * n / size, (x + 1) * n / size
            total, sums = 0.0, [0.0, 0.0, 0.0]
            for sy in range(int(y0), min(n, int(y1 + 0.999999))):
                wy = min(y1, sy + 1) - max(y0, sy)
                for sx in range(int(x0), min(n, int(x1 + 0.999999))):
                    w = wy * (min(x1, sx + 1) - max(x0, sx))
                    if w <= 0:
                        continue
                    total += w
                    for c in range(3):
                        sums[c] += w * square[sy][sx][c]
            line.append(tuple(int(s / total + 0.5) for s in sums))
        out.append(line)
    return out


def png(pixels):
    size = len(pixels)
    raw = b"".join(b"\0" + bytes(c for p in row for c in p + (255,)) for row in pixels)

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def bitmap(pixels):
    """A BITMAPINFOHEADER of twice the height (the picture, then its mask),
    32-bit blue, green, red, alpha rows bottom first, and an all-clear AND mask."""
    size = len(pixels)
    header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 32, 0, 0, 0, 0, 0, 0)
    body = b"".join(bytes(c for p in row for c in (p[2], p[1], p[0], 255)) for row in reversed(pixels))
    mask_row = ((size + 31) // 32) * 4
    return header + body + b"\0" * (mask_row * size)


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: make_icon.py TITLE_CARD.tga OUT.ico")
    square = crop(read_tga(sys.argv[1]))
    images = [(s, png(scaled(square, s)) if s >= PNG_FROM else bitmap(scaled(square, s))) for s in SIZES]
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries, bodies = b"", b""
    for size, body in images:
        dim = 0 if size == 256 else size  # 0 stands for 256
        entries += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(body), offset + len(bodies))
        bodies += body
    with open(sys.argv[2], "wb") as out:
        out.write(directory + entries + bodies)


if __name__ == "__main__":
    main()
