#!/usr/bin/python3
"""macOS 26's layered .icon package: icnsmake writes one from each kind of
art as the editor would have, in its layout, and icnsunpack reads packages
the editor made (tests/fixtures/icon, licences there) as sound and broken
copies of them as broken, lists them and draws each look.

Usage: icon_test.py ICNSMAKE ICNSUNPACK
Exits 77 (skipped) when Pillow is not installed.
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

try:
    from PIL import Image
except ImportError as error:
    print(f"Skipped: the .icon test, as Pillow is missing ({error}); "
          "install python3-pil")
    sys.exit(77)

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from psnr import psnr  # noqa: E402

ICNSMAKE = ICNSUNPACK = None
HERE = os.path.dirname(os.path.abspath(__file__))
PACKAGES = os.path.join(HERE, "fixtures", "icon")
MASTERS = os.path.join(HERE, "fixtures", "masters")
SAMPLE_SVG = os.path.join(HERE, "..", "examples", "SampleArt.svg")


def editor_layout(document):
    """The text the editor writes for document: sorted keys, two spaces,
    " : ", no newline at the end."""
    return json.dumps(document, indent=2, sort_keys=True,
                      separators=(",", " : "), ensure_ascii=False)


class IconTest(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.work)

    def path(self, *names):
        return os.path.join(self.work, *names)

    def run_tool(self, tool, *args):
        run = subprocess.run([tool, *args], cwd=self.work,
                             capture_output=True, text=True)
        return run.returncode, run.stdout, run.stderr

    def glyph_png(self):
        """A 1400-pixel master whose art, a ring of two colours 1100
        pixels across, lies off centre on transparency."""
        master = Image.new("RGBA", (1400, 1400), (0, 0, 0, 0))
        pixels = master.load()
        for y in range(1400):
            for x in range(1400):
                d = ((x - 620) ** 2 + (y - 700) ** 2) ** 0.5
                if 300 < d < 550:
                    pixels[x, y] = (220, 60, 40, 255) if x < 620 else \
                        (40, 90, 220, 255)
        master.save(self.path("glyph.png"))
        return self.path("glyph.png")

    def make(self, *args):
        status, _, err = self.run_tool(ICNSMAKE, *args)
        self.assertEqual(status, 0, err)
        return err

    def document(self, package):
        with open(self.path(package, "icon.json"), encoding="utf-8") as f:
            text = f.read()
        document = json.loads(text)
        self.assertEqual(text, editor_layout(document))
        return document

    def test_each_kind_of_art_as_the_editor_holds_it(self):
        """A drawn glyph is the drawing itself at 70% of the canvas, glass,
        on its plate with the dark plate for dark; a glyph of one colour is
        white dark and tinted; a tile fills the canvas without glass; a
        bitmap's glyph is a PNG file of its art at 1024 pixels. Every one is
        sound to icnsunpack -t."""
        cases = {
            os.path.join(MASTERS, "calculator.svg"): ("svg", True, False),
            os.path.join(MASTERS, "calculator-symbolic.svg"): ("svg", True,
                                                               True),
            self.glyph_png(): ("png", True, False),
        }
        for master, (kind, glyph, one_colour) in cases.items():
            with self.subTest(master):
                name = os.path.basename(master).split(".")[0]
                self.make("-o", f"{name}.icon", master)
                document = self.document(f"{name}.icon")
                [group] = document["groups"]
                [layer] = group["layers"]
                self.assertEqual(layer["image-name"], f"{name}.{kind}")
                self.assertEqual(os.listdir(self.path(f"{name}.icon",
                                                      "Assets")),
                                 [layer["image-name"]])
                self.assertEqual(layer["glass"], glyph)
                self.assertEqual(layer["position"]["scale"], 0.7)
                self.assertEqual(group["shadow"],
                                 {"kind": "neutral", "opacity": 0.5})
                looks = {entry.get("appearance"): entry["value"]
                         for entry in document["fill-specializations"]}
                self.assertEqual(looks, {
                    None: {"solid": "srgb:1.00000,1.00000,1.00000,1.00000"},
                    "dark": {"solid": "srgb:0.11765,0.11765,0.11765,1.00000"}})
                inks = {entry["appearance"]
                        for entry in layer.get("fill-specializations", [])}
                self.assertEqual(inks, {"dark", "tinted"} if one_colour
                                 else set())
                self.assertEqual(document["supported-platforms"],
                                 {"squares": ["macOS"]})
                self.assertEqual(self.run_tool(ICNSUNPACK, "-t",
                                               f"{name}.icon")[0:3:2], (0, ""))
                if kind == "png":
                    with Image.open(self.path(f"{name}.icon", "Assets",
                                              layer["image-name"])) as image:
                        self.assertEqual(image.size, (1024, 1024))
        self.make("-o", "Tile.icon", SAMPLE_SVG)
        document = self.document("Tile.icon")
        [layer] = document["groups"][0]["layers"]
        self.assertEqual(layer["glass"], False)
        self.assertNotIn("position", layer)
        self.assertEqual(document["groups"][0]["translucency"]["enabled"],
                         False)

    def test_the_glyph_lands_where_the_grid_puts_it(self):
        """The light look of a glyph's package, drawn on Apple's grid, is
        the .icns's 1024 of --shape: the same art at the same place and
        size, on the same plate."""
        for master in (os.path.join(MASTERS, "calculator.svg"),
                       self.glyph_png()):
            with self.subTest(master):
                self.make("--shape", "-o", "App.icns", "-o", "App.icon",
                          master)
                self.make_previews("App.icon")
                status, _, err = self.run_tool(ICNSUNPACK, "-p", "-f", "-d",
                                               "png", "App.icns")
                self.assertEqual(status, 0, err)
                with Image.open(self.path("App-light.png")) as preview, \
                        Image.open(self.path("png", "App.iconset",
                                             "icon_512x512@2x.png")) as icns:
                    self.assertGreater(psnr(preview.convert("RGBA"),
                                            icns.convert("RGBA")), 30)

    def make_previews(self, package):
        status, _, err = self.run_tool(ICNSUNPACK, "-p", "-f", package)
        self.assertEqual(status, 0, err)

    def test_editor_made_packages_are_sound_and_drawn_in_each_look(self):
        """icnsunpack -t is silent on every editor-made package; -l names
        its groups, layers, images and looks; -p draws each look at 1024,
        tinted in grey, dark where a look gives a dark fill."""
        for package in sorted(os.listdir(PACKAGES)):
            if not package.endswith(".icon"):
                continue
            with self.subTest(package):
                source = os.path.join(PACKAGES, package)
                self.assertEqual(self.run_tool(ICNSUNPACK, "-t", source),
                                 (0, "", ""))
                status, out, err = self.run_tool(ICNSUNPACK, "-l", source)
                self.assertEqual((status, err), (0, ""))
                with open(os.path.join(source, "icon.json")) as f:
                    document = json.load(f)
                layers = sum(len(g["layers"]) for g in document["groups"])
                self.assertIn(f"{len(document['groups'])} group", out)
                self.assertEqual(out.count("\n  layer "), layers)
                status, _, err = self.run_tool(ICNSUNPACK, "-p", "-f", source)
                self.assertEqual(status, 0, err)
                stem = package[:-len(".icon")]
                looks = {}
                for look in ("light", "dark", "tinted"):
                    with Image.open(self.path(f"{stem}-{look}.png")) as image:
                        self.assertEqual(image.size, (1024, 1024))
                        looks[look] = image.convert("RGBA")
                centre = (512, 300)
                red, green, blue, _ = looks["tinted"].getpixel(centre)
                self.assertTrue(red == green == blue, package)
                self.assertLess(sum(looks["dark"].getpixel((150, 150))[:3]),
                                sum(looks["light"].getpixel((150, 150))[:3]) +
                                1, package)

    def test_broken_packages_are_said_so(self):
        """Broken copies of an editor-made package: JSON that doesn't
        parse, a missing or undecodable image, an image named out of
        Assets, keys and values no editor writes, more groups or layers
        than the editor makes; each an error line, exit 1."""
        source = os.path.join(PACKAGES, "ShortcutDictionary.icon")
        with open(os.path.join(source, "icon.json")) as f:
            text = f.read()
        document = json.loads(text)

        def layer_named(copy, name):
            return copy["groups"][0]["layers"][0].__setitem__(
                "image-name", name)

        def edited(change):
            copy = json.loads(text)
            change(copy)
            return editor_layout(copy)

        cases = {
            "a comma too many": (text.replace('"groups" : [',
                                              '"groups" : [,', 1),
                                 "icon.json: not JSON: line"),
            "a missing image": (edited(lambda d: layer_named(d, "gone.svg")),
                                "Assets/gone.svg: No such file"),
            "an image named out of Assets": (
                edited(lambda d: layer_named(d, "../icon.json")),
                "a name that is no file's in Assets/"),
            "an undecodable image": (
                edited(lambda d: layer_named(d, "text.png")),
                "Assets/text.png: neither PNG nor SVG"),
            "a key no editor writes": (
                edited(lambda d: d["groups"][0].__setitem__("glow", 1)),
                'groups[0]: "glow", a key no editor writes'),
            "a value no editor writes": (
                edited(lambda d: d["groups"][1].__setitem__(
                    "lighting", "global")),
                'groups[1].lighting: "global", a value no editor writes'),
            "a look no editor writes": (
                edited(lambda d: d.__setitem__("fill-specializations", [
                    {"appearance": "clear", "value": "automatic"}])),
                'fill-specializations[0]: "appearance" : "clear"'),
            "six groups": (
                edited(lambda d: d.__setitem__("groups", d["groups"] * 3)),
                "groups: 6 groups, more than the editor makes (4)"),
            "fourteen layers": (
                edited(lambda d: d["groups"][0].__setitem__(
                    "layers", d["groups"][0]["layers"] * 7)),
                "layers: 14 layers, more than the editor makes (12)"),
        }
        for name, (broken, line) in cases.items():
            with self.subTest(name):
                copy = self.path("Broken.icon")
                shutil.rmtree(copy, ignore_errors=True)
                shutil.copytree(source, copy)
                with open(os.path.join(copy, "Assets", "text.png"), "w") as f:
                    f.write("not an image")
                with open(os.path.join(copy, "icon.json"), "w") as f:
                    f.write(broken)
                status, _, err = self.run_tool(ICNSUNPACK, "-t", copy)
                self.assertEqual(status, 1, err)
                self.assertIn(f"Error: {copy}: ", err)
                self.assertIn(line, err)
        self.assertEqual(document["groups"][1]["layers"][0]["name"], "Aa")

    def test_one_outcome_with_the_other_outputs(self):
        """A package beside the other outputs of a run is written with
        them or not at all: where it can't be, no output is."""
        with open(self.path("App.icon"), "w") as f:
            f.write("a file")
        status, _, err = self.run_tool(ICNSMAKE, "-o", "App.icns", "-o",
                                       "App.icon", SAMPLE_SVG)
        self.assertEqual(status, 255)
        self.assertIn("App.icon: not a folder", err)
        self.assertFalse(os.path.exists(self.path("App.icns")))
        os.remove(self.path("App.icon"))
        self.make("-o", "App.icns", "-o", "App.ico", "-o", "App.icon",
                  SAMPLE_SVG)
        self.assertEqual(sorted(os.listdir(self.work)),
                         ["App.icns", "App.ico", "App.icon"])


if __name__ == "__main__":
    ICNSMAKE, ICNSUNPACK = (os.path.abspath(a) for a in sys.argv[1:3])
    unittest.main(argv=sys.argv[:1] + sys.argv[3:], verbosity=2)
