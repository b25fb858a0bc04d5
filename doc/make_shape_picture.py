#!/usr/bin/python3
"""Draws doc/shape.png, the README's picture of what icnsmake --shape does:
seven kinds of master (full-bleed art, a coloured glyph and a white one on
transparency, an object of its own outline, art with its own tile, a
banner, a photo) made into icons by the tools themselves, plain and with
--shape, at 256 and 32 pixels, on a light and a dark Dock; below, the
sample art's sizes in the Windows .ico and the Linux icon theme made in
the same run, on a light and a dark panel; and the coloured glyph's .icon
package, macOS 26's layered icon, in its light, dark and tinted looks as
icnsunpack -p draws them. Also doc/kinds.png, design.md's
picture of the rules on real masters from Debian's packages
(tests/fixtures/masters), each with --shape at 256 pixels on both Docks
and as the theme draws it.

Usage: doc/make_shape_picture.py [BUILD_DIR [FOLDER]]
(default build/ and doc/; needs Pillow)
"""
import math
import os
import subprocess
import sys
import tempfile

from PIL import Image, ImageDraw, ImageFont

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
MASTERS = os.path.join(ROOT, "tests", "fixtures", "masters")
# design.md's real masters, by the rule each shows.
KINDS = (("object", "calculator.svg"), ("window", "terminal.svg"),
         ("rounded tile", "2048.svg"), ("circle tile", "debian-circle.png"),
         ("picture", "debian-grub.jpg"), ("pale glass", "debian-emerald.png"),
         ("banner", "debian-spacefun.png"),
         ("dark glyph", "calculator-symbolic.svg"))
DOCKS = (("light Dock", (236, 236, 236)), ("dark Dock", (30, 30, 30)))
COLUMNS = (("", 256), ("--shape", 256), ("", 32), ("--shape", 32))
PAD = 16
LABEL = 16
SIDE = 1024


def gradient(width, height, top, bottom):
    """An opaque vertical gradient from colour top to colour bottom."""
    image = Image.new("RGBA", (width, height))
    image.putdata([tuple(int(top[c] + (bottom[c] - top[c]) * y / height)
                         for c in range(3)) + (255,)
                   for y in range(height) for _ in range(width)])
    return image


def plus_sign(colour):
    """A glyph on transparency, drawn with soft, antialiased edges."""
    big = Image.new("RGBA", (SIDE * 2, SIDE * 2), (0, 0, 0, 0))
    draw = ImageDraw.Draw(big)
    draw.rounded_rectangle((280, 860, 1768, 1188), 160, fill=colour)
    draw.rounded_rectangle((860, 280, 1188, 1768), 160, fill=colour)
    return big.resize((SIDE, SIDE), Image.LANCZOS)


def masters(work):
    """The five masters, as files in work, in the picture's order."""
    full = gradient(SIDE, SIDE, (255, 149, 0), (255, 59, 48))
    ImageDraw.Draw(full).ellipse((312, 312, 712, 712),
                                 fill=(255, 255, 255, 255))
    photo = gradient(1536, 1024, (90, 160, 230), (40, 110, 60))
    draw = ImageDraw.Draw(photo)
    for i in range(7):
        x = 180 + i * 190
        draw.polygon([(x, 760), (x + 160, 420 - 40 * (i % 3)), (x + 320, 760)],
                     fill=(70, 70 + 12 * i, 90, 255))
    draw.ellipse((1150, 120, 1330, 300), fill=(255, 236, 150, 255))
    files = []
    for name, image in (("full-bleed.png", full),
                        ("glyph.png", plus_sign((0, 122, 255, 255))),
                        ("white-glyph.png", plus_sign((255, 255, 255, 255))),
                        ("photo.png", photo)):
        path = os.path.join(work, name)
        image.save(path)
        files.append((name[:-len(".png")], path))
    files.insert(3, ("object", os.path.join(MASTERS, "calculator.svg")))
    files.insert(4, ("own tile", os.path.join(ROOT, "examples",
                                              "SampleArt.svg")))
    files.insert(5, ("banner", os.path.join(MASTERS,
                                            "debian-spacefun.png")))
    return files


