#!/usr/bin/python3
"""icnsmake's Windows .ico and Linux icon theme, read by the programs that
show them: Pillow, Qt's image plugins, ImageMagick and gdk-pixbuf read each
entry of the .ico at its own size; GTK's icon theme finds the icon at every
size of the tree, with hicolor's own index.theme; Windows's icon loader,
under Wine, picks each size's own entry (with --wine). Also the art drawn
flat, the outputs written together or not at all, and icnsunpack -l and -t
of .ico files.

Usage: desktops_test.py ICNSMAKE ICNSUNPACK SAMPLE_SVG [--wine PROBE_EXE]
                        [TEST...]
Exits 77 (skipped) when a reader is not installed.
"""
import io
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

os.environ.setdefault("QT_QPA_PLATFORM", "offscreen")
os.environ.setdefault("XDG_RUNTIME_DIR", tempfile.mkdtemp())
HICOLOR_INDEX = "/usr/share/icons/hicolor/index.theme"
try:
    from PIL import Image
    from PyQt5.QtGui import QGuiApplication, QImageReader
    import gi
    gi.require_version("Gtk", "3.0")
    gi.require_version("GdkPixbuf", "2.0")
    from gi.repository import GdkPixbuf, Gtk
except (ImportError, ValueError) as error:
    print(f"Skipped: the desktops test, as a reader is missing ({error}); "
          "install python3-pil, python3-pyqt5, python3-gi and "
          "gir1.2-gtk-3.0")
    sys.exit(77)
if shutil.which("identify") is None or not os.path.exists(HICOLOR_INDEX):
    print("Skipped: the desktops test, as ImageMagick or hicolor's "
          "index.theme is missing (imagemagick, hicolor-icon-theme)")
    sys.exit(77)

ICNSMAKE = ICNSUNPACK = SAMPLE_SVG = WINE_PROBE = None
ICO_SIZES = [16, 20, 24, 30, 32, 36, 40, 48, 64, 256]
THEME_SIZES = [16, 22, 24, 32, 48, 64, 128, 256, 512]


def run(*args, cwd=None):
    return subprocess.run(list(args), cwd=cwd, capture_output=True,
                          text=True, errors="replace")


def png_bytes(image):
    out = io.BytesIO()
    image.save(out, "PNG")
    return out.getvalue()


def ico_entries(data):
    """The .ico's entries: (width, height, image bytes), in file order."""
    count = struct.unpack_from("<H", data, 4)[0]
    entries = []
    for i in range(count):
        w, h, _, _, _, _, length, offset = struct.unpack_from(
            "<BBBBHHII", data, 6 + 16 * i)
        entries.append((w or 256, h or 256, data[offset:offset + length]))
    return entries


def one_entry_ico(width, height, image):
    """An .ico of one entry, for a reader that reads only one."""
    head = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", width % 256, height % 256, 0, 0, 1, 32,
                        len(image), 22)
    return head + entry + image


def same_pixels(a, b, tolerance=1):
    a, b = a.convert("RGBA"), b.convert("RGBA")
    if a.size != b.size:
        return False
    for p, q in zip(a.getdata(), b.getdata()):
        if p[3] == 0 and q[3] == 0:
            continue
        if any(abs(x - y) > tolerance for x, y in zip(p, q)):
            return False
    return True


def qt_image(image):
    """A QImage as a Pillow image."""
    from PyQt5.QtCore import QBuffer, QIODevice
    buffer = QBuffer()
    buffer.open(QIODevice.WriteOnly)
    image.save(buffer, "PNG")
    return Image.open(io.BytesIO(bytes(buffer.data())))


class DesktopsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.app = QGuiApplication.instance() or QGuiApplication([])

    def setUp(self):
        self.work = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.work)

    def path(self, *names):
        return os.path.join(self.work, *names)

    def make(self, *args):
        return run(ICNSMAKE, *args, cwd=self.work)

    def glyph_master(self):
        """A 1024-pixel master whose art, a 600x400 rectangle of two
        colours, lies off centre on transparency."""
        master = Image.new("RGBA", (1024, 1024), (0, 0, 0, 0))
        master.paste((200, 30, 30, 255), (100, 300, 400, 700))
        master.paste((30, 30, 200, 255), (400, 300, 700, 700))
        path = self.path("Glyph.png")
        master.save(path)
        return path

    def test_every_reader_reads_every_entry_at_its_own_size(self):
        """Pillow, Qt, ImageMagick and gdk-pixbuf read each entry of the
        .ico, bitmaps with their mask and the 256 as PNG, and see the
        pixels of the theme's PNG file of the same size."""
        result = self.make("-o", "App.ico", "-o", "hicolor", "--name", "app",
                           SAMPLE_SVG)
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(self.path("App.ico"), "rb") as f:
            data = f.read()
        self.assertEqual(struct.unpack_from("<HHH", data), (0, 1, 10))
        entries = ico_entries(data)
        self.assertEqual([w for w, _, _ in entries], ICO_SIZES)
        for width, height, image in entries:
            self.assertEqual(image[:8] == b"\x89PNG\r\n\x1a\n",
                             width == 256, width)
        pillow = Image.open(self.path("App.ico"))
        self.assertEqual(sorted(pillow.info["sizes"]),
                         [(n, n) for n in ICO_SIZES])
        reader = QImageReader(self.path("App.ico"))
        self.assertEqual(reader.imageCount(), len(ICO_SIZES))
        qt_sizes = []
        for index in range(reader.imageCount()):
            reader.jumpToImage(index)
            qt_sizes.append(qt_image(reader.read()))
        identify = run("identify", "-format", "%w %h\n", self.path("App.ico"))
        self.assertEqual(identify.returncode, 0, identify.stderr)
        self.assertEqual(identify.stdout.split("\n")[:-1],
                         [f"{n} {n}" for n in ICO_SIZES])
        for index, (width, height, image) in enumerate(entries):
            with self.subTest(size=width):
                theme = os.path.join(self.work, "hicolor",
                                     f"{width}x{width}", "apps", "app.png")
                pillow = Image.open(self.path("App.ico"))
                pillow.size = (width, height)
                pillow.load()
                magick = Image.open(io.BytesIO(run_bytes(
                    "convert", f"{self.path('App.ico')}[{index}]", "png:-")))
                readers = [("Qt", qt_sizes[index]), ("ImageMagick", magick)]
                # gdk-pixbuf's ICO loader reads bitmaps only, which is why
                # every size below 256 is one.
                if width < 256:
                    single = self.path(f"one_{width}.ico")
                    with open(single, "wb") as f:
                        f.write(one_entry_ico(width, height, image))
                    pixbuf = GdkPixbuf.Pixbuf.new_from_file(single)
                    readers.append(("gdk-pixbuf", Image.frombytes(
                        "RGBA", (pixbuf.get_width(), pixbuf.get_height()),
                        pixbuf.read_pixel_bytes().get_data(), "raw", "RGBA",
                        pixbuf.get_rowstride())))
                for name, read in readers:
                    self.assertEqual(read.size, (width, height), name)
                    self.assertTrue(same_pixels(pillow, read), name)
                if os.path.exists(theme):
                    self.assertTrue(same_pixels(pillow, Image.open(theme), 0))
        # Whole, gdk-pixbuf takes the largest entry it reads.
        self.assertEqual(GdkPixbuf.Pixbuf.new_from_file(
            self.path("App.ico")).get_width(), 64)
        result = run(ICNSUNPACK, "-t", self.path("App.ico"))
        self.assertEqual((result.returncode, result.stderr), (0, ""))

    def test_the_art_is_trimmed_contained_and_sharp(self):
        """No body, plate or shadow, even with --shape for the .icns: the
        art's visible box fills the square's width, centred, its edges on
        whole pixels: the pixel inside an edge nearly opaque, the one
        outside nearly clear, where half a pixel off would blur both."""
        master = self.glyph_master()
        result = self.make("--shape", "-o", "A.icns", "-o", "A.ico", "-o",
                           "hicolor", master)
        self.assertEqual(result.returncode, 0, result.stderr)
        for size in (16, 22, 32, 48, 256, 512):
            with self.subTest(size=size):
                icon = Image.open(self.path(
                    "hicolor", f"{size}x{size}", "apps", "Glyph.png"))
                self.assertEqual(icon.size, (size, size))
                alpha = icon.getchannel("A")
                # 600x400 contained: the width whole, the height two thirds.
                top = round((size - size * 400 / 600) / 2)
                bottom = round(top + size * 400 / 600)
                middle = size // 2
                self.assertGreaterEqual(alpha.getpixel((0, middle)), 224)
                self.assertGreaterEqual(alpha.getpixel((size - 1, middle)),
                                        224)
                self.assertLessEqual(alpha.getpixel((middle, 0)), 2)
                self.assertLessEqual(alpha.getpixel((middle, top - 1)), 24)
                self.assertGreaterEqual(alpha.getpixel((middle, top)), 224)
                self.assertLessEqual(alpha.getpixel((middle, bottom)), 170)
                self.assertLessEqual(alpha.getpixel((0, 0)), 2)  # No plate.
                red, _, blue, _ = icon.getpixel((size // 4, middle))
                self.assertGreater(red, blue)
        # The .icns drew it into Apple's grid, with its plate.
        unpacked = self.path("A.iconset")
        result = run(ICNSUNPACK, "-p", "-d", self.work, self.path("A.icns"))
        self.assertEqual(result.returncode, 0, result.stderr)
        grid = Image.open(os.path.join(unpacked, "icon_128x128.png"))
        self.assertEqual(grid.getpixel((64, 20))[3], 255)
        # The .ico's bitmaps carry their mask where the art is see-through.
        with open(self.path("A.ico"), "rb") as f:
            entries = ico_entries(f.read())
        _, _, bitmap = entries[0]
        mask = bitmap[40 + 16 * 16 * 4:]
        top_row_of_mask = mask[15 * 4:15 * 4 + 2]  # Rows run bottom first.
        self.assertEqual(top_row_of_mask, b"\xff\xff")
        middle_row = mask[8 * 4:8 * 4 + 2]
        self.assertEqual(middle_row, b"\x00\x00")

    def test_gtk_finds_the_icon_at_every_size_of_the_tree(self):
        """The tree holds exactly hicolor's sizes, each a size its own
        index.theme declares; GTK's lookup finds each, and the drawing for
        the scalable size. Other icons in the tree stay."""
        other = self.path("hicolor", "48x48", "apps", "other.png")
        os.makedirs(os.path.dirname(other))
        Image.new("RGBA", (48, 48), (1, 2, 3, 255)).save(other)
        with open(other, "rb") as f:
            other_bytes = f.read()
        result = self.make("-o", "hicolor/", "--name", "org.example.App",
                           SAMPLE_SVG)
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(HICOLOR_INDEX) as f:
            declared = f.read()
        made = sorted(os.listdir(self.path("hicolor")))
        self.assertEqual(made, sorted([f"{n}x{n}" for n in THEME_SIZES] +
                                      ["scalable"]))
        for folder in made:
            self.assertIn(f"[{folder}/apps]", declared)
        with open(other, "rb") as f:
            self.assertEqual(f.read(), other_bytes)
        # The drawing's own bytes, but for its root's size and viewBox.
        with open(SAMPLE_SVG, "rb") as f, open(self.path(
                "hicolor", "scalable", "apps", "org.example.App.svg"),
                "rb") as g:
            own, scalable = f.read(), g.read()
        root = own.index(b"<svg")
        self.assertEqual(scalable[:root], own[:root])
        self.assertEqual(scalable[scalable.index(b">", root):],
                         own[own.index(b">", root):])
        shutil.copy(HICOLOR_INDEX, self.path("hicolor", "index.theme"))
        theme = Gtk.IconTheme.new()
        theme.set_search_path([self.work])
        theme.set_custom_theme("hicolor")
        for size in THEME_SIZES:
            info = theme.lookup_icon("org.example.App", size,
                                     Gtk.IconLookupFlags.NO_SVG)
            self.assertIsNotNone(info, size)
            self.assertEqual(info.get_filename(), self.path(
                "hicolor", f"{size}x{size}", "apps", "org.example.App.png"))
            self.assertEqual(info.load_icon().get_width(), size)
        # No PNG file is of this size; the scalable one is nearest.
        info = theme.lookup_icon("org.example.App", 100,
                                 Gtk.IconLookupFlags.FORCE_SVG)
        self.assertTrue(info.get_filename().endswith(".svg"))

    def test_the_drawing_stays_out_where_it_draws_from_outside(self):
        """A drawing that names another file, or has text, is no scalable
        icon: one warning, and its PNG sizes only. A name of no icon is
        refused, the source's stem is the default."""
        cases = {
            "Linked.svg": '<image href="photo.png" width="8" height="8"/>',
            "Styled.svg": '<rect width="8" height="8" fill="url(o.svg#g)"/>',
            "Worded.svg": '<rect width="8" height="8"/><text>A</text>',
        }
        for name, body in cases.items():
            with self.subTest(name=name):
                with open(self.path(name), "w") as f:
                    f.write('<svg xmlns="http://www.w3.org/2000/svg" '
                            'viewBox="0 0 8 8"><rect width="8" height="8" '
                            f'fill="#2a6"/>{body}</svg>')
                theme = self.path(name + ".d", "hicolor")
                result = self.make("-o", theme, name)
                self.assertEqual(result.returncode, 0, result.stderr)
                warnings = [line for line in result.stderr.splitlines()
                            if "not in the theme as a drawing" in line]
                self.assertEqual(len(warnings), 1, result.stderr)
                stem = name[:-4]
                self.assertFalse(os.path.exists(os.path.join(
                    theme, "scalable", "apps", stem + ".svg")))
                self.assertTrue(os.path.exists(os.path.join(
                    theme, "16x16", "apps", stem + ".png")))
        shutil.copy(self.glyph_master(), self.path("My App.png"))
        result = self.make("-o", "hicolor", "My App.png")
        self.assertEqual(result.returncode, 255)
        self.assertIn("give one with --name", result.stderr)
        result = self.make("--name", "../up", "-o", "hicolor", "My App.png")
        self.assertEqual(result.returncode, 255)
        self.assertIn("Option --name takes an icon's name", result.stderr)
        self.assertFalse(os.path.exists(self.path("hicolor")))

    def test_every_output_or_none(self):
        """A target that fails leaves every target of the run as it was,
        and no folder made for it; a file of another kind is kept unless
        -f says otherwise."""
        master = self.glyph_master()
        with open(self.path("Old.icns"), "wb") as f:
            f.write(b"icns\0\0\0\x08")
        with open(self.path("blocked"), "w") as f:
            f.write("a file where a folder would go")
        cases = [
            ("a theme under a file", ["-o", "blocked/x/hicolor"]),
            ("a theme's icon name taken by a folder",
             ["-o", "tree/hicolor", "--name", "taken"]),
            ("a file that is no .ico", ["-o", "notes.ico"]),
        ]
        os.makedirs(self.path("tree", "hicolor", "16x16", "apps",
                              "taken.png"))
        with open(self.path("notes.ico"), "w") as f:
            f.write("my notes")
        for label, args in cases:
            with self.subTest(label):
                before = sorted(os.walk(self.work))
                result = self.make("-o", "Old.icns", "-o", "New.ico", *args,
                                   master)
                self.assertEqual(result.returncode, 255, result.stderr)
                self.assertEqual(len(result.stderr.splitlines()), 1,
                                 result.stderr)
                with open(self.path("Old.icns"), "rb") as f:
                    self.assertEqual(f.read(), b"icns\0\0\0\x08")
                self.assertFalse(os.path.exists(self.path("New.ico")))
                self.assertEqual(sorted(os.walk(self.work)), before)
        result = self.make("-f", "-o", "notes.ico", master)
        self.assertEqual(result.returncode, 0, result.stderr)
        result = run(ICNSUNPACK, "-t", self.path("notes.ico"))
        self.assertEqual(result.returncode, 0, result.stderr)

    def test_an_iconsets_own_small_image_stands_as_its_size(self):
        """An iconset's own icon_32x32.png, drawn for that size, is the
        .ico's and the theme's 32; the sizes it lacks come from its
        largest image."""
        iconset = self.path("Own.iconset")
        os.mkdir(iconset)
        Image.new("RGBA", (512, 512), (0, 0, 255, 255)).save(
            os.path.join(iconset, "icon_512x512.png"))
        Image.new("RGBA", (32, 32), (255, 0, 0, 255)).save(
            os.path.join(iconset, "icon_32x32.png"))
        Image.new("RGBA", (32, 32), (0, 255, 0, 255)).save(
            os.path.join(iconset, "icon_16x16@2x.png"))
        result = self.make("-o", "Own.ico", "-o", "hicolor", iconset)
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(self.path("Own.ico"), "rb") as f:
            entries = {w: image for w, _, image in ico_entries(f.read())}
        # Bitmaps hold BGRA, rows bottom first.
        self.assertEqual(entries[32][40:44], b"\0\0\xff\xff")
        self.assertEqual(entries[24][40:44], b"\xff\0\0\xff")
        theme = Image.open(self.path("hicolor", "32x32", "apps", "Own.png"))
        self.assertEqual(theme.convert("RGBA").getpixel((5, 5)),
                         (255, 0, 0, 255))

    def test_a_small_master_gives_the_sizes_it_can(self):
        """Nothing is scaled up: a 48-pixel master gives the .ico up to 48,
        with one warning that says so; icnsunpack -t calls it sound, and -l
        advises of the sizes Windows will scale."""
        Image.new("RGBA", (48, 48), (40, 90, 200, 255)).save(
            self.path("Small.png"))
        result = self.make("-o", "Small.ico", "Small.png")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(len(result.stderr.splitlines()), 1, result.stderr)
        self.assertIn("for Windows and Linux", result.stderr)
        with open(self.path("Small.ico"), "rb") as f:
            self.assertEqual([w for w, _, _ in ico_entries(f.read())],
                             [16, 20, 24, 30, 32, 36, 40, 48])
        result = run(ICNSUNPACK, "-t", self.path("Small.ico"))
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        result = run(ICNSUNPACK, "-l", self.path("Small.ico"))
        self.assertEqual(result.returncode, 0)
        self.assertRegex(result.stderr, r"^Warning: .*Small.ico: no image of "
                         r"256x256, which Windows scales")


def run_bytes(*args):
    return subprocess.run(list(args), capture_output=True, check=True).stdout


class IcoCheckTest(unittest.TestCase):
    """icnsunpack -l and -t of .ico files made by hand."""

    def setUp(self):
        self.work = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.work)

    def ico(self, entries, images, count=None):
        """An .ico of entries (width, height, length or None, offset or
        None) and the images that follow the directory."""
        count = len(entries) if count is None else count
        data = struct.pack("<HHH", 0, 1, count)
        offset = 6 + 16 * len(entries)
        body = b""
        for (width, height, length, at), image in zip(entries, images):
            data += struct.pack("<BBBBHHII", width % 256, height % 256, 0, 0,
                                1, 32,
                                len(image) if length is None else length,
                                offset + len(body) if at is None else at)
            body += image
        return data + body

    @staticmethod
    def bitmap(pixels, rows=None, bits=32, compression=0, cut=0):
        rows = 2 * pixels if rows is None else rows
        header = struct.pack("<IiiHHIIiiII", 40, pixels, rows, 1, bits,
                             compression, 0, 0, 0, 0, 0)
        size = pixels * pixels * 4 + (pixels + 31) // 32 * 4 * pixels
        return header + b"\x80" * (size - cut)

    def test_list_and_test(self):
        png16 = png_bytes(Image.new("RGBA", (16, 16), (9, 9, 9, 255)))
        png32 = png_bytes(Image.new("RGBA", (32, 32), (9, 9, 9, 255)))
        png256 = png_bytes(Image.new("RGBA", (256, 256), (9, 9, 9, 255)))
        sound = self.ico([(16, 16, None, None), (32, 32, None, None)],
                         [self.bitmap(16), png32])
        cases = [
            ("sound", sound, 0, None),
            ("directory cut short", sound[:30], 1,
             "directory of 2 entries cut short"),
            ("an image past the end", sound[:-10], 1, "runs past the end"),
            ("an image over the directory",
             self.ico([(16, 16, None, 6)], [self.bitmap(16)]), 1,
             "lies over the directory"),
            ("images over each other",
             self.ico([(16, 16, None, None), (16, 16, None, 22 + 32)],
                      [self.bitmap(16), self.bitmap(16)]), 1,
             "lies over that of entry 1"),
            ("a PNG of another size",
             self.ico([(16, 16, None, None)], [png32]), 1,
             "PNG is 32x32, not 16x16 as its entry says"),
            ("a PNG that does not decode",
             self.ico([(16, 16, None, None)], [png16[:-30] + b"\0" * 30]), 1,
             "entry 1: its PNG does not decode"),
            ("a bitmap of another size",
             self.ico([(16, 16, None, None)], [self.bitmap(16, rows=16)]), 1,
             "bitmap is 16 by 16 rows with its mask, not 16x16"),
            ("a bitmap cut short",
             self.ico([(16, 16, None, None)], [self.bitmap(16, cut=4)]), 1,
             "not the 1128 its pixels and mask take"),
            ("a compressed bitmap",
             self.ico([(16, 16, None, None)], [self.bitmap(16, compression=1)]),
             1, "compressed (method 1)"),
            ("a PNG too large to check",
             self.ico([(0, 0, None, None)],
                      [png256[:33] + b"\0" * (64 << 20)]), 1,
             "entry 1: its PNG of 67108897 bytes is larger than 64 MiB, too "
             "large to check"),
        ]
        for label, data, status, problem in cases:
            with self.subTest(label):
                path = os.path.join(self.work, "t.ico")
                with open(path, "wb") as f:
                    f.write(data)
                result = run(ICNSUNPACK, "-t", path)
                self.assertEqual(result.returncode, status, result.stderr)
                errors = [line for line in result.stderr.splitlines()
                          if line.startswith("Error:")]
                if problem is None:
                    self.assertEqual(errors, [])
                else:
                    self.assertEqual(len(errors), 1, result.stderr)
                    self.assertIn(problem, errors[0])
        path = os.path.join(self.work, "sound.ico")
        with open(path, "wb") as f:
            f.write(sound)
        listing = run(ICNSUNPACK, "-l", path)
        self.assertEqual(listing.returncode, 0, listing.stderr)
        lines = listing.stdout.splitlines()
        self.assertEqual(lines[0], f"{path}: {len(sound)} bytes, 2 entries")
        self.assertEqual(lines[1].split(), ["offset", "entry", "length",
                                            "image"])
        self.assertTrue(lines[2].endswith("32-bit bitmap 16x16"), lines[2])
        self.assertTrue(lines[3].endswith("PNG 32x32"), lines[3])
        result = run(ICNSUNPACK, path)
        self.assertEqual(result.returncode, 255)
        self.assertIn("lists (-l) and tests (-t) but does not unpack",
                      result.stderr)


class WindowsLoaderTest(unittest.TestCase):
    """Windows's own icon loader, under Wine, picks each size's own entry:
    LookupIconIdFromDirectoryEx on the directory, LoadImage on the file."""

    def test_each_size_its_own_entry(self):
        if WINE_PROBE is None:
            self.skipTest("no Wine probe given")
        work = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, work)
        result = run(ICNSMAKE, "-o", os.path.join(work, "App.ico"),
                     SAMPLE_SVG)
        self.assertEqual(result.returncode, 0, result.stderr)
        env = dict(os.environ, WINEPREFIX=os.path.join(work, "prefix"),
                   WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=")
        env.pop("DISPLAY", None)
        sizes = [16, 24, 32, 48, 256]
        probe = subprocess.run(
            ["wine", WINE_PROBE, os.path.join(work, "App.ico")] +
            [str(n) for n in sizes], env=env, capture_output=True, text=True,
            stdin=subprocess.DEVNULL, timeout=300)
        self.assertEqual(probe.returncode, 0, probe.stderr)
        self.assertEqual(probe.stdout.split("\n")[:-1],
                         [f"{n} {n} {n} {n}" for n in sizes], probe.stderr)


if __name__ == "__main__":
    arguments = sys.argv[1:]
    if "--wine" in arguments:
        at = arguments.index("--wine")
        WINE_PROBE = arguments[at + 1]
        del arguments[at:at + 2]
    ICNSMAKE, ICNSUNPACK, SAMPLE_SVG = map(os.path.abspath, arguments[:3])
    if WINE_PROBE is not None:
        WINE_PROBE = os.path.abspath(WINE_PROBE)
    unittest.main(argv=sys.argv[:1] + arguments[3:], verbosity=2)
