#!/usr/bin/python3
"""icnsmake --shape measured from the outside: the outline against the
exponent-5 superellipse of Apple's grid, the plate, the shadow, the small
ARGB sizes; and, without it, non-square masters and the advice on
full-bleed art, from icnsmake and from icnsunpack -l.

Usage: shape_test.py ICNSMAKE ICNSUNPACK
Exits 77 (skipped) when Pillow is not installed.
"""
import math
import os
import subprocess
import sys
import tempfile
import unittest

try:
    from PIL import Image, ImageDraw
except ImportError as error:
    print(f"Skipped: the shape test, as Pillow is missing ({error}); "
          "install python3-pil")
    sys.exit(77)

ICNSMAKE = ICNSUNPACK = None
RED = (255, 0, 0, 255)
FULL_BLEED = "its corners are opaque"
# Apple's grid on a canvas of 1024: the outline's half-width.
RADIUS = 412


def plus_sign(colour=RED):
    """A glyph on transparency: a plus over 800 of 1024 pixels, no tile of
    its own."""
    logo = Image.new("RGBA", (1024, 1024), (0, 0, 0, 0))
    draw = ImageDraw.Draw(logo)
    draw.rectangle((112, 412, 912, 612), fill=colour)
    draw.rectangle((412, 112, 612, 912), fill=colour)
    return logo


def superellipse_radius(angle):
    """How far the outline lies from the centre along angle, at 1024."""
    c, s = abs(math.cos(angle)), abs(math.sin(angle))
    return RADIUS / (c ** 5 + s ** 5) ** 0.2


class ShapeTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)

    def path(self, name):
        return os.path.join(self.dir.name, name)

    def save(self, image, name):
        image.save(self.path(name))
        return name

    def make(self, source, *options, expect_err=""):
        """icnsmake on source with options; the .icns file's bytes."""
        run = subprocess.run([ICNSMAKE, "-o", "Out.icns", *options, source],
                             cwd=self.dir.name, capture_output=True)
        self.assertEqual((run.returncode, run.stderr.decode()),
                         (0, expect_err))
        with open(self.path("Out.icns"), "rb") as f:
            return f.read()

    def images(self, icns):
        """Every size of icns through icnsunpack -p, by file name."""
        with open(self.path("Made.icns"), "wb") as f:
            f.write(icns)
        run = subprocess.run([ICNSUNPACK, "-p", "-f", "Made.icns"],
                             cwd=self.dir.name, capture_output=True)
        self.assertEqual((run.returncode, run.stderr), (0, b""))
        images = {}
        for name in os.listdir(self.path("Made.iconset")):
            with Image.open(self.path("Made.iconset/" + name)) as image:
                images[name] = image.convert("RGBA")
        return images

    def check_test(self, icns):
        """What icnsunpack -t says of icns."""
        with open(self.path("Test.icns"), "wb") as f:
            f.write(icns)
        run = subprocess.run([ICNSUNPACK, "-t", "Test.icns"],
                             cwd=self.dir.name, capture_output=True)
        self.assertEqual(run.returncode, 0)
        return run.stderr.decode()

    def check_outline(self, image):
        """The body's edge, where the art's red covers half a pixel, along
        every direction, against the superellipse; with antialiasing."""
        pixels = image.load()

        def redness(x, y):
            r, _, _, a = pixels[x, y]
            return r * a / 255 / 255

        for degrees in range(0, 360, 3):
            angle = math.radians(degrees)
            dx, dy = math.cos(angle), math.sin(angle)
            for step in range(300 * 4, 600 * 4):
                distance = step / 4
                x, y = 512 + dx * distance, 512 + dy * distance
                if redness(int(x), int(y)) < 0.5:
                    break
            with self.subTest(angle=degrees):
                self.assertLess(abs(distance - superellipse_radius(angle)), 2)
        edge = [value for value in (redness(x, y) for y in range(1024)
                                    for x in range(1024)) if 0.1 < value < 0.9]
        self.assertGreater(len(edge), 1000, "edges not antialiased")

    def check_icon(self, images, centre=RED):
        """Clear corners and the art's centre at 1024 and, opaque, at 16
        and 32 pixels; the shadow below the body, not above it."""
        big = images["icon_512x512@2x.png"]
        self.assertEqual(big.size, (1024, 1024))
        for corner in ((0, 0), (1023, 0), (0, 1023), (1023, 1023)):
            self.assertEqual(big.getpixel(corner)[3], 0)
        self.assertEqual(big.getpixel((512, 512)), centre)
        # The shadow: below the body, not far above it, black.
        below = big.getpixel((512, 512 + RADIUS + 12))
        above = big.getpixel((512, 512 - RADIUS - 12))
        far_above = big.getpixel((512, 512 - RADIUS - 40))
        self.assertGreater(below[3], 10)
        self.assertEqual(below[:3], (0, 0, 0))
        self.assertGreater(below[3], 3 * above[3])
        self.assertEqual(far_above[3], 0)
        for name, pixels in (("icon_16x16.png", 16), ("icon_32x32.png", 32)):
            small = images[name]
            for corner in ((0, 0), (pixels - 1, 0), (0, pixels - 1),
                           (pixels - 1, pixels - 1)):
                self.assertEqual(small.getpixel(corner)[3], 0, name)
            self.assertEqual(small.getpixel((pixels // 2, pixels // 2))[3],
                             255, name)

    def test_geometry_of_every_kind_of_master(self):
        square = self.save(Image.new("RGBA", (1024, 1024), RED), "red.png")
        with open(self.path("red.svg"), "w") as f:
            f.write('<svg xmlns="http://www.w3.org/2000/svg" width="64" '
                    'height="64"><rect width="64" height="64" fill="#f00"/>'
                    '</svg>')
        for source in (square, "red.svg"):
            with self.subTest(source=source):
                icns = self.make(source, "--shape")
                images = self.images(icns)
                self.check_icon(images)
                self.check_outline(images["icon_512x512@2x.png"])
                self.assertEqual(self.check_test(icns), "")
                # The same bytes, run after run.
                self.assertEqual(self.make(source, "--shape"), icns)
        # A picture: its middle where the art's is, and the grid around it.
        picture = Image.new("RGBA", (1024, 1024), (30, 90, 160, 255))
        ImageDraw.Draw(picture).ellipse((312, 312, 712, 712), fill=RED)
        self.check_icon(self.images(self.make(self.save(picture, "art.png"),
                                              "--shape")))

    def test_each_image_of_an_iconset_is_fitted_into_its_own_body(self):
        os.mkdir(self.path("Own.iconset"))
        for name, pixels in (("icon_16x16.png", 16), ("icon_32x32.png", 32),
                             ("icon_512x512@2x.png", 1024)):
            Image.new("RGBA", (pixels, pixels), RED).save(
                self.path("Own.iconset/" + name))
        self.check_icon(self.images(self.make("Own.iconset", "--shape")))

    def test_plate(self):
        """A transparent logo lies on white, on --background, or on
        nothing with none; the point tried is in the body, off the logo."""
        logo = plus_sign()
        source = self.save(logo, "logo.png")
        for options, expected in ((("--shape",), (255, 255, 255, 255)),
                                  (("--shape", "--background", "#00FF0080"),
                                   (0, 255, 0, 128)),
                                  (("--shape", "--background=#123456"),
                                   (0x12, 0x34, 0x56, 255)),
                                  (("--shape", "--background", "none"),
                                   (0, 0, 0, 0))):
            with self.subTest(options=options):
                big = self.images(self.make(source, *options))[
                    "icon_512x512@2x.png"]
                self.assertEqual(big.getpixel((512, 512)), RED)
                got = big.getpixel((300, 300))
                if expected[3] == 0:
                    self.assertEqual(got[3], 0)
                else:
                    for channel in range(4):
                        self.assertLessEqual(abs(got[channel] -
                                                 expected[channel]), 1)

    def test_the_plate_never_hides_the_art(self):
        """A white logo on transparency gets a dark plate and a warning; a
        plate the user chose is kept, with a warning; art that shows
        nothing on its plate, or nothing at all, is an error."""
        source = self.save(plus_sign((255, 255, 255, 255)), "white.png")
        big = self.images(self.make(source, "--shape", expect_err=(
            "Warning: white.png: 100% of its art would vanish on a white "
            "plate, so the plate is #1E1E1E; --background chooses "
            "another\n")))["icon_512x512@2x.png"]
        self.assertEqual(big.getpixel((512, 512))[:3], (255, 255, 255))
        self.assertEqual(big.getpixel((300, 300)), (30, 30, 30, 255))
        self.make(source, "--shape", "--background", "#F8F8F8", expect_err=(
            "Warning: white.png: 100% of its art hardly shows on the plate "
            "given\n"))
        empty = self.save(Image.new("RGBA", (1024, 1024), (0, 0, 0, 0)),
                          "empty.png")
        for options, why in (((), "its art is transparent all over, so the "
                              "icon would show nothing"),
                             (("--shape", "--background", "none"), "its art "
                              "is transparent all over, so the icon would "
                              "show nothing")):
            run = subprocess.run([ICNSMAKE, "-o", "Blank.icns", *options,
                                  empty], cwd=self.dir.name,
                                 capture_output=True)
            self.assertEqual((run.returncode, run.stderr.decode()),
                             (255, f"Error: empty.png: {why}\n"))
            self.assertFalse(os.path.exists(self.path("Blank.icns")))

    def test_placement_by_visible_pixels(self):
        """A glyph on transparency sits inset at 70% of the body, whatever
        its canvas; --inset says otherwise; art with its own tile has the
        tile meet the body, with no ring of plate around it."""
        margin = Image.new("RGBA", (2048, 2048), (0, 0, 0, 0))
        margin.paste(plus_sign(), (200, 900))
        for name, image, options, share in (
                ("plus.png", plus_sign(), (), 0.7),
                ("margin.png", margin, (), 0.7),
                ("inset.png", plus_sign(), ("--inset", "50"), 0.5)):
            with self.subTest(name):
                big = self.images(self.make(self.save(image, name), "--shape",
                                            *options))["icon_512x512@2x.png"]
                row = [x for x in range(1024)
                       if big.getpixel((x, 512))[:3] == (255, 0, 0)]
                expected = 824 * share
                self.assertLessEqual(abs(row[-1] + 1 - row[0] - expected), 2)
                self.assertLessEqual(abs((row[0] + row[-1] + 1) / 2 - 512),
                                     1)
        tile = Image.new("RGBA", (1024, 1024), (0, 0, 0, 0))
        ImageDraw.Draw(tile).rounded_rectangle((60, 60, 963, 963), 200,
                                               fill=(0, 0, 255, 255))
        big = self.images(self.make(self.save(tile, "tile.png"), "--shape"))[
            "icon_512x512@2x.png"]
        # The tile's flat sides lie on the body's.
        self.assertEqual(big.getpixel((512, 102)), (0, 0, 255, 255))
        self.assertEqual(big.getpixel((102, 512)), (0, 0, 255, 255))
        # No white plate shows anywhere.
        self.assertFalse(any(big.getpixel((x, y))[:3] == (255, 255, 255) and
                             big.getpixel((x, y))[3] > 0
                             for x in range(0, 1024, 4)
                             for y in range(0, 1024, 4)))

    def test_no_plate_casts_the_arts_own_shadow(self):
        """With --background none the shadow comes from what is drawn: under
        the logo, not around the empty body."""
        logo = plus_sign()
        big = self.images(self.make(self.save(logo, "logo.png"), "--shape",
                                    "--background", "none"))[
            "icon_512x512@2x.png"]
        self.assertEqual(big.getpixel((512, 512)), RED)
        # Below the body and at its side, where an empty body's shadow was.
        self.assertEqual(big.getpixel((512, 935))[3], 0)
        self.assertEqual(big.getpixel((95, 512))[3], 0)
        # Just below the plus, inset to 70% of the body, its own shadow.
        self.assertGreater(big.getpixel((512, 512 + 289 + 8))[3], 10)
        self.assertEqual(big.getpixel((300, 300))[3], 0)

    def test_non_square_masters(self):
        """Centred on a transparent square of the longer side, with one
        warning, or fitted into the body with --shape."""
        logo = Image.new("RGBA", (560, 120), RED)
        source = self.save(logo, "logo.png")
        too_small = ("a 560x120 image gives the sizes of 16 to 512 pixels "
                     "only, and the Dock and Finder show 128 to 1024 pixels: "
                     "give a 1024x1024 image or an SVG\n")
        icns = self.make(source, expect_err=(
            "Warning: logo.png: 560x120, not square: centred on a 560x560 "
            "transparent square\n"
            "Warning: logo.png: " + too_small))
        big = self.images(icns)["icon_512x512.png"]
        self.assertEqual(big.getpixel((256, 256)), RED)
        self.assertEqual(big.getpixel((256, 10))[3], 0)
        top = min(y for y in range(512) if big.getpixel((256, y))[3] > 128)
        bottom = max(y for y in range(512) if big.getpixel((256, y))[3] > 128)
        self.assertLessEqual(abs((top + bottom) / 2 - 255.5), 1)
        # Opaque and not square, a photo: it covers the body, cropped about
        # its centre, or with --fit contain lies whole on the plate; too wide
        # for a square either way, which one warning says.
        too_wide = ("its art is 4.7 times as wide as tall, too wide for a "
                    "square icon: whole, it fills 21% of the square, and "
                    "filling it, it loses 79%; give a square mark of it "
                    "instead (its emblem alone, say)\n")
        shaped = self.images(self.make(source, "--shape", "--fit", "contain",
                                       expect_err=("Warning: logo.png: " +
                                                   too_wide +
                                                   "Warning: logo.png: " +
                                                   too_small)))[
            "icon_512x512.png"]
        self.assertEqual(shaped.getpixel((256, 256)), RED)
        self.assertEqual(shaped.getpixel((256, 140)), (255, 255, 255, 255))
        photo = Image.new("RGBA", (1800, 1200), (0, 0, 255, 255))
        ImageDraw.Draw(photo).rectangle((860, 560, 940, 640), fill=RED)
        covered = self.images(self.make(self.save(photo, "photo.png"),
                                        "--shape"))["icon_512x512@2x.png"]
        self.assertEqual(covered.getpixel((512, 512)), RED)
        for x, y in ((150, 512), (512, 150), (850, 850), (200, 820)):
            self.assertEqual(covered.getpixel((x, y)), (0, 0, 255, 255))

    def test_readme_picture_is_what_the_tools_make(self):
        """doc/shape.png and doc/kinds.png, as their script makes them now
        from their masters."""
        root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
        subprocess.run([sys.executable, os.path.join(root, "doc",
                                                     "make_shape_picture.py"),
                        os.path.dirname(ICNSMAKE), self.dir.name], check=True)
        for name in ("shape.png", "kinds.png"):
            with Image.open(self.path(name)) as ours, \
                    Image.open(os.path.join(root, "doc", name)) as readme:
                self.assertEqual(ours.size, readme.size)
                self.assertEqual(ours.tobytes(), readme.tobytes(),
                                 "run doc/make_shape_picture.py again")

    def test_full_bleed_advice(self):
        square = self.save(Image.new("RGBA", (1024, 1024), RED), "red.png")
        run = subprocess.run([ICNSMAKE, "-o", "Out.icns", square],
                             cwd=self.dir.name, capture_output=True)
        lines = run.stderr.decode().splitlines()
        self.assertEqual(run.returncode, 0)
        self.assertEqual(len(lines), 1)
        self.assertIn(FULL_BLEED, lines[0])
        self.assertIn("--shape", lines[0])
        with open(self.path("Out.icns"), "rb") as f:
            full_bleed = f.read()
        # Sound, so -t is silent; -l advises.
        self.assertEqual(self.check_test(full_bleed), "")
        run = subprocess.run([ICNSUNPACK, "-l", "Test.icns"],
                             cwd=self.dir.name, capture_output=True,
                             text=True)
        advice = run.stderr.splitlines()
        self.assertEqual((run.returncode, len(advice)), (0, 1), run.stderr)
        self.assertIn(FULL_BLEED, advice[0])
        self.assertIn("type 'ic10'", advice[0])
        # Meant so, or with clear corners: not a word.
        self.assertEqual(self.make(square, "--no-shape"), full_bleed)
        disc = Image.new("RGBA", (1024, 1024), (0, 0, 0, 0))
        ImageDraw.Draw(disc).ellipse((0, 0, 1023, 1023), fill=RED)
        clear = self.make(self.save(disc, "disc.png"))
        self.assertEqual(self.check_test(clear), "")
        self.assertEqual(self.check_test(self.make(square, "--shape")), "")


if __name__ == "__main__":
    ICNSMAKE, ICNSUNPACK = (os.path.abspath(a) for a in sys.argv[1:3])
    unittest.main(argv=sys.argv[:1], verbosity=2)
