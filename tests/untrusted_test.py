#!/usr/bin/python3
"""icnsmake on sources made to hurt it, one case for each way found to take
it down or fool it. Every fixture is made here and stays small: bombs are
built at test time. Each run has the bounds icnsmake promises, an address
space of 1 GiB for the whole run, and a few seconds of processor time so
that runaways end fast; it must end with exit 0 and a sound file, or with
exit 255, one clean Error line naming the source, and nothing written.

Usage: untrusted_test.py ICNSMAKE ICNSUNPACK [--sanitized]
Exits 77 (skipped) when Pillow is not installed.
"""
import base64
import glob
import gzip
import io
import os
import resource
import signal
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import zlib

try:
    from PIL import Image
except ImportError as error:
    print(f"Skipped: the untrusted sources test, as Pillow is missing "
          f"({error}); install python3-pil")
    sys.exit(77)

ICNSMAKE = ICNSUNPACK = None
SANITIZED = False
CPU_SECONDS = 3
SVG = '<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64"'


def chunk(kind, data):
    return (struct.pack(">I", len(data)) + kind + data +
            struct.pack(">I", zlib.crc32(kind + data)))


def png(width, height, rgba=(200, 100, 50, 255), extra=b"", idat=None):
    """A PNG file of one colour, 8-bit RGBA, with extra chunks before its
    pixels."""
    if idat is None:
        row = b"\0" + bytes(rgba) * width
        idat = zlib.compress(row * height)
    return (b"\x89PNG\r\n\x1a\n" +
            chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0,
                                       0, 0)) +
            extra + chunk(b"IDAT", idat) + chunk(b"IEND", b""))


def icns(elements):
    body = b"".join(kind + struct.pack(">I", len(data) + 8) + data
                    for kind, data in elements)
    return b"icns" + struct.pack(">I", len(body) + 8) + body


def limit_run(cpu_seconds=None):
    # icnsmake itself gets the limit too: a sanitized build, several times
    # slower, needs more of it for its own work.
    cpu = cpu_seconds or CPU_SECONDS
    resource.setrlimit(resource.RLIMIT_CPU, (cpu, cpu + 1))
    if not SANITIZED:
        resource.setrlimit(resource.RLIMIT_AS, (1 << 30, 1 << 30))


class UntrustedSourcesTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)

    def path(self, name):
        return os.path.join(self.dir.name, name)

    def write(self, name, data):
        path = self.path(name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb" if isinstance(data, bytes) else "w") as f:
            f.write(data)
        return path

    def run_tool(self, source, env=None, cpu_seconds=None):
        """icnsmake on source in the test's folder, bounded; its exit status
        and standard error's lines. Each run starts clean: what an earlier
        case made, which may or may not be there, is never taken for this
        one's."""
        if os.path.exists(self.path("Out.icns")):
            os.remove(self.path("Out.icns"))
        before = set(os.listdir(self.dir.name))
        started = time.monotonic()
        # Full-bleed art is meant here: the advice on it is not the test's.
        run = subprocess.run([ICNSMAKE, "--no-shape", "-o", "Out.icns",
                              source], cwd=self.dir.name, capture_output=True,
                             preexec_fn=lambda: limit_run(cpu_seconds),
                             timeout=60,
                             env=dict(os.environ, **(env or {})))
        self.elapsed = time.monotonic() - started
        lines = run.stderr.decode("utf-8", "replace").splitlines()
        left = set(os.listdir(self.dir.name)) - before - {"Out.icns"}
        self.assertEqual(left, set(), "left behind")
        for line in lines:
            self.assertRegex(line, f"^(Warning|Error): {source}: ")
        return run.returncode, lines

    def refused(self, source, why="", env=None, cpu_seconds=None):
        """Refused with one clean line, which begins with why, or with one
        of why where it is a tuple."""
        status, lines = self.run_tool(source, env, cpu_seconds)
        self.assertEqual(status, 255, lines)
        errors = [line for line in lines if line.startswith("Error: ")]
        self.assertEqual(len(errors), 1, lines)
        self.assertEqual(errors, lines[-1:])
        whys = why if isinstance(why, tuple) else (why,)
        self.assertTrue(errors[0].startswith(
            tuple(f"Error: {source}: {w}" for w in whys)), errors[0])
        self.assertFalse(os.path.exists(self.path("Out.icns")))
        return lines

    def made(self, source, env=None, cpu_seconds=None):
        """The largest image of what icnsmake made of source, which
        icnsunpack -t finds sound."""
        status, lines = self.run_tool(source, env, cpu_seconds)
        self.assertEqual(status, 0, lines)
        check = subprocess.run([ICNSUNPACK, "-t", "Out.icns"],
                               cwd=self.dir.name, capture_output=True)
        self.assertEqual(check.returncode, 0, check.stderr)
        self.assertNotIn(b"Error:", check.stderr)
        self.lines = lines
        with Image.open(self.path("Out.icns")) as image:
            image.size = max(image.info["sizes"])
            image.load()
            return image.convert("RGBA")

    def ended_cleanly(self, source, also=()):
        """Made, or refused with one clean line, that it could not be
        rendered or one of also: for drawings whose cost depends on the
        machine."""
        status, lines = self.run_tool(source)
        if status == 0:
            return self.made(source)
        self.refused(source, ("the drawing could not be rendered: ",) + also)
        return None

    def test_renderer_panics(self):
        """librsvg panics, which aborts its process, on these; at some
        sizes it draws the giant letter as nothing instead."""
        kernel = " ".join(["1"] * 2500)
        self.write("convolve.svg", f'{SVG}><filter id="f"><feConvolveMatrix '
                   f'order="50" kernelMatrix="{kernel}"/></filter><rect '
                   'width="64" height="64" filter="url(#f)"/></svg>')
        self.write("font.svg", f'{SVG}><text font-size="1e9">A</text></svg>')
        for name in ("convolve.svg", "font.svg"):
            with self.subTest(name):
                self.refused(name, ("the drawing could not be rendered: its "
                                    "decoder crashed (SIGABRT)",
                                    "its art is transparent all over"))

    def test_deep_references(self):
        """A thousand masks, each masked by the next."""
        masks = "".join(f'<mask id="m{i}"><rect width="64" height="64" '
                        f'fill="white" mask="url(#m{i + 1})"/></mask>'
                        for i in range(1000))
        self.write("masks.svg", f'{SVG}><defs>{masks}</defs><rect width="64"'
                   ' height="64" mask="url(#m0)"/></svg>')
        self.refused("masks.svg", "the drawing could not be rendered: ")

    def test_huge_declared_size(self):
        """A drawing is rendered at each size from its own, however large
        it says it is."""
        for side in (1000000, 25000):
            with self.subTest(side=side):
                self.write("wide.svg", f'<svg xmlns="http://www.w3.org/2000/'
                           f'svg" width="{side}" height="{side}"><rect '
                           f'width="{side}" height="{side}" fill="#f00"/>'
                           '</svg>')
                image = self.made("wide.svg")
                self.assertEqual(image.size, (1024, 1024))
                self.assertEqual(image.getcolors(), [(1024 * 1024,
                                                      (255, 0, 0, 255))])

    def test_runaway_drawings(self):
        """Drawings that keep a renderer busy for minutes end at the limit
        of processor time, or of memory where each step holds a canvas."""
        self.write("turbulence.svg", f'{SVG}><filter id="f"><feTurbulence '
                   'baseFrequency="0.05" numOctaves="1000"/></filter><rect '
                   'width="64" height="64" filter="url(#f)"/></svg>')
        blurs = '<feGaussianBlur stdDeviation="5"/>' * 2000
        self.write("blurs.svg", f'{SVG}><filter id="f">{blurs}</filter>'
                   '<rect width="64" height="64" filter="url(#f)"/></svg>')
        points = "".join(f" L{i % 64} {i * 7 % 64}" for i in range(300000))
        self.write("path.svg", f'{SVG}><path d="M0 0{points}Z"/></svg>')
        for name in ("turbulence.svg", "blurs.svg", "path.svg"):
            with self.subTest(name):
                # Its processor time runs out first, or on a loaded
                # machine the 20 s it is given in all: either way it ends.
                lines = self.refused(name, "the drawing could not be "
                                     "rendered: ")
                self.assertRegex(lines[-1], f"(more than ({CPU_SECONDS} s of "
                                 "processor time|20 s)|NoMemory)$")
                self.assertLess(self.elapsed, 30)
        points = "".join(f" L{i % 64} {i * 7 % 64}" for i in range(20000))
        self.write("markers.svg", f'{SVG}><marker id="m" markerWidth="9" '
                   'markerHeight="9"><circle r="3" cx="3" cy="3"/></marker>'
                   f'<path marker-mid="url(#m)" d="M0 0{points}"/></svg>')
        self.ended_cleanly("markers.svg")

    def test_bombs(self):
        """A 16384-pixel image in a data: URI, and a drawing that inflates
        to 300 MiB."""
        side = 16384
        compressor = zlib.compressobj(9)
        rows = b"".join(compressor.compress(b"\0" * (side + 1))
                        for _ in range(side)) + compressor.flush()
        huge = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(
            ">IIBBBBB", side, side, 8, 0, 0, 0, 0)) + chunk(b"IDAT", rows) +
            chunk(b"IEND", b""))
        self.write("uri.svg", f'{SVG}><image width="64" height="64" href="'
                   f'data:image/png;base64,{base64.b64encode(huge).decode()}'
                   '"/></svg>')
        # Where the renderer gives up on the image within the limit of
        # processor time, the drawing is left with nothing in it.
        if not SANITIZED:
            self.ended_cleanly("uri.svg", ("its art is transparent all over",))
        inner = (SVG.encode() + b"><!--" + b" " * (300 << 20) +
                 b"--></svg>")
        self.write("bomb.svgz", gzip.compress(inner, 9))
        self.refused("bomb.svgz", "the drawing could not be rendered: "
                     "uncompressed, it holds more than 64 MiB")

    def test_progressive_jpeg_of_many_scans(self):
        """A progressive JPEG whose last scan comes again and again."""
        picture = Image.new("RGB", (4096, 4096), (90, 140, 200))
        out = io.BytesIO()
        picture.save(out, "JPEG", progressive=True, quality=90)
        data = out.getvalue()
        last_scan = data.rindex(b"\xff\xda")
        scan = data[last_scan:-2]
        self.write("scans.jpg", data[:-2] + scan * 3500 + b"\xff\xd9")
        status, lines = self.run_tool("scans.jpg")
        self.assertEqual(status, 255, lines)
        self.assertTrue(lines[-1].startswith("Error: scans.jpg: the image "
                                             "could not be decoded: "))
        # Ended by its processor time, or on a loaded machine by the 20 s
        # a source gets in all.
        self.assertLess(self.elapsed, 30)

    def test_png_claiming_more_than_it_holds(self):
        self.write("claim.png", png(4096, 4096, idat=zlib.compress(b"\0" *
                                                                   10)))
        lines = self.refused("claim.png", "the image could not be decoded: ")
        self.assertEqual(len(lines), 1)

    def test_nothing_outside_the_drawing_is_read(self):
        """References to files beside and below the drawing, and anywhere by
        absolute name, draw nothing; a data: URI does."""
        red = png(64, 64, (255, 0, 0, 255))
        self.write("red.png", red)
        self.write("below/red.png", red)
        self.write("id_rsa", "-----BEGIN OPENSSH PRIVATE KEY-----\n")
        self.write("red.css", "rect { fill: #f00 }")
        self.write("shapes.svg", f'{SVG}><rect id="r" width="64" height="64" '
                   'fill="#f00"/></svg>')
        absolute = "file://" + self.path("red.png")
        cases = {
            "xinclude.svg": f'{SVG} xmlns:xi="http://www.w3.org/2001/XInclude"'
                            '><text x="0" y="40" font-size="40"><xi:include '
                            'href="id_rsa" parse="text"/></text></svg>',
            "image.svg": f'{SVG}><image width="64" height="64" '
                         'href="red.png"/></svg>',
            "below.svg": f'{SVG}><image width="64" height="64" '
                         'href="below/red.png"/></svg>',
            "absolute.svg": f'{SVG}><image width="64" height="64" '
                            f'href="{absolute}"/></svg>',
            "use.svg": f'{SVG}><use href="shapes.svg#r"/></svg>',
            "import.svg": f'{SVG}><style>@import url(red.css);</style><rect '
                          'width="64" height="64" fill="none"/></svg>',
            "stylesheet.svg": '<?xml-stylesheet type="text/css" href="red.css"'
                              f'?>{SVG}><rect width="64" height="64" '
                              'fill="none"/></svg>',
        }
        # Drawing nothing, each would make a blank icon, which is refused.
        for name, drawing in cases.items():
            with self.subTest(name):
                self.write(name, drawing)
                self.refused(name, "its art is transparent all over, so the "
                             "icon would show nothing")
        self.write("data.svg", f'{SVG}><image width="64" height="64" href="'
                   f'data:image/png;base64,{base64.b64encode(red).decode()}'
                   '"/></svg>')
        self.assertEqual(self.made("data.svg").getpixel((512, 512)),
                         (255, 0, 0, 255))

    def test_nothing_damaged_goes_out(self):
        """Damaged data, in any kind of source, is an error naming it."""
        good = png(128, 128)
        bad_crc = bytearray(good)
        bad_crc[good.index(b"IEND") - 5] ^= 0xff  # The IDAT's CRC.
        self.write("crc.png", bytes(bad_crc))
        self.refused("crc.png", "the image could not be decoded: IDAT: CRC "
                     "error")
        cut = good[:len(good) - 30]
        for name, files in {
            "Cut.iconset": {"icon_128x128.png": cut},
            "Crc.iconset": {"icon_128x128.png": bytes(bad_crc)},
            "Raw.iconset": {"icon_128x128.png": good,
                            "icon_data_ic10": b"\0\1garbage" * 100},
        }.items():
            with self.subTest(name):
                for file, data in files.items():
                    self.write(f"{name}/{file}", data)
                lines = self.refused(name)
                self.assertRegex(lines[-1], "(icon_128x128.png|icon_data_ic10)"
                                 " does not decode: ")
        self.write("Cut.icns", icns([(b"ic07", cut)]))
        self.refused("Cut.icns", "icon_128x128.png does not decode: ")

    def test_links_in_an_iconset_stay_in_it(self):
        """A member that links out of its iconset (git keeps links, so a
        pull request can carry one) is an error naming it; one that links
        within is read."""
        art = png(32, 32)
        self.write("outside.png", art)
        for name, member, target in (
                ("Passwd.iconset", "icon_data_info", "/etc/passwd"),
                ("Up.iconset", "icon_32x32.png", "../outside.png"),
                ("Round.iconset", "icon_32x32.png",
                 "../Round.iconset/../outside.png")):
            with self.subTest(name):
                self.write(f"{name}/icon_16x16.png", png(16, 16))
                os.symlink(target, self.path(f"{name}/{member}"))
                self.refused(name, f"{member} is a symbolic link that leads "
                             "out of the iconset")
        self.write("In.iconset/art/big.png", art)
        os.symlink("art/big.png", self.path("In.iconset/icon_32x32.png"))
        self.made("In.iconset")

    def test_jpeg2000_masters(self):
        """A JP2 file and a bare codestream, decoded inside the bounds."""
        for name in ("art.jp2", "art.j2k"):
            with self.subTest(name):
                Image.new("RGB", (256, 256), (20, 120, 220)).save(
                    self.path(name), irreversible=False)
                image = self.made(name)
                self.assertEqual(image.size, (256, 256))
                self.assertEqual(image.getpixel((128, 128)),
                                 (20, 120, 220, 255))

    def test_images_in_data_uris(self):
        """Every format that a loader here decodes is drawn; any other, and
        a reference to a file, draws nothing and says so once."""
        def encoded(kind, **options):
            out = io.BytesIO()
            Image.new("RGB", (64, 64), (255, 0, 0)).save(out, kind, **options)
            return out.getvalue()
        xpm = (b'/* XPM */\nstatic char *r[] = {"64 64 1 1", "x c #FF0000",' +
               b",".join([b'"' + b"x" * 64 + b'"'] * 64) + b"};\n")
        formats = {"gif": encoded("GIF"), "bmp": encoded("BMP"),
                   "x-icon": encoded("ICO", sizes=[(64, 64)],
                                     bitmap_format="bmp"),
                   "tiff": encoded("TIFF"), "x-tga": encoded("TGA"),
                   "x-xpixmap": xpm,
                   "x-portable-pixmap": encoded("PPM"),
                   "webp": encoded("WEBP", lossless=True)}
        loaders = b""
        for path in glob.glob("/usr/lib/*/gdk-pixbuf-2.0/2.10.0/"
                              "loaders.cache"):
            with open(path, "rb") as f:
                loaders += f.read()
        # XPM's loader writes a temporary file, which a decoder may not.
        loaders = loaders.replace(b'"image/x-xpixmap"', b"")
        for kind, data in formats.items():
            with self.subTest(kind):
                self.write(f"{kind}.svg", f'{SVG}><image width="64" '
                           f'height="64" href="data:image/{kind};base64,'
                           f'{base64.b64encode(data).decode()}"/></svg>')
                if f'"image/{kind}"'.encode() in loaders or not loaders:
                    image = self.made(f"{kind}.svg")
                    self.assertEqual(image.getpixel((512, 512)),
                                     (255, 0, 0, 255))
                    self.assertEqual(self.lines, [])
                else:
                    lines = self.refused(f"{kind}.svg", "its art is "
                                         "transparent all over")
                    self.assertEqual(lines[0], f"Warning: {kind}.svg: its "
                                     f"image of type image/{kind} is not "
                                     "drawn: no decoder here reads it")
        self.write("beside.svg", f'{SVG}><image width="64" height="64" '
                   'href="red.png"/><image href="red.png"/></svg>')
        lines = self.refused("beside.svg", "its art is transparent all over")
        self.assertEqual(lines[0], 'Warning: beside.svg: its image "red.png" '
                         'is not drawn, as nothing beside a drawing is read; '
                         'embed it as a data: URI')

    def test_large_icns_masters(self):
        """A 240 MiB .icns of four PNG elements (each padded with a private
        chunk) is made within the 1 GiB the run has; one of millions of
        tiny elements is refused at once."""
        pad = chunk(b"prVt", bytes(60 << 20))
        self.write("Big.icns", icns([
            (kind, png(side, side, extra=pad)) for kind, side in (
                (b"ic07", 128), (b"ic08", 256), (b"ic09", 512),
                (b"ic10", 1024))]))
        # A quarter of a GiB, passed through a pipe twice, takes more than
        # the few seconds the runaways get; sanitized, it may take more
        # than the 20 s a source gets, and then it ends in time all the same.
        status, lines = self.run_tool("Big.icns", cpu_seconds=20)
        if SANITIZED and status != 0:
            self.assertRegex(lines[-1], "it takes more than 20 s")
        else:
            self.assertEqual(self.made("Big.icns", cpu_seconds=20).size,
                             (1024, 1024))
        self.write("Many.icns", icns([(b"zzzz", b"")] * (1 << 20)))
        # Refused from its first elements: a second of processor time is
        # far more than that takes, and far less than reading them all.
        self.refused("Many.icns", "offset 2056: more than 256 elements, "
                     "more than any icon holds", cpu_seconds=1)

    def test_masters_drawn_as_meant(self):
        """A photo turned by its EXIF orientation stands upright; an
        animation says that its first frame is used; a drawing shows
        nothing outside its viewBox."""
        photo = Image.new("RGB", (128, 64), (255, 0, 0))
        photo.paste((0, 0, 255), (64, 0, 128, 64))
        exif = Image.Exif()
        exif[0x0112] = 6  # Turned a quarter clockwise to be seen.
        photo.save(self.path("turned.jpg"), exif=exif, quality=95)
        photo.save(self.path("turned.png"), exif=exif)
        for name in ("turned.jpg", "turned.png"):
            with self.subTest(name):
                image = self.made(name)
                side = image.size[0]
                top = image.getpixel((side // 2, side * 3 // 10))
                bottom = image.getpixel((side // 2, side * 7 // 10))
                self.assertGreater(top[0], 200, top)
                self.assertGreater(bottom[2], 200, bottom)
        frames = [Image.new("RGB", (64, 64), colour)
                  for colour in ((255, 0, 0), (0, 255, 0))]
        frames[0].save(self.path("moving.gif"), save_all=True,
                       append_images=frames[1:], duration=100, loop=0)
        self.made("moving.gif")
        self.assertIn("Warning: moving.gif: it is animated: only its first "
                      "frame is used", self.lines)
        self.write("wide.svg", '<svg xmlns="http://www.w3.org/2000/svg" '
                   'viewBox="0 0 200 100"><rect y="-50" width="200" '
                   'height="50" fill="#f00"/><rect width="200" height="100" '
                   'fill="#00f"/></svg>')
        image = self.made("wide.svg")
        self.assertEqual(image.getpixel((512, 100))[3], 0)
        self.assertEqual(image.getpixel((512, 512)), (0, 0, 255, 255))

    def test_large_masters(self):
        """A master up to 16384 pixels a side, a PNG or a 6000x4000 photo,
        is reduced as it is decoded, within the decoder's bounds; a larger
        one is refused in icnsmake's words, before its pixels are
        decoded."""
        self.write("large.png", png(5000, 5000, (30, 60, 90, 255)))
        image = self.made("large.png", cpu_seconds=20)
        self.assertEqual(image.size, (1024, 1024))
        self.assertEqual(image.getpixel((512, 512)), (30, 60, 90, 255))
        Image.new("RGB", (6000, 4000), (200, 120, 40)).save(
            self.path("photo.jpg"), quality=90)
        image = self.made("photo.jpg", cpu_seconds=20)
        self.assertEqual(image.size, (1024, 1024))
        self.assertEqual(image.getpixel((0, 0))[3], 0)  # Centred, not cut.
        pixel = image.getpixel((512, 512))
        self.assertTrue(all(abs(a - b) <= 3 for a, b in
                            zip(pixel, (200, 120, 40, 255))), pixel)
        self.write("huge.png", png(16385, 16, idat=zlib.compress(b"\0")))
        self.refused("huge.png", "the image could not be decoded: image of "
                     "16385x16 is larger than 16384x16384, the largest "
                     "master icnsmake takes")

    def test_messages_of_a_library_stay_one_line(self):
        """A colour profile's name with a newline can't forge a line."""
        profile = zlib.compress(b"\0" * 200)
        iccp = chunk(b"iCCP", b"sRGB\nError: forged\0\0" + profile)
        self.write("named.png", png(32, 32, extra=iccp))
        status, lines = self.run_tool("named.png")
        self.assertIn(status, (0, 255))
        self.assertFalse(any(line.startswith("Error: forged")
                             for line in lines))

    def test_valid_drawings_fill_the_canvas(self):
        """Any size, a long prologue, a size in per cent with a viewBox."""
        cases = {
            "fraction.svg": '<svg xmlns="http://www.w3.org/2000/svg" '
                            'width="33.3" height="33.3"><rect width="33.3" '
                            'height="33.3" fill="#00f"/></svg>',
            "prologue.svg": '<?xml version="1.0"?>\n<!--' + "x" * 1024 +
                            '-->\n<!DOCTYPE svg [<!ENTITY a "b">]>\n'
                            '<svg xmlns="http://www.w3.org/2000/svg" '
                            'width="8" height="8"><rect width="8" height="8" '
                            'fill="#00f"/></svg>',
            "percent.svg": '<svg xmlns="http://www.w3.org/2000/svg" '
                           'width="100%" height="100%" viewBox="0 0 10 10">'
                           '<rect width="10" height="10" fill="#00f"/></svg>',
        }
        for name, drawing in cases.items():
            with self.subTest(name):
                self.write(name, drawing)
                image = self.made(name)
                self.assertEqual(image.getcolors(),
                                 [(1024 * 1024, (0, 0, 255, 255))])

    def test_text_without_fonts_warns_once(self):
        conf = self.write("empty.conf", '<?xml version="1.0"?><fontconfig>'
                          '</fontconfig>')
        self.write("text.svg", f'{SVG}><text y="40">Ab</text><text y="60">'
                   'Cd</text></svg>')
        self.made("text.svg", env={"FONTCONFIG_FILE": conf})
        self.assertEqual(self.lines, ["Warning: text.svg: no font is "
                                      "installed, so its text is not drawn"])

    def test_a_decoder_that_stops_is_ended_in_time(self):
        """A decoder that never answers (stopped here) is given 20 s."""
        points = "".join(f" L{i % 64} {i * 7 % 64}" for i in range(300000))
        self.write("slow.svg", f'{SVG}><path d="M0 0{points}Z"/></svg>')
        tool = subprocess.Popen([ICNSMAKE, "-o", "Out.icns", "slow.svg"],
                                cwd=self.dir.name, stderr=subprocess.PIPE)
        children = f"/proc/{tool.pid}/task/{tool.pid}/children"
        decoder = ""
        for _ in range(100):
            time.sleep(0.05)
            with open(children) as f:
                decoder = f.read().split()
            if decoder:
                break
        self.assertTrue(decoder)
        os.kill(int(decoder[0]), signal.SIGSTOP)
        _, err = tool.communicate(timeout=40)
        self.assertEqual(tool.returncode, 255)
        self.assertEqual(err.decode(), "Error: slow.svg: the drawing could "
                         "not be rendered: it takes more than 20 s\n")


if __name__ == "__main__":
    ICNSMAKE, ICNSUNPACK = (os.path.abspath(a) for a in sys.argv[1:3])
    SANITIZED = "--sanitized" in sys.argv[3:]
    if SANITIZED:
        CPU_SECONDS = 15
    unittest.main(argv=sys.argv[:1], verbosity=2)
