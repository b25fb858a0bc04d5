#!/usr/bin/env python3
"""Draws examples/Sample.iconset: one PNG per standard iconset name, and
examples/SampleArt.svg: the same drawing as vectors, a master for icnsmake.

Uses only the standard library; the images are palette PNGs of a simple
shape, so even the 1024-pixel one stays a few kilobytes.
"""
import os
import struct
import sys
import zlib

SIZES = [
    ("icon_16x16.png", 16), ("icon_16x16@2x.png", 32),
    ("icon_32x32.png", 32), ("icon_32x32@2x.png", 64),
    ("icon_64x64.png", 64),
    ("icon_128x128.png", 128), ("icon_128x128@2x.png", 256),
    ("icon_256x256.png", 256), ("icon_256x256@2x.png", 512),
    ("icon_512x512.png", 512), ("icon_512x512@2x.png", 1024),
]
# Transparent, tile blue, sheet white, fold grey.
PALETTE = [(0, 0, 0), (40, 110, 220), (250, 250, 250), (190, 200, 215)]
ALPHA = [0, 255, 255, 255]


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(body) - 4) + body + struct.pack(
        ">I", zlib.crc32(body) & 0xFFFFFFFF)


def pixel(x, y, n):
    """A rounded blue tile holding a white sheet with a folded corner."""
    margin, radius = n // 16, n // 5
    lo, hi = margin, n - 1 - margin
    cx = min(max(x, lo + radius), hi - radius)
    cy = min(max(y, lo + radius), hi - radius)
    if (x - cx) ** 2 + (y - cy) ** 2 > radius ** 2:
        return 0
    sheet_lo, sheet_hi, fold = n * 5 // 16, n * 11 // 16, n // 8
    if sheet_lo <= x <= sheet_hi and n // 4 <= y <= n * 3 // 4:
        corner = x - (sheet_hi - fold) + (n // 4 + fold) - y
        if corner > fold:
            return 1
        return 3 if corner > 0 else 2
    return 1


def png(n):
    rows = b"".join(b"\0" + bytes(pixel(x, y, n) for x in range(n))
                    for y in range(n))
    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", n, n, 8, 3, 0, 0, 0))
            + chunk(b"PLTE", b"".join(bytes(c) for c in PALETTE))
            + chunk(b"tRNS", bytes(ALPHA))
            + chunk(b"IDAT", zlib.compress(rows, 9))
            + chunk(b"IEND", b""))


def svg():
    """The drawing of pixel() at 1024 units, as vectors."""
    fill = ["#%02x%02x%02x" % c for c in PALETTE]
    return (
        '<svg xmlns="http://www.w3.org/2000/svg" width="1024" height="1024">\n'
        f'  <rect x="64" y="64" width="896" height="896" rx="204.8" '
        f'fill="{fill[1]}"/>\n'
        f'  <polygon points="320,256 448,256 704,512 704,768 320,768" '
        f'fill="{fill[2]}"/>\n'
        f'  <polygon points="448,256 576,256 704,384 704,512" '
        f'fill="{fill[3]}"/>\n'
        '</svg>\n')


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "Sample.iconset")
    os.makedirs(out, exist_ok=True)
    for name, n in SIZES:
        with open(os.path.join(out, name), "wb") as f:
            f.write(png(n))
    with open(os.path.join(os.path.dirname(out), "SampleArt.svg"), "w") as f:
        f.write(svg())


if __name__ == "__main__":
    main()
