#!/usr/bin/python3
"""The one PSNR of the tests: two RGBA images compared as what is seen over
black (colour times alpha) and the alpha apart, averaged over the four
channels. Run, the PSNR of each image under folder A against the one of
its name under folder B, PNG files by their paths and each entry of a .ico
file by its size: printed a line each, the lowest first; exits 1 where one
is below MIN_DB, or where the folders hold other images.

Usage: psnr.py A B MIN_DB
"""
import math
import os
import sys

from PIL import Image, ImageChops, ImageStat


def seen(image):
    black = Image.new("RGBA", image.size, (0, 0, 0, 255))
    return Image.alpha_composite(black, image).convert("RGB")


def psnr(a, b):
    """The PSNR of RGBA images a and b, in dB."""
    colour = ImageStat.Stat(ImageChops.difference(seen(a), seen(b))).rms
    alpha = ImageStat.Stat(ImageChops.difference(a.getchannel("A"),
                                                 b.getchannel("A"))).rms
    mse = (sum(x * x for x in colour) + alpha[0] ** 2) / 4
    return math.inf if mse == 0 else 10 * math.log10(255 ** 2 / mse)


def images(folder):
    """The images under folder, by their paths from it; a .ico file's
    entries each as PATH@WxH."""
    found = {}
    for top, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(top, name)
            shown = os.path.relpath(path, folder)
            if name.endswith(".png"):
                found[shown] = Image.open(path).convert("RGBA")
            elif name.endswith(".ico"):
                with Image.open(path) as ico:
                    for size in ico.ico.sizes():
                        found[f"{shown}@{size[0]}x{size[1]}"] = (
                            ico.ico.getimage(size).convert("RGBA"))
    return found


def main():
    first, second, least = sys.argv[1], sys.argv[2], float(sys.argv[3])
    a, b = images(first), images(second)
    if sorted(a) != sorted(b) or not a:
        print(f"{first} and {second} hold other images")
        return 1
    values = []
    for name in a:
        if a[name].size != b[name].size:
            print(f"{name}: {a[name].size} against {b[name].size}")
            return 1
        values.append((psnr(a[name], b[name]), name))
    for value, name in sorted(values):
        print(f"{name}: {value:.1f} dB")
    return 0 if min(values)[0] >= least else 1


if __name__ == "__main__":
    sys.exit(main())
