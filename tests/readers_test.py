#!/usr/bin/python3
"""Packs iconsets with the built tool and reads the result back with two
ICNS readers it has nothing in common with: Pillow and Qt's image plugins.
Unpacks ICNS files made by other software and packs them again.

Usage: readers_test.py ICNSPACK ICNSUNPACK CORPUS_DIR
Exits 77 (skipped) when a reader is not installed.
"""
import io
import os
import random
import struct
import subprocess
import sys
import tempfile
import unittest

os.environ.setdefault("QT_QPA_PLATFORM", "offscreen")
try:
    from PIL import Image, IcnsImagePlugin
    from PyQt5.QtCore import QBuffer, QByteArray
    from PyQt5.QtGui import QGuiApplication, QImageReader
except ImportError as error:
    print(f"Skipped: the readers test, as an ICNS reader is missing "
          f"({error}); install python3-pil, python3-pyqt5 and "
          "qt5-image-formats-plugins")
    sys.exit(77)

ICNSPACK = ICNSUNPACK = CORPUS = None

# Standard name, pixel size, and Pillow's (size, size, scale) for it.
STANDARD = [
    ("icon_16x16.png", 16, (16, 16, 1)),
    ("icon_16x16@2x.png", 32, (16, 16, 2)),
    ("icon_32x32.png", 32, (32, 32, 1)),
    ("icon_32x32@2x.png", 64, (32, 32, 2)),
    ("icon_64x64.png", 64, (64, 64, 1)),
    ("icon_128x128.png", 128, (128, 128, 1)),
    ("icon_128x128@2x.png", 256, (128, 128, 2)),
    ("icon_256x256.png", 256, (256, 256, 1)),
    ("icon_256x256@2x.png", 512, (256, 256, 2)),
    ("icon_512x512.png", 512, (512, 512, 1)),
    ("icon_512x512@2x.png", 1024, (512, 512, 2)),
]


