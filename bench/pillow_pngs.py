#!/usr/bin/python3
"""What icnsunpack -p is measured against: Pillow saving every image of an
ICNS file as a PNG file. Usage: pillow_pngs.py FILE.icns OUT_DIR"""
import os
import sys

from PIL import Image, IcnsImagePlugin


def main():
    path, out = sys.argv[1], sys.argv[2]
    os.makedirs(out, exist_ok=True)
    with open(path, "rb") as f:
        sizes = list(IcnsImagePlugin.IcnsFile(f).itersizes())
    for width, height, scale in sizes:
        image = Image.open(path)
        image.size = (width, height, scale)
        image.load()
        image.save(os.path.join(out, f"icon_{width}x{height}@{scale}x.png"))


if __name__ == "__main__":
    main()
