#!/usr/bin/python3
"""Draws doc/shape.png, the README's picture of what icnsmake --shape does:
the sample art made into an icon without and with --shape, by the tools
themselves, at 128 and 32 pixels on a light and a dark background.

Usage: doc/make_shape_picture.py [BUILD_DIR [PICTURE]]
(default build/ and doc/shape.png; needs Pillow)
"""
import os
import subprocess
import sys
import tempfile

from PIL import Image, ImageDraw, ImageFont

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
BACKGROUNDS = ((236, 236, 236), (30, 30, 30))
COLUMNS = (("", 128), ("--shape", 128), ("", 32), ("--shape", 32))
PAD = 24
CELL = 140  # Each column's width: a label's, or a 128-pixel icon's.


def icon_images(build, work, option):
    """The sizes icnsmake makes of the sample art, by file name."""
    out = os.path.join(work, f"Art{option}.icns")
    subprocess.run([os.path.join(build, "icnsmake"), *([option] if option
                                                       else []),
                    "-o", out, os.path.join(ROOT, "examples/SampleArt.svg")],
                   check=True)
    folder = os.path.join(work, option or "plain")
    subprocess.run([os.path.join(build, "icnsunpack"), "-p", "-d", folder,
                    out], check=True)
    iconset = os.path.join(folder, f"Art{option}.iconset")
    return {name: Image.open(os.path.join(iconset, name)).convert("RGBA")
            for name in os.listdir(iconset)}


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build")
    out = sys.argv[2] if len(sys.argv) > 2 else os.path.join(HERE, "shape.png")
    with tempfile.TemporaryDirectory() as work:
        made = {option: icon_images(build, work, option)
                for option in ("", "--shape")}
    font = ImageFont.load_default()
    label_height = 16
    width = PAD + len(COLUMNS) * (CELL + PAD)
    height = label_height + PAD + len(BACKGROUNDS) * (128 + PAD)
    picture = Image.new("RGB", (width, height), (255, 255, 255))
    draw = ImageDraw.Draw(picture)
    x = PAD
    for option, pixels in COLUMNS:
        draw.text((x, 4), f"{option or 'plain'}, {pixels} px", font=font,
                  fill=(0, 0, 0))
        y = label_height + PAD // 2
        for background in BACKGROUNDS:
            draw.rectangle((x - PAD // 2, y - PAD // 2, x + CELL + PAD // 2,
                            y + 128 + PAD // 2), fill=background)
            name = "icon_128x128.png" if pixels == 128 else "icon_32x32.png"
            tile = Image.new("RGBA", (pixels, pixels), background + (255,))
            tile.alpha_composite(made[option][name])
            picture.paste(tile.convert("RGB"), (x + (CELL - pixels) // 2,
                                                y + (128 - pixels) // 2))
            y += 128 + PAD
        x += CELL + PAD
    picture.save(out, optimize=True)


if __name__ == "__main__":
    main()
