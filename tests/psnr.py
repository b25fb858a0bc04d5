#!/usr/bin/python3
"""The one PSNR of the tests: two RGBA images compared as what is seen over
black (colour times alpha) and the alpha apart, averaged over the four
channels. Run, the PSNR of each PNG file in folder A against the one of
its name in folder B: printed a line each, smallest image first; exits 1
where one is below MIN_DB, or where the folders hold other names.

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


def main():
    first, second, least = sys.argv[1], sys.argv[2], float(sys.argv[3])
    names = sorted(os.listdir(first))
    if names != sorted(os.listdir(second)) or not names:
        print(f"{first} and {second} hold other files")
        return 1
    images = [(Image.open(os.path.join(first, n)).convert("RGBA"),
               Image.open(os.path.join(second, n)).convert("RGBA"), n)
              for n in names]
    worst = math.inf
    for a, b, name in sorted(images, key=lambda i: i[0].size):
        if a.size != b.size:
            print(f"{name}: {a.size} against {b.size}")
            return 1
        value = psnr(a, b)
        worst = min(worst, value)
        print(f"{name}: {value:.1f} dB")
    return 0 if worst >= least else 1


if __name__ == "__main__":
    sys.exit(main())