def distinct_image(pixels, seed):
    """An RGBA image whose content differs for every seed: a gradient in a
    seeded colour, a seeded square, and seeded noise along one row."""
    rng = random.Random(seed)
    base = (rng.randrange(256), rng.randrange(256), rng.randrange(256))
    image = Image.new("RGBA", (pixels, pixels))
    image.putdata([
        ((base[0] + x * 255 // pixels) % 256, (base[1] + y * 255 // pixels) % 256,
         base[2], 255 - (x + y) * 127 // (2 * pixels))
        for y in range(pixels) for x in range(pixels)])
    side = max(2, pixels // 4)
    left = rng.randrange(pixels - side + 1)
    image.paste((rng.randrange(256), 0, 255, 255),
                (left, left, left + side, left + side))
    for x in range(pixels):
        image.putpixel((x, pixels // 2), (rng.randrange(256),) * 3 + (255,))
    return image


def parse(data):
    """The elements of an ICNS file as (type, data) pairs, checking framing."""
    magic, total = struct.unpack(">4sI", data[:8])
    assert magic == b"icns", magic
    assert total == len(data), (total, len(data))
    elements, at = [], 8
    while at < len(data):
        kind, length = struct.unpack(">4sI", data[at:at + 8])
        assert length >= 8 and at + length <= len(data), (kind, length, at)
        elements.append((kind, data[at + 8:at + length]))
        at += length
    return elements


def corpus_files(test):
    """(name, bytes) of each ICNS file in the corpus; skips without one."""
    if not CORPUS or not os.path.isdir(CORPUS):
        reason = f"the corpus files, as there is no folder {CORPUS}"
        print(f"Skipped: {reason}")
        test.skipTest(reason)
    names = sorted(n for n in os.listdir(CORPUS) if n.endswith(".icns"))
    test.assertTrue(names)
    for name in names:
        with open(os.path.join(CORPUS, name), "rb") as f:
            yield name, f.read()


class PackingTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)

    def run_tool(self, *args):
        run = subprocess.run(list(args), cwd=self.dir.name, capture_output=True)
        self.assertEqual((run.returncode, run.stderr), (0, b""), args)
        return run.stdout

    def assert_sound(self, path):
        """icnsunpack -t calls path sound: exit 0, not a word."""
        run = subprocess.run([ICNSUNPACK, "-t", path], cwd=self.dir.name,
                             capture_output=True)
        self.assertEqual((run.returncode, run.stderr), (0, b""))

    def unpack(self, name, data):
        """Unpacks data as name.icns into a folder of its own; returns the
        iconset's files."""
        path = os.path.join(self.dir.name, name + ".icns")
        with open(path, "wb") as f:
            f.write(data)
        out = os.path.join(self.dir.name, "unpacked")
        os.makedirs(out, exist_ok=True)
        self.assertEqual(self.run_tool(ICNSUNPACK, "-d", out, path), b"")
        os.unlink(path)
        iconset = os.path.join(out, name + ".iconset")
        files = {}
        for file_name in os.listdir(iconset):
            with open(os.path.join(iconset, file_name), "rb") as f:
                files[file_name] = f.read()
        return files

    def pack(self, name, files):
        """Packs files (name -> bytes) as name.iconset; returns the output."""
        iconset = os.path.join(self.dir.name, name + ".iconset")
        os.mkdir(iconset)
        for file_name, content in files.items():
            with open(os.path.join(iconset, file_name), "wb") as f:
                f.write(content)
        run = subprocess.run([ICNSPACK, iconset], cwd=self.dir.name,
                             capture_output=True)
        self.assertEqual((run.returncode, run.stdout, run.stderr), (0, b"", b""))
        with open(os.path.join(self.dir.name, name + ".icns"), "rb") as f:
            return f.read(), os.listdir(iconset)


class RealReadersTest(PackingTest):
    def test_pillow_and_qt_read_every_standard_size(self):
        sources, files = {}, {}
        for seed, (name, pixels, _) in enumerate(STANDARD):
            sources[name] = distinct_image(pixels, seed)
            png = io.BytesIO()
            sources[name].save(png, format="PNG")
            files[name] = png.getvalue()
        packed, listing = self.pack("App", files)

        icns = IcnsImagePlugin.IcnsFile(io.BytesIO(packed))
        self.assertEqual(sorted(icns.itersizes()),
                         sorted(size for _, _, size in STANDARD))
        for name, pixels, size in STANDARD:
            with self.subTest(reader="Pillow", name=name):
                image = Image.open(io.BytesIO(packed))
                image.size = size
                image.load()
                self.assertEqual(image.size, (pixels, pixels))
                self.assertEqual(image.convert("RGBA").tobytes(),
                                 sources[name].tobytes())

        # Qt yields the images in element order, which is listing order.
        app = QGuiApplication.instance() or QGuiApplication([])
        self.assertIsNotNone(app)
        data = QByteArray(packed)
        buffer = QBuffer(data)
        reader = QImageReader(buffer, b"icns")
        self.assertTrue(reader.canRead())
        self.assertEqual(reader.imageCount(), len(STANDARD))
        pixels_of = {name: pixels for name, pixels, _ in STANDARD}
        for index, name in enumerate(listing):
            with self.subTest(reader="Qt", name=name):
                self.assertTrue(reader.jumpToImage(index))
                image = reader.read()
                self.assertFalse(image.isNull(), reader.errorString())
                self.assertEqual((image.width(), image.height()),
                                 (pixels_of[name], pixels_of[name]))


class ForeignFilesTest(PackingTest):
    """ICNS files made by other software, split into raw element files and
    packed again, come back with the same elements and a right length."""

    def repack(self, name, original):
        elements = parse(original)
        files = {"icon_data_" + kind.decode("latin-1"): data
                 for kind, data in elements}
        self.assertEqual(len(files), len(elements), "types repeat")
        packed, _ = self.pack(name, files)
        self.assertEqual(sorted(parse(packed)), sorted(elements))
        self.assertEqual(len(packed), len(original))
        return packed

    def test_corpus(self):
        for file_name, original in corpus_files(self):
            with self.subTest(file=file_name):
                packed = self.repack(file_name[:-5], original)
                self.assertEqual(
                    sorted(IcnsImagePlugin.IcnsFile(io.BytesIO(packed)).itersizes()),
                    sorted(IcnsImagePlugin.IcnsFile(io.BytesIO(original)).itersizes()))



class RoundTripTest(PackingTest):
    """icnsunpack, then icnspack, gives back the same elements but for a
    table of contents, which only its own file's layout makes true, and a
    file that icnsunpack -t calls sound."""

    def round_trip(self, name, original):
        files = self.unpack(name, original)
        packed, _ = self.pack(name + "-again", files)
        self.assertEqual(sorted(parse(packed)),
                         sorted(e for e in parse(original) if e[0] != b"TOC "))
        path = os.path.join(self.dir.name, name + "-again.icns")
        self.assert_sound(path)
        return files

    def test_corpus_lists_tests_and_round_trips(self):
        for file_name, original in corpus_files(self):
            with self.subTest(file=file_name):
                path = os.path.join(CORPUS, file_name)
                # Its advice, on full-bleed art that files made for older
                # systems draw, is all -l says on standard error.
                run = subprocess.run([ICNSUNPACK, "-l", path],
                                     capture_output=True, text=True)
                self.assertEqual(run.returncode, 0, run.stderr)
                for line in run.stderr.splitlines():
                    self.assertIn("its corners are opaque", line)
                listing = run.stdout
                count = len(parse(original))
                self.assertTrue(listing.startswith(
                    f"{path}: {len(original)} bytes, {count} elements\n"))
                self.assertEqual(len(listing.splitlines()), count + 2)
                self.assert_sound(path)
                self.round_trip(file_name[:-5], original)

    def test_fresh_iconset_comes_back_byte_for_byte(self):
        files = {}
        for seed, (name, pixels, _) in enumerate(STANDARD):
            png = io.BytesIO()
            distinct_image(pixels, seed).save(png, format="PNG")
            files[name] = png.getvalue()
        files["icon_data_TOC "] = b"TOC entries, not checked by packing"
        files["icon_data_ic04"] = b"ARGB" + bytes(range(256))
        files["icon_data_\xff\x01ab".encode("latin-1").decode(
            "utf-8", "surrogateescape")] = b""
        packed, _ = self.pack("Fresh", files)
        del files["icon_data_TOC "]
        self.assertEqual(self.unpack("Fresh", packed), files)


if __name__ == "__main__":
    ICNSPACK, ICNSUNPACK, CORPUS = (os.path.abspath(sys.argv[1]),
                                    os.path.abspath(sys.argv[2]), sys.argv[3])
    unittest.main(argv=sys.argv[:1], verbosity=2)