def icon_images(build, work, source, option):
    """The 256 and 32 pixel images icnsmake makes of source, by size."""
    stem = os.path.splitext(os.path.basename(source))[0] + option
    out = os.path.join(work, f"{stem}.icns")
    subprocess.run([os.path.join(build, "icnsmake"), *([option] if option
                                                       else []),
                    "--no-shape" if not option else "--fit=cover", "-f",
                    "-o", out, source], check=True, stderr=subprocess.DEVNULL)
    folder = os.path.join(work, stem)
    subprocess.run([os.path.join(build, "icnsunpack"), "-p", "-f", "-d",
                    folder, out], check=True)
    iconset = os.path.join(folder, f"{stem}.iconset")
    images = {}
    for pixels, name in ((256, "icon_256x256.png"), (32, "icon_32x32.png")):
        with Image.open(os.path.join(iconset, name)) as image:
            images[pixels] = image.convert("RGBA")
    return images


def desktop_images(build, work, source):
    """The sizes of the .ico and of the icon theme that icnsmake makes of
    source in one run with its .icns: two lists of images, smallest first."""
    subprocess.run([os.path.join(build, "icnsmake"), "-f", "-o",
                    os.path.join(work, "desktops.icns"), "-o",
                    os.path.join(work, "desktops.ico"), "-o",
                    os.path.join(work, "hicolor"), "--name", "app", source],
                   check=True, stderr=subprocess.DEVNULL)
    ico = []
    with Image.open(os.path.join(work, "desktops.ico")) as icon:
        for size in sorted(icon.info["sizes"]):
            with Image.open(os.path.join(work, "desktops.ico")) as entry:
                entry.size = size
                ico.append(entry.convert("RGBA"))
    theme = []
    for pixels in (16, 22, 24, 32, 48, 64, 128, 256):
        with Image.open(os.path.join(work, "hicolor", f"{pixels}x{pixels}",
                                     "apps", "app.png")) as image:
            theme.append(image.convert("RGBA"))
    return ico, theme


def package_looks(build, work, source):
    """The looks of the .icon package icnsmake makes of source, as
    icnsunpack -p draws them, at 256 pixels: light, dark and tinted."""
    package = os.path.join(work, "Looks.icon")
    subprocess.run([os.path.join(build, "icnsmake"), "-f", "-o", package,
                    source], check=True, stderr=subprocess.DEVNULL)
    subprocess.run([os.path.join(build, "icnsunpack"), "-p", "-f", "-d",
                    work, package], check=True)
    looks = []
    for look in ("light", "dark", "tinted"):
        with Image.open(os.path.join(work, f"Looks-{look}.png")) as image:
            looks.append(image.convert("RGBA").resize((256, 256),
                                                      Image.LANCZOS))
    return looks


