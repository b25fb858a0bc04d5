#!/usr/bin/python3
"""Real masters from Debian's packages (tests/fixtures/masters, licences
there), each made into an icon as a designer would want it, measured by its
pixels: objects kept whole on the plate, tiles meeting the body, photos
covering it, a plate on which nothing of the art vanishes; banners and art
that vanishes on light or dark desktops said so; every size from a large
enough master, whatever share of it the art takes; the theme's drawing at
the share its sizes show; messages in the tool's own words.

Usage: art_test.py ICNSMAKE ICNSUNPACK
Exits 77 (skipped) when Pillow, GTK's or Qt's readers are not installed.
"""
import io
import os
import subprocess
import sys
import tempfile
import unittest

os.environ.setdefault("QT_QPA_PLATFORM", "offscreen")
os.environ.setdefault("XDG_RUNTIME_DIR", tempfile.mkdtemp())
try:
    from PIL import Image
    import gi
    gi.require_version("GdkPixbuf", "2.0")
    from gi.repository import GdkPixbuf
    from PyQt5.QtGui import QGuiApplication, QImage, QPainter
    from PyQt5.QtSvg import QSvgRenderer
except (ImportError, ValueError) as error:
    print(f"Skipped: the art test, as a reader is missing ({error}); "
          "install python3-pil, python3-gi, python3-pyqt5.qtsvg")
    sys.exit(77)

ICNSMAKE = ICNSUNPACK = None
MASTERS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures",
                       "masters")
WHITE, DARK = (255, 255, 255, 255), (30, 30, 30, 255)
# The body of a canvas of 1024 in Apple's grid.
BODY = (100, 924)


def near(a, b, tolerance=3):
    return all(abs(x - y) <= tolerance for x, y in zip(a, b))


def box_of(image, differs):
    """The box (left, top, right, bottom) of the pixels for which differs
    is true, or None."""
    width, height = image.size
    pixels = image.load()
    found = [(x, y) for y in range(height) for x in range(width)
             if differs(pixels[x, y])]
    if not found:
        return None
    xs, ys = [p[0] for p in found], [p[1] for p in found]
    return min(xs), min(ys), max(xs) + 1, max(ys) + 1


class ArtTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.app = QGuiApplication.instance() or QGuiApplication([])

    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)
        self.work = self.dir.name

    def path(self, *names):
        return os.path.join(self.work, *names)

    def make(self, master, *options):
        """icnsmake --shape of master into an .icns, an .ico and a theme;
        its warnings, and the .icns's images by pixel size."""
        run = subprocess.run(
            [ICNSMAKE, "--shape", "-f", "-o", "App.icns", "-o", "App.ico",
             "-o", "hicolor", "--name", "app", *options,
             master if os.path.isabs(master) else os.path.join(MASTERS,
                                                               master)],
            cwd=self.work, capture_output=True, text=True)
        self.assertEqual(run.returncode, 0, run.stderr)
        subprocess.run([ICNSUNPACK, "-p", "-f", "App.icns"], cwd=self.work,
                       check=True, capture_output=True)
        images = {}
        for name in os.listdir(self.path("App.iconset")):
            if "@2x" in name:
                continue
            with Image.open(self.path("App.iconset", name)) as image:
                images[image.width] = image.convert("RGBA")
        for name in os.listdir(self.path("App.iconset")):
            if name == "icon_512x512@2x.png":
                with Image.open(self.path("App.iconset", name)) as image:
                    images[1024] = image.convert("RGBA")
        return run.stderr.splitlines(), images

    def test_what_the_art_is(self):
        """At the largest size made: an object whole on the plate at 70% of
        the body (or --inset's share), its own proportions kept; a tile
        meeting the body, no plate around it; a picture opaque to its
        edges covering the body."""
        for master, options, kind, share in (
                ("calculator.svg", (), "object", 0.7),
                ("calculator.svg", ("--inset", "50"), "object", 0.5),
                ("terminal.svg", (), "object", 0.7),
                ("vlc.png", (), "object", 0.7),
                ("2048.svg", (), "tile", 1),
                ("debian-circle.png", (), "tile", 1),
                ("debian-grub.jpg", (), "photo", 1)):
            with self.subTest(master=master, options=options):
                _, images = self.make(master, *options)
                side = max(images)
                icon = images[side]
                scale = side / 1024
                left, right = BODY[0] * scale, BODY[1] * scale
                middle = side // 2
                # 2% of the body in from its side, where an object leaves the
                # plate and a tile, whose box may hold a shadow below it,
                # has its own colour.
                inside = int(left + 0.02 * 824 * scale)
                edge = icon.getpixel((inside, middle))
                if kind == "object":
                    # The plate shows at the body's side; the art, whole,
                    # is the rest.
                    self.assertEqual(edge, WHITE)
                    art = box_of(icon, lambda p: p[3] == 255 and
                                 not near(p, WHITE, 2))
                    source = Image.open(os.path.join(MASTERS, master)) \
                        if master.endswith(".png") else None
                    longer = max(art[2] - art[0], art[3] - art[1])
                    self.assertLessEqual(abs(longer - share * 824 * scale),
                                         0.02 * side + 2, art)
                    self.assertGreaterEqual(art[0], left)
                    self.assertLessEqual(art[2], right)
                    if source is not None:
                        seen = source.convert("RGBA").getbbox()
                        ratio = (seen[2] - seen[0]) / (seen[3] - seen[1])
                        self.assertAlmostEqual(
                            (art[2] - art[0]) / (art[3] - art[1]), ratio,
                            delta=0.05)
                else:
                    # Art, not plate, at the body's sides: it meets them.
                    self.assertEqual(edge[3], 255)
                    self.assertFalse(near(edge, WHITE, 8), edge)
                    top = icon.getpixel((middle, inside))
                    self.assertFalse(near(top, WHITE, 8), top)

    def test_a_plate_on_which_nothing_vanishes(self):
        """White is the plate unless part of the art would vanish on it:
        then it is dark, and the part that would have vanished shows."""
        for master, plate, said in (
                ("calculator-symbolic.svg", WHITE, None),
                ("debian-emerald.png", DARK, "of its art would vanish on a "
                 "white plate, so the plate is #1E1E1E"),
                ("debian-spacefun.png", DARK, "of its art would vanish on a "
                 "white plate, so the plate is #1E1E1E"),
                ("debian-white.png", DARK, "100% of its art would vanish on "
                 "a white plate, so the plate is #1E1E1E")):
            with self.subTest(master):
                lines, images = self.make(master)
                icon = images[max(images)]
                scale = max(images) / 1024
                self.assertEqual(icon.getpixel((int(110 * scale),
                                                icon.height // 2)), plate)
                if said:
                    self.assertEqual(sum(said in line for line in lines), 1,
                                     lines)
                # The art's lightest part stands out from the plate.
                lightest = max((p for p in icon.getdata() if p[3] == 255),
                               key=sum)
                darkest = min((p for p in icon.getdata() if p[3] == 255),
                              key=sum)
                other = lightest if plate == DARK else darkest
                self.assertGreater(abs(sum(other[:3]) - sum(plate[:3])), 300)

    def test_shapes_and_desktops_said_once(self):
        """A banner gets one warning of its proportions; art that vanishes
        on light or dark desktops one line for its .ico and theme."""
        for master, wanted in (
                ("debian-spacefun.png", ["its art is 3.1 times as wide as "
                                         "tall, too wide for a square icon: "
                                         "whole, it fills 33% of the square",
                                         "so its .ico and theme sizes will "
                                         "vanish on light backgrounds"]),
                ("debian-white.png", ["its art is 5.3 times as wide as tall",
                                      "100% of its art hardly shows on "
                                      "white, so its .ico and theme sizes "
                                      "will vanish on light backgrounds"]),
                ("calculator-symbolic.svg", ["100% of its art hardly shows "
                                             "on black, so its .ico and "
                                             "theme sizes will vanish on "
                                             "dark backgrounds"]),
                ("calculator.svg", [])):
            with self.subTest(master):
                lines, _ = self.make(master)
                for text in wanted:
                    self.assertEqual(sum(text in line for line in lines), 1,
                                     lines)
                self.assertFalse(any("times as" in line or "backgrounds" in
                                     line for line in lines) and not wanted,
                                 lines)

    def test_every_size_the_master_has_pixels_for(self):
        """A 1024-pixel master whose art is a glyph 40% of its canvas gives
        every size; a smaller one every size up to its own, the message
        speaking of its pixels; a 6000x4000 photo is named at its size."""
        # The glyph, as the tools themselves draw it at 512, at 40%.
        run = subprocess.run([ICNSMAKE, "-o", "glyph/hicolor", "--name",
                              "glyph", os.path.join(MASTERS,
                                                    "calculator-symbolic.svg")],
                             cwd=self.work, capture_output=True)
        self.assertEqual(run.returncode, 0, run.stderr)
        master = Image.new("RGBA", (1024, 1024), (0, 0, 0, 0))
        with Image.open(self.path("glyph", "hicolor", "512x512", "apps",
                                  "glyph.png")) as glyph:
            glyph = glyph.convert("RGBA").resize((410, 410), Image.LANCZOS)
        master.paste(glyph, (307, 307), glyph)
        master.save(self.path("glyph.png"))
        lines, images = self.make(self.path("glyph.png"))
        self.assertIn(1024, images)
        self.assertFalse([line for line in lines if "gives the sizes" in
                          line], lines)
        lines, images = self.make("vlc.png")
        self.assertEqual(max(images), 256)
        self.assertTrue(os.path.exists(self.path("hicolor", "256x256", "apps",
                                                 "app.png")))
        self.assertIn("a 256x256 image gives the sizes of 16 to 256 pixels "
                      "only", lines[0])
        Image.new("RGB", (6000, 4000), (40, 120, 60)).save(
            self.path("big.jpg"), quality=50)
        run = subprocess.run([ICNSMAKE, "-o", "Big.icns", "big.jpg"],
                             cwd=self.work, capture_output=True, text=True)
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertIn("Warning: big.jpg: 6000x4000, not square: centred on a "
                      "6000x6000 transparent square", run.stderr)

    def test_messages_in_the_tools_own_words(self):
        """libpng's word on a colour profile it dislikes reaches nobody."""
        lines, _ = self.make("openjdk-17.png")
        self.assertEqual(len(lines), 2, lines)
        for line in lines:
            self.assertIn("a 48x48 image gives the sizes of 16 to", line)

    def test_the_themes_drawing_shows_what_its_sizes_show(self):
        """Drawn by GTK's loader and by Qt's renderer at any size, the
        scalable icon's art takes the square as the PNG size nearest does."""
        for master in ("calculator.svg", "terminal.svg",
                       "calculator-symbolic.svg"):
            with self.subTest(master):
                self.make(master)
                drawing = self.path("hicolor", "scalable", "apps", "app.svg")
                with Image.open(self.path("hicolor", "128x128", "apps",
                                          "app.png")) as png:
                    expected = png.getbbox()
                for size, renderer in ((128, self.gtk), (128, self.qt),
                                       (96, self.gtk), (192, self.qt)):
                    seen = renderer(drawing, size).getbbox()
                    want = [v * size / 128 for v in expected]
                    self.assertTrue(near(seen, want, 2 + size / 64),
                                    (size, renderer, seen, want))

    @staticmethod
    def gtk(path, size):
        pixbuf = GdkPixbuf.Pixbuf.new_from_file_at_size(path, size, size)
        _, data = pixbuf.save_to_bufferv("png", [], [])
        return Image.open(io.BytesIO(data)).convert("RGBA")

    @staticmethod
    def qt(path, size):
        image = QImage(size, size, QImage.Format_ARGB32)
        image.fill(0)
        painter = QPainter(image)
        QSvgRenderer(path).render(painter)
        painter.end()
        bits = image.bits()
        bits.setsize(size * size * 4)
        return Image.frombuffer("RGBA", (size, size), bytes(bits), "raw",
                                "BGRA", 0, 1)


if __name__ == "__main__":
    ICNSMAKE, ICNSUNPACK = (os.path.abspath(a) for a in sys.argv[1:3])
    unittest.main(argv=sys.argv[:1], verbosity=2)
