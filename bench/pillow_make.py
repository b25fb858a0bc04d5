#!/usr/bin/python3
"""What a project does without icnsmake: every size of an iconset resized
from one master with Pillow's LANCZOS filter and saved as a PNG file.
Usage: pillow_make.py MASTER.png OUT_FOLDER"""
import os
import sys

from PIL import Image

SIZES = [("icon_16x16.png", 16), ("icon_16x16@2x.png", 32),
         ("icon_32x32.png", 32), ("icon_32x32@2x.png", 64),
         ("icon_128x128.png", 128), ("icon_128x128@2x.png", 256),
         ("icon_256x256.png", 256), ("icon_256x256@2x.png", 512),
         ("icon_512x512.png", 512), ("icon_512x512@2x.png", 1024)]

master, out = sys.argv[1], sys.argv[2]
os.makedirs(out, exist_ok=True)
image = Image.open(master).convert("RGBA")
for name, pixels in SIZES:
    if pixels <= image.width:
        size = image if pixels == image.width else image.resize(
            (pixels, pixels), Image.LANCZOS)
        size.save(os.path.join(out, name))