def kinds_picture(build, work):
    """Each of KINDS with --shape at 256 pixels on a light and a dark Dock,
    and its theme's 256 on a light and a dark panel, a row each."""
    font = ImageFont.load_default()
    cell = 256 + PAD
    label_width = 96
    picture = Image.new("RGB", (label_width + 4 * cell, LABEL + len(KINDS) *
                                cell), (255, 255, 255))
    draw = ImageDraw.Draw(picture)
    for c, title in enumerate(("--shape, light Dock", "--shape, dark Dock",
                               "theme, light panel", "theme, dark panel")):
        draw.text((label_width + c * cell + PAD, 2), title, font=font,
                  fill=(0, 0, 0))
    for r, (label, name) in enumerate(KINDS):
        out = os.path.join(work, f"kind{r}")
        subprocess.run([os.path.join(build, "icnsmake"), "--shape", "-f",
                        "-o", out + ".icns", "-o", out + "/hicolor",
                        "--name", "app", os.path.join(MASTERS, name)],
                       check=True, stderr=subprocess.DEVNULL)
        subprocess.run([os.path.join(build, "icnsunpack"), "-p", "-f", "-d",
                        out, out + ".icns"], check=True)
        iconset = os.path.join(out, f"kind{r}.iconset")
        made = [os.path.join(iconset, "icon_256x256.png"),
                os.path.join(out, "hicolor", "256x256", "apps", "app.png")]
        top = LABEL + r * cell + PAD // 2
        draw.text((4, top + 120), label, font=font, fill=(0, 0, 0))
        for c in range(4):
            colour = DOCKS[c % 2][1]
            tile = Image.new("RGBA", (256, 256), colour + (255,))
            with Image.open(made[c // 2]) as image:
                tile.alpha_composite(image.convert("RGBA"))
            picture.paste(tile.convert("RGB"),
                          (label_width + c * cell + PAD // 2, top))
    return picture


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build")
    folder = sys.argv[2] if len(sys.argv) > 2 else HERE
    out = os.path.join(folder, "shape.png")
    with tempfile.TemporaryDirectory() as work:
        kinds_picture(build, work).save(os.path.join(folder, "kinds.png"),
                                        optimize=True)
        rows = [(label, {option: icon_images(build, work, source, option)
                         for option in ("", "--shape")})
                for label, source in masters(work)]
        desktops = desktop_images(build, work, os.path.join(
            ROOT, "examples", "SampleArt.svg"))
        looks = package_looks(build, work, dict(masters(work))["glyph"])
    font = ImageFont.load_default()
    cell = 256 + PAD
    label_width = 80
    width = label_width + len(DOCKS) * len(COLUMNS) * cell + PAD
    height = 2 * LABEL + (len(rows) + 2) * cell + 2 * LABEL + PAD
    picture = Image.new("RGB", (width, height), (255, 255, 255))
    draw = ImageDraw.Draw(picture)
    for d, (dock, colour) in enumerate(DOCKS):
        left = label_width + d * len(COLUMNS) * cell
        draw.rectangle((left, 2 * LABEL, left + len(COLUMNS) * cell - 1,
                        height - 1), fill=colour)
        draw.text((left + PAD, 2), dock, font=font, fill=(0, 0, 0))
        for c, (option, pixels) in enumerate(COLUMNS):
            draw.text((left + c * cell + PAD, LABEL + 2),
                      f"{option or 'plain'}, {pixels} px", font=font,
                      fill=(0, 0, 0))
        for r, (label, made) in enumerate(rows):
            top = 2 * LABEL + r * cell + PAD // 2
            for c, (option, pixels) in enumerate(COLUMNS):
                tile = Image.new("RGBA", (pixels, pixels), colour + (255,))
                tile.alpha_composite(made[option][pixels])
                x = left + c * cell + PAD // 2 + (256 - pixels) // 2
                picture.paste(tile.convert("RGB"),
                              (x, top + (256 - pixels) // 2))
    for r, (label, _) in enumerate(rows):
        draw.text((4, 2 * LABEL + r * cell + cell // 2 - 6), label, font=font,
                  fill=(0, 0, 0))
    # The other desktops, made in the same run: each size as it is, side by
    # side, on a panel of each Dock's colour.
    top = 2 * LABEL + len(rows) * cell
    draw.text((4, top + LABEL + cell // 2 - 6), "Windows,", font=font,
              fill=(0, 0, 0))
    draw.text((4, top + LABEL + cell // 2 + 8), "Linux", font=font,
              fill=(0, 0, 0))
    for d, ((_, colour), (title, images)) in enumerate(zip(DOCKS, (
            ("Windows .ico, 16 to 64 and 256 px", desktops[0]),
            ("Linux hicolor theme, 16 to 256 px", desktops[1])))):
        left = label_width + d * len(COLUMNS) * cell
        draw.rectangle((left, top + LABEL, left + len(COLUMNS) * cell - 1,
                        height - 1), fill=colour)
        # Over the Dock's panel, which runs down the picture.
        draw.text((left + PAD, top + 2), title, font=font,
                  fill=(0, 0, 0) if sum(colour) > 384 else (255, 255, 255))
        x = left + PAD // 2
        for image in images:
            tile = Image.new("RGBA", image.size, colour + (255,))
            tile.alpha_composite(image)
            picture.paste(tile.convert("RGB"),
                          (x, top + LABEL + PAD // 2 + 256 - image.height))
            x += image.width + PAD // 2
    # The glyph's .icon package, its light look on the light Dock, its dark
    # and tinted looks on the dark one.
    top += cell + LABEL
    draw.text((4, top + LABEL + cell // 2 - 6), "macOS 26", font=font,
              fill=(0, 0, 0))
    draw.text((4, top + LABEL + cell // 2 + 8), ".icon", font=font,
              fill=(0, 0, 0))
    places = ((0, 0, "light look"), (1, 0, "dark look"), (1, 1, "tinted look"))
    for (d, c, title), look in zip(places, looks):
        left = label_width + d * len(COLUMNS) * cell
        colour = DOCKS[d][1]
        draw.text((left + c * cell + PAD, top + 2), title, font=font,
                  fill=(0, 0, 0) if sum(colour) > 384 else (255, 255, 255))
        tile = Image.new("RGBA", look.size, colour + (255,))
        tile.alpha_composite(look)
        picture.paste(tile.convert("RGB"),
                      (left + c * cell + PAD // 2, top + LABEL + PAD // 2))
    picture.save(out, optimize=True)


if __name__ == "__main__":
    main()
