#!/usr/bin/python3
"""icnsunpack -p checked pixel for pixel against decoders it has nothing in
common with: Pillow and gdk-pixbuf for run-length images and their masks,
Qt's image plugin for classic icons, Pillow and FFmpeg's own JPEG 2000
decoder for JPEG 2000, and for ARGB, which none of them reads, a published
known-answer file and the same pixels stored as run-length RGB and mask.

Usage: images_test.py ICNSUNPACK CORPUS_DIR
Exits 77 (skipped) when a reader is not installed.
"""
import io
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
    from PIL import Image, IcnsImagePlugin
    from PyQt5.QtCore import QBuffer, QByteArray, QIODevice
    from PyQt5.QtGui import QGuiApplication, QImage, QImageReader
except ImportError as error:
    print(f"Skipped: the images test, as a reader is missing ({error}); "
          "install python3-pil, python3-pyqt5 and qt5-image-formats-plugins")
    sys.exit(77)

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from icns_craft import container, element, run_length  # noqa: E402

ICNSUNPACK = CORPUS = None


def picture(pixels, seed, opaque=False):
    """An RGBA image with long runs (a square, a flat band), gradients and
    noise, different for every seed."""
    rng = random.Random(seed)
    image = Image.new("RGBA", (pixels, pixels))
    image.putdata([
        ((x * 255 // pixels + seed * 40) % 256, (y * 255 // pixels) % 256,
         rng.randrange(256) if y % 5 == 0 else 90,
         255 if opaque else (0 if x < pixels // 8 else (x * 7 + y) % 256))
        for y in range(pixels) for x in range(pixels)])
    side = max(2, pixels // 3)
    image.paste((rng.randrange(256), 200, 10, 255), (2, 2, 2 + side, 2 + side))
    return image


def channels(image):
    return [image.getchannel(name).tobytes() for name in "RGBA"]


def same_where_seen(ours, theirs):
    """Pixels equal, but for the colour under full transparency, which a
    reader may drop."""
    if len(ours) != len(theirs):
        return False
    for i in range(0, len(ours), 4):
        if ours[i + 3] != theirs[i + 3]:
            return False
        if ours[i + 3] and ours[i:i + 3] != theirs[i:i + 3]:
            return False
    return True


class ImagesTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)

    def unpack(self, data, warnings=b""):
        """-p on data; the iconset's files as RGBA bytes by name, each read
        by Pillow and checked to be 8-bit RGBA, and the raw files."""
        path = os.path.join(self.dir.name, "Test.icns")
        with open(path, "wb") as f:
            f.write(data)
        run = subprocess.run([ICNSUNPACK, "-p", "-f", path], cwd=self.dir.name,
                             capture_output=True)
        self.assertEqual((run.returncode, run.stdout, run.stderr),
                         (0, b"", warnings))
        iconset = os.path.join(self.dir.name, "Test.iconset")
        pixels, raw = {}, {}
        for name in os.listdir(iconset):
            with open(os.path.join(iconset, name), "rb") as f:
                raw[name] = f.read()
            image = Image.open(io.BytesIO(raw[name]))
            self.assertEqual(image.format, "PNG")
            pixels[name] = image.convert("RGBA").tobytes()
        return pixels, raw

    def pillow(self, data, size):
        image = Image.open(io.BytesIO(data))
        image.size = size
        image.load()
        return image.convert("RGBA").tobytes()

    def gdk_pixbuf(self, data):
        """The one image of data as gdk-pixbuf's ICNS loader reads it."""
        tool = shutil.which("gdk-pixbuf-pixdata")
        if tool is None:
            print("Skipped: comparing with gdk-pixbuf, whose "
                  "gdk-pixbuf-pixdata is not installed")
            return None
        source = os.path.join(self.dir.name, "gdk.icns")
        target = os.path.join(self.dir.name, "gdk.pixdata")
        with open(source, "wb") as f:
            f.write(data)
        subprocess.run([tool, source, target], check=True)
        with open(target, "rb") as f:
            pixdata = f.read()
        magic, _, kind, stride, width, height = struct.unpack(
            ">4sIIIII", pixdata[:24])
        self.assertEqual((magic, kind), (b"GdkP", 0x01010002))  # Raw RGBA.
        self.assertEqual(stride, 4 * width)
        return pixdata[24:24 + stride * height]

    def test_run_length_with_masks(self):
        for seed, (kind, mask, pixels, pillow_size) in enumerate([
                (b"is32", b"s8mk", 16, (16, 16, 1)),
                (b"il32", b"l8mk", 32, (32, 32, 1)),
                (b"ih32", b"h8mk", 48, None),
                (b"it32", b"t8mk", 128, (128, 128, 1))]):
            with self.subTest(kind=kind):
                source = picture(pixels, seed)
                r, g, b, a = channels(source)
                lead = b"\0\0\0\0" if kind == b"it32" else b""
                data = container(element(
                    kind, lead + run_length(r) + run_length(g) +
                    run_length(b)), element(mask, a))
                name = f"icon_{pixels}x{pixels}.png"
                ours, _ = self.unpack(data)
                self.assertEqual(list(ours), [name])
                self.assertEqual(ours[name], source.tobytes())
                if pillow_size:
                    self.assertTrue(same_where_seen(
                        ours[name], self.pillow(data, pillow_size)))
                theirs = self.gdk_pixbuf(data)
                if theirs is not None:
                    self.assertTrue(same_where_seen(ours[name], theirs))
                # Without its mask, opaque.
                ours, _ = self.unpack(container(element(
                    kind, lead + run_length(r) + run_length(g) +
                    run_length(b))))
                self.assertEqual(ours[name], source.convert("RGB").convert(
                    "RGBA").tobytes())

    def test_corpus_legacy_images(self):
        if not CORPUS or not os.path.isdir(CORPUS):
            print(f"Skipped: the corpus files, as there is no folder {CORPUS}")
            self.skipTest("no corpus")
        for file_name in ("pillow.icns", "pillow2.icns"):
            with open(os.path.join(CORPUS, file_name), "rb") as f:
                data = f.read()
            ours, _ = self.unpack(data)
            for size in IcnsImagePlugin.IcnsFile(io.BytesIO(data)).itersizes():
                name = (f"icon_{size[0]}x{size[1]}.png" if size[2] == 1 else
                        f"icon_{size[0]}x{size[1]}@2x.png")
                with self.subTest(file=file_name, name=name):
                    self.assertTrue(same_where_seen(ours[name],
                                                    self.pillow(data, size)))

    def test_classic_icons_against_qt(self):
        app = QGuiApplication.instance() or QGuiApplication([])
        self.assertIsNotNone(app)
        rng = random.Random(4)
        for kinds, pixels, name in [
                ((b"ics#", b"ics4", b"ics8"), 16, "icon_16x16.png"),
                ((b"ICN#", b"icl4", b"icl8"), 32, "icon_32x32.png"),
                ((b"ich#", b"ich4", b"ich8"), 48, "icon_48x48.png")]:
            count = pixels * pixels
            one_bit = bytes(rng.randrange(256) for _ in range(count // 4))
            for kind, size in ((kinds[0], 0), (kinds[1], count // 2),
                               (kinds[2], count)):
                with self.subTest(kind=kind):
                    elements = [element(kinds[0], one_bit)]
                    if size:
                        elements.insert(0, element(kind, bytes(
                            rng.randrange(256) for _ in range(size))))
                    data = container(*elements)
                    ours, _ = self.unpack(data)
                    self.assertEqual(list(ours), [name])
                    # Qt reads each element as an image, the first here.
                    array = QByteArray(data)
                    buffer = QBuffer(array)
                    buffer.open(QIODevice.ReadOnly)
                    reader = QImageReader(buffer, b"icns")
                    image = reader.read().convertToFormat(
                        QImage.Format_RGBA8888)
                    self.assertEqual((image.width(), image.height()),
                                     (pixels, pixels), reader.errorString())
                    bits = image.constBits()
                    bits.setsize(image.sizeInBytes())
                    self.assertTrue(same_where_seen(ours[name], bytes(bits)))

    def test_jpeg2000_against_pillow_and_ffmpeg(self):
        if not CORPUS or not os.path.isdir(CORPUS):
            print(f"Skipped: JPEG 2000, as there is no corpus folder {CORPUS}")
            self.skipTest("no corpus")
        ffmpeg = shutil.which("ffmpeg")
        if ffmpeg is None:
            print("Skipped: comparing JPEG 2000 with FFmpeg, not installed")
        with open(os.path.join(CORPUS, "pillow3.icns"), "rb") as f:
            data = f.read()
        ours, _ = self.unpack(data)
        at = 8
        while at < len(data):
            kind, length = struct.unpack(">4sI", data[at:at + 8])
            stream, at = data[at + 8:at + length], at + length
            if kind == b"TOC ":
                continue
            pixels = {b"ic07": 128, b"ic08": 256, b"ic09": 512, b"ic10": 1024,
                      b"ic11": 32, b"ic12": 64, b"ic13": 256,
                      b"ic14": 512}[kind]
            name = {b"ic07": "icon_128x128.png", b"ic08": "icon_256x256.png",
                    b"ic09": "icon_512x512.png",
                    b"ic10": "icon_512x512@2x.png",
                    b"ic11": "icon_16x16@2x.png", b"ic12": "icon_32x32@2x.png",
                    b"ic13": "icon_128x128@2x.png",
                    b"ic14": "icon_256x256@2x.png"}[kind]
            with self.subTest(kind=kind):
                pillow = Image.open(io.BytesIO(stream)).convert("RGBA")
                self.assertEqual(pillow.size, (pixels, pixels))
                self.assertEqual(ours[name], pillow.tobytes())
                if ffmpeg:
                    decoded = subprocess.run(
                        [ffmpeg, "-v", "error", "-c:v", "jpeg2000", "-i", "-",
                         "-f", "rawvideo", "-pix_fmt", "rgba", "-"],
                        input=stream, capture_output=True, check=True).stdout
                    self.assertEqual(len(decoded), len(ours[name]))
                    # Two decoders may round the wavelet differently.
                    worst = max(abs(x - y) for x, y in zip(ours[name], decoded))
                    self.assertLessEqual(worst, 2)

    def test_argb(self):
        # The published 16x16 opaque blue ARGB element.
        known = bytes.fromhex("69636E7300000024696330340000001C41524742"
                              "FFFFFBFFFF00FB00FF00FB00FFFFFBFF")
        ours, _ = self.unpack(known)
        self.assertEqual(ours, {"icon_16x16.png": bytes([0, 0, 255, 255]) * 256})
        # ARGB and the same pixels as run-length RGB with a mask, read by
        # Pillow, agree.
        for seed, (kind, rgb_kind, mask, pixels) in enumerate([
                (b"ic04", b"is32", b"s8mk", 16),
                (b"ic05", b"il32", b"l8mk", 32)]):
            with self.subTest(kind=kind):
                r, g, b, a = channels(picture(pixels, seed + 10))
                argb = container(element(kind, b"ARGB" + run_length(a) +
                                         run_length(r) + run_length(g) +
                                         run_length(b)))
                legacy = container(element(rgb_kind, run_length(r) +
                                           run_length(g) + run_length(b)),
                                   element(mask, a))
                name = f"icon_{pixels}x{pixels}.png"
                ours, _ = self.unpack(argb)
                self.assertTrue(same_where_seen(
                    ours[name], self.pillow(legacy, (pixels, pixels, 1))))

    def test_png_data_goes_in_as_it_is(self):
        png = io.BytesIO()
        picture(32, 3).save(png, format="PNG")
        _, raw = self.unpack(container(element(b"ic11", png.getvalue())))
        self.assertEqual(raw, {"icon_16x16@2x.png": png.getvalue()})


if __name__ == "__main__":
    ICNSUNPACK, CORPUS = os.path.abspath(sys.argv[1]), sys.argv[2]
    unittest.main(argv=sys.argv[:1], verbosity=2)
