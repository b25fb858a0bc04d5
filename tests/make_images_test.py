#!/usr/bin/python3
"""icnsmake's images checked against references it has nothing in common
with: its ARGB data through icnsunpack -p, its resampling against
ImageMagick's and Pillow's Lanczos filters, its transparent edges, its
small sizes of a pattern that aliases, its rendering of drawings, and what
Pillow and Qt read of its files.

Usage: make_images_test.py ICNSMAKE ICNSUNPACK SAMPLE_ICONSET
Exits 77 (skipped) when a reference is not installed.
"""
import io
import math
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

os.environ.setdefault("QT_QPA_PLATFORM", "offscreen")
os.environ.setdefault("XDG_RUNTIME_DIR", tempfile.mkdtemp())
try:
    from PIL import Image, ImageCms, IcnsImagePlugin
    from PyQt5.QtCore import QBuffer, QByteArray
    from PyQt5.QtGui import QGuiApplication, QImageReader
except ImportError as error:
    print(f"Skipped: the icnsmake images test, as a reader is missing "
          f"({error}); install python3-pil, python3-pyqt5 and "
          "qt5-image-formats-plugins")
    sys.exit(77)
from psnr import psnr
for tool in ("convert", "rsvg-convert"):
    if shutil.which(tool) is None:
        print(f"Skipped: the icnsmake images test, as {tool} is not "
              "installed (imagemagick, librsvg2-bin)")
        sys.exit(77)

ICNSMAKE = ICNSUNPACK = SAMPLE = None
# A photograph in the public domain, shipped with matplotlib's data.
PHOTO = "/usr/share/matplotlib/mpl-data/sample_data/grace_hopper.jpg"

# What icnsunpack -p names each size made, and its pixels.
SIZES = {"icon_16x16.png": 16, "icon_16x16@2x.png": 32, "icon_32x32.png": 32,
         "icon_32x32@2x.png": 64, "icon_128x128.png": 128,
         "icon_128x128@2x.png": 256, "icon_256x256.png": 256,
         "icon_256x256@2x.png": 512, "icon_512x512.png": 512,
         "icon_512x512@2x.png": 1024}


def wide_gamut_profile():
    """An ICC profile of RGB with wider primaries than sRGB's (those of Adobe
    RGB, adapted to D50) and a gamma of 2.2."""
    def s15(value):
        return struct.pack(">i", round(value * 65536))

    def xyz(x, y, z):
        return b"XYZ \0\0\0\0" + s15(x) + s15(y) + s15(z)

    desc = (b"desc\0\0\0\0" + struct.pack(">I", 5) + b"wide\0" + b"\0" * 8 +
            b"\0" * 70)
    curve = b"curv\0\0\0\0" + struct.pack(">IH", 1, 0x0233) + b"\0\0"
    tags = [(b"desc", desc), (b"cprt", b"text\0\0\0\0none\0"),
            (b"wtpt", xyz(0.9642, 1.0, 0.8249)),
            (b"rXYZ", xyz(0.6097, 0.3111, 0.0195)),
            (b"gXYZ", xyz(0.2053, 0.6257, 0.0609)),
            (b"bXYZ", xyz(0.1492, 0.0632, 0.7446)),
            (b"rTRC", curve), (b"gTRC", curve), (b"bTRC", curve)]
    offset = 128 + 4 + 12 * len(tags)
    table = data = b""
    for signature, body in tags:
        table += signature + struct.pack(">II", offset + len(data), len(body))
        data += body + b"\0" * (-len(body) % 4)
    header = (struct.pack(">I", offset + len(data)) + b"\0" * 4 +
              struct.pack(">I", 0x02100000) + b"mntrRGB XYZ " + b"\0" * 12 +
              b"acsp" + b"\0" * 28 + s15(0.9642) + s15(1.0) + s15(0.8249) +
              b"\0" * 48)
    return header + struct.pack(">I", len(tags)) + table + data


class MakeImagesTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)

    def path(self, name):
        return os.path.join(self.dir.name, name)

    def make(self, source, *options):
        """icnsmake on source; the .icns file's bytes."""
        out = self.path("Out.icns")
        run = subprocess.run([ICNSMAKE, "-o", out, *options, source],
                             capture_output=True)
        self.assertEqual(run.returncode, 0, run.stderr)
        with open(out, "rb") as f:
            return f.read()

    def unpack(self, icns):
        """icnsunpack -p of icns; each size's image as an RGBA Pillow image,
        by file name."""
        path = self.path("Made.icns")
        with open(path, "wb") as f:
            f.write(icns)
        run = subprocess.run([ICNSUNPACK, "-p", "-f", path], cwd=self.dir.name,
                             capture_output=True)
        self.assertEqual((run.returncode, run.stderr), (0, b""))
        iconset = self.path("Made.iconset")
        images = {}
        for name in os.listdir(iconset):
            images[name] = Image.open(os.path.join(iconset, name)).convert(
                "RGBA")
        return images

    def save(self, image, name):
        path = self.path(name)
        image.save(path)
        return path

    def test_argb_comes_back_exactly(self):
        """16 and 32 pixels go into ARGB elements; unpacked again, alpha is
        exact, and colour wherever alpha is not 0."""
        rng = random.Random(3)
        runs = []
        for value, length in enumerate((1, 2, 3, 128, 129, 130, 131, 2, 1)):
            runs += [value * 20] * length
        runs += [rng.randrange(256) for _ in range(1024 - 130 - len(runs))]
        runs += [77] * 130  # Equal pixels up to the very end.
        makers = {
            "uniform": lambda i, c: (30, 160, 220, 255)[c],
            "noise": lambda i, c: rng.randrange(256),
            "gradient": lambda i, c: (i * (c + 1)) % 256,
            "runs": lambda i, c: (runs[i] + 40 * c) % 256,
        }
        for pixels, name in ((16, "icon_16x16.png"), (32, "icon_32x32.png")):
            for kind, channel in makers.items():
                with self.subTest(pixels=pixels, image=kind):
                    data = bytes(channel(i, c) for i in range(pixels * pixels)
                                 for c in range(4))
                    source = Image.frombytes("RGBA", (pixels, pixels), data)
                    out = self.unpack(self.make(self.save(source, "src.png"))
                                      )[name].tobytes()
                    for i in range(0, len(data), 4):
                        self.assertEqual(out[i + 3], data[i + 3], i)
                        if data[i + 3]:
                            self.assertEqual(out[i:i + 3], data[i:i + 3], i)

    def test_sources_become_8_bit_srgb_rgba(self):
        """A colour profile is converted to sRGB, and 16 bits, a palette,
        grey and no alpha become 8-bit RGBA, as the references read them."""
        rng = random.Random(9)
        rgba = Image.frombytes("RGBA", (32, 32), bytes(
            rng.randrange(256) if i % 4 != 3 else rng.choice((0, 128, 255))
            for i in range(32 * 32 * 4)))
        rgb = rgba.convert("RGB")
        profile = wide_gamut_profile()
        sixteen = self.path("sixteen.png")
        subprocess.run(["convert", self.save(rgba, "eight.png"), "-depth",
                        "16", sixteen], check=True)
        in_srgb = ImageCms.profileToProfile(
            rgb, ImageCms.ImageCmsProfile(io.BytesIO(profile)),
            ImageCms.createProfile("sRGB"), outputMode="RGB")
        sources = {
            "colour profile": (self.path("wide.png"), in_srgb),
            "colour profile, TIFF": (self.path("wide.tif"), in_srgb),
            "16 bits": (sixteen, rgba),
            "palette": (self.save(rgba.convert("P"), "palette.png"),
                        rgba.convert("P")),
            "grey": (self.save(rgb.convert("L"), "grey.png"),
                     rgb.convert("L")),
            "grey and alpha": (self.save(rgba.convert("LA"), "la.png"),
                               rgba.convert("LA")),
            "no alpha": (self.save(rgb, "rgb.png"), rgb),
        }
        rgb.save(self.path("wide.png"), icc_profile=profile)
        rgb.save(self.path("wide.tif"), icc_profile=profile)
        for kind, (source, expected) in sources.items():
            with self.subTest(source=kind):
                made = self.unpack(self.make(source))["icon_32x32.png"]
                ours = made.tobytes()
                theirs = expected.convert("RGBA").tobytes()
                worst = max(abs(a - b) for a, b in zip(ours, theirs))
                self.assertLessEqual(
                    worst, 1 if kind.startswith("colour profile") else 0)

    def references(self, source, pixels):
        """ImageMagick's and Pillow's Lanczos resampling of source."""
        path = self.path("ref.png")
        subprocess.run(["convert", source, "-filter", "Lanczos", "-resize",
                        f"{pixels}x{pixels}", path], check=True)
        magick = Image.open(path).convert("RGBA")
        pillow = Image.open(source).convert("RGBA").resize(
            (pixels, pixels), Image.LANCZOS)
        return magick, pillow

    def check_quality(self, source, label):
        made = self.unpack(self.make(source))
        with Image.open(source) as image:
            width = image.width
        for name, image in sorted(made.items()):
            pixels = SIZES[name]
            if pixels == width:
                continue
            with self.subTest(source=label, size=pixels):
                magick, pillow = self.references(source, pixels)
                ours = image.convert("RGBA")
                scores = psnr(ours, magick), psnr(ours, pillow)
                print(f"PSNR of {label} at {pixels}: ImageMagick "
                      f"{scores[0]:.1f} dB, Pillow {scores[1]:.1f} dB")
                self.assertGreaterEqual(scores[0], 35)
                self.assertGreaterEqual(scores[1], 33)

    def test_resampling_matches_lanczos_references(self):
        self.check_quality(os.path.join(SAMPLE, "icon_512x512@2x.png"),
                           "sample art")
        if not os.path.exists(PHOTO):
            print(f"Skipped: the photograph, as there is no {PHOTO} "
                  "(python-matplotlib-data)")
            return
        photo = Image.open(PHOTO).convert("RGB")
        side = min(photo.size)
        photo = photo.crop((0, 0, side, side))
        self.check_quality(self.save(photo, "photo.png"), "photograph")

    def test_no_dark_fringe(self):
        """White on transparent black stays white wherever it shows."""
        disc = Image.new("RGBA", (1024, 1024), (0, 0, 0, 0))
        from PIL import ImageDraw
        ImageDraw.Draw(disc).ellipse((100, 100, 923, 923),
                                     fill=(255, 255, 255, 255))
        for name, image in self.unpack(self.make(
                self.save(disc, "disc.png"))).items():
            with self.subTest(size=name):
                data = image.tobytes()
                dark = [data[i:i + 4] for i in range(0, len(data), 4)
                        if data[i + 3] and min(data[i:i + 3]) < 250]
                self.assertEqual(dark, [])

    def test_checkerboard_gives_even_grey(self):
        """A pattern at the finest scale becomes its mean at 16 and 32
        pixels, with no aliasing."""
        for side in (1024, 1000):
            board = Image.new("RGBA", (side, side))
            board.putdata([(255, 255, 255, 255) if (x + y) % 2 else
                           (0, 0, 0, 255)
                           for y in range(side) for x in range(side)])
            made = self.unpack(self.make(self.save(board, "board.png")))
            for name in ("icon_16x16.png", "icon_32x32.png",
                         "icon_16x16@2x.png"):
                with self.subTest(side=side, size=name):
                    data = made[name].tobytes()
                    greys = [data[i + c] for i in range(0, len(data), 4)
                             for c in range(3)]
                    mean = sum(greys) / len(greys)
                    self.assertLessEqual(max(abs(g - mean) for g in greys), 3)

    def test_drawing_is_rendered_at_each_size(self):
        """A line one sixteenth of a drawing wide stays one pixel at 16
        pixels, where the 1024-pixel raster resampled smears it."""
        svg = self.path("line.svg")
        with open(svg, "w") as f:
            f.write('<svg xmlns="http://www.w3.org/2000/svg" width="16" '
                    'height="16"><rect x="8" width="1" height="16"/></svg>')
        raster = self.path("line.png")
        subprocess.run(["rsvg-convert", "-w", "1024", "-h", "1024", "-o",
                        raster, svg], check=True)
        for source, sharp in ((svg, True), (raster, False)):
            with self.subTest(source=os.path.basename(source)):
                image = self.unpack(self.make(source))["icon_16x16.png"]
                column = [image.getpixel((x, 5))[3] for x in (7, 8, 9)]
                if sharp:
                    self.assertEqual(column, [0, 255, 0])
                else:
                    self.assertNotEqual(column, [0, 255, 0])

    def test_pillow_and_qt_read_every_png_size(self):
        for options in ((), ("--shape",)):
            with self.subTest(options=options):
                self.check_readers(self.make(
                    os.path.join(SAMPLE, "icon_512x512@2x.png"), *options))

    def check_readers(self, icns):
        pngs = {(16, 16, 2): 32, (32, 32, 2): 64, (128, 128, 1): 128,
                (128, 128, 2): 256, (256, 256, 1): 256, (256, 256, 2): 512,
                (512, 512, 1): 512, (512, 512, 2): 1024}
        for size, pixels in pngs.items():
            with self.subTest(reader="Pillow", size=size):
                image = Image.open(io.BytesIO(icns))
                image.size = size
                image.load()
                self.assertEqual(image.size, (pixels, pixels))
        app = QGuiApplication.instance() or QGuiApplication([])
        self.assertIsNotNone(app)
        data = QByteArray(icns)
        buffer = QBuffer(data)  # Both must live as long as the reader.
        reader = QImageReader(buffer, b"icns")
        read = []
        for index in range(reader.imageCount()):
            self.assertTrue(reader.jumpToImage(index))
            image = reader.read()
            if not image.isNull():
                read.append(image.width())
        for pixels in set(pngs.values()):
            with self.subTest(reader="Qt", pixels=pixels):
                self.assertIn(pixels, read)


if __name__ == "__main__":
    ICNSMAKE, ICNSUNPACK, SAMPLE = (os.path.abspath(a) for a in sys.argv[1:4])
    unittest.main(argv=sys.argv[:1], verbosity=2)
