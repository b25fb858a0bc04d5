#!/usr/bin/python3
"""Times icnspack against cat of the same files into one file, icnsunpack
against cat of the same .icns file, icnsunpack -p against Pillow saving
every image as a PNG, and icnsmake, with and without --shape, against a
Pillow script, an ImageMagick loop and, where Node is there, a sharp
script making the same sizes, from three masters: drawn art as a PNG, a
photographic PNG and an SVG drawing; measures peak resident memory and the
PNG files' size.
With BENCH_BASELINE_UNPACK and BENCH_CORPUS set, also icnsunpack -p on a
folder of ICNS files against an icnsunpack built from an earlier release.
Usage: bench.py ICNSPACK ICNSUNPACK ICNSMAKE [RUNS]   (ICNSMAKE may be -)"""
import io
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

# Sizes like real icons' PNG files: about 800 KiB in all.
TYPICAL = [
    ("icon_16x16.png", 1), ("icon_16x16@2x.png", 3), ("icon_32x32.png", 3),
    ("icon_32x32@2x.png", 7), ("icon_64x64.png", 7), ("icon_128x128.png", 18),
    ("icon_128x128@2x.png", 45), ("icon_256x256.png", 45),
    ("icon_256x256@2x.png", 120), ("icon_512x512.png", 120),
    ("icon_512x512@2x.png", 400),
]


def make_iconset(path, files):
    os.mkdir(path)
    for name, kib in files:
        with open(os.path.join(path, name), "wb") as f:
            f.write(os.urandom(kib * 1024))
    return sorted(os.path.join(path, name) for name, _ in files)


def wall_time(command, output, fresh):
    """Seconds that sh -c command takes. Untimed before it: the output is
    removed for a fresh run, and nothing is left to write back from the run
    before."""
    if fresh and os.path.isdir(output):
        shutil.rmtree(output)
    elif fresh and os.path.exists(output):
        os.unlink(output)
    os.sync()
    start = time.perf_counter()
    subprocess.run(["sh", "-c", command], check=True)
    return time.perf_counter() - start


def compare(label, tool, iconset, files, out, runs, fresh):
    """Median wall times of icnspack and of cat, runs interleaved."""
    quoted = " ".join(f"'{f}'" for f in files)
    name = os.path.basename(iconset)[:-len(".iconset")] + ".icns"
    commands = {
        "icnspack": (f"cd '{out}' && '{tool}' '{iconset}'",
                     os.path.join(out, name)),
        "cat": (f"cat {quoted} > '{out}/cat.out'", os.path.join(out, "cat.out")),
    }
    measure(label, commands, files, runs, fresh)


def compare_unpack(label, tool, icns, out, runs, fresh):
    """Median wall times of icnsunpack and of cat, runs interleaved."""
    name = os.path.basename(icns)[:-len(".icns")] + ".iconset"
    commands = {
        "icnsunpack": (f"cd '{out}' && '{tool}' -f '{icns}'",
                       os.path.join(out, name)),
        "cat": (f"cat '{icns}' > '{out}/cat.out'", os.path.join(out, "cat.out")),
    }
    measure(label, commands, [icns], runs, fresh)


def compare_png(label, tool, icns, out, runs):
    """Median wall times of icnsunpack -p and of Pillow, runs interleaved."""
    script = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                          "pillow_pngs.py")
    name = os.path.basename(icns)[:-len(".icns")] + ".iconset"
    commands = {
        "icnsunpack -p": (f"cd '{out}' && '{tool}' -p -f '{icns}'",
                          os.path.join(out, name)),
        "Pillow": (f"/usr/bin/python3 '{script}' '{icns}' '{out}/pillow'",
                   os.path.join(out, "pillow")),
    }
    measure(label, commands, [icns], runs, True, "Pillow")


def compare_png_corpus(tool, baseline, corpus, out, runs):
    """Median wall times of icnsunpack -p over every file of the corpus, as
    built now and as built before its decoding moved into the bounded
    decoder program."""
    files = sorted(os.path.join(corpus, f) for f in os.listdir(corpus)
                   if f.endswith(".icns"))
    commands = {}
    for name, unpacker in (("icnsunpack -p", tool), ("before", baseline)):
        folder = os.path.join(out, name.replace(" ", "_"))
        os.makedirs(folder, exist_ok=True)
        # A file the tool refuses still counts: the time is what it took.
        runs_all = " ; ".join(f"'{unpacker}' -p -f '{f}' 2>/dev/null"
                              for f in files)
        commands[name] = (f"cd '{folder}' && {{ {runs_all} ; true; }}",
                          os.path.join(folder, "none"))
    measure("corpus", commands, files, runs, False, "before")


def png_inputs(work):
    """A modern file of eleven PNG elements and a legacy one of run-length
    images with masks at 16, 32, 48 and 128 pixels; None without Pillow."""
    try:
        from PIL import Image
    except ImportError:
        return None
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(
        __file__)), "..", "tests"))
    from icns_craft import container, element, run_length
    rng = random.Random(5)

    def picture(pixels):
        image = Image.new("RGBA", (pixels, pixels), (30, 90, 200, 255))
        for _ in range(pixels // 4 + 2):
            x, y = rng.randrange(pixels), rng.randrange(pixels)
            size = rng.randrange(1, pixels // 3 + 2)
            image.paste((rng.randrange(256), rng.randrange(256),
                         rng.randrange(256), rng.randrange(256)),
                        (x, y, min(pixels, x + size), min(pixels, y + size)))
        return image

    modern = []
    for kind, pixels in ((b"icp4", 16), (b"ic11", 32), (b"icp5", 32),
                         (b"ic12", 64), (b"icp6", 64), (b"ic07", 128),
                         (b"ic13", 256), (b"ic08", 256), (b"ic14", 512),
                         (b"ic09", 512), (b"ic10", 1024)):
        png = io.BytesIO()
        picture(pixels).save(png, format="PNG")
        modern.append(element(kind, png.getvalue()))
    legacy = []
    for kind, mask, pixels in ((b"is32", b"s8mk", 16), (b"il32", b"l8mk", 32),
                               (b"ih32", b"h8mk", 48),
                               (b"it32", b"t8mk", 128)):
        r, g, b, a = (picture(pixels).getchannel(c).tobytes() for c in "RGBA")
        lead = b"\0\0\0\0" if kind == b"it32" else b""
        legacy += [element(kind, lead + run_length(r) + run_length(g) +
                           run_length(b)), element(mask, a)]
    paths = []
    for name, elements in (("Modern", modern), ("Legacy", legacy)):
        paths.append(os.path.join(work, name + ".icns"))
        with open(paths[-1], "wb") as f:
            f.write(container(*elements))
    return paths


def median_ms(commands, runs, fresh=True, warmups=1):
    """The median milliseconds of each of commands (name: (command,
    output)), its output removed first where fresh, after warmups runs each,
    runs interleaved: which goes first alternates, as a run pays for what
    the file system still has to do after the one before it."""
    for command, output in commands.values():  # Warm-up: caches.
        for _ in range(warmups):
            wall_time(command, output, fresh)
    times = {name: [] for name in commands}
    for run in range(runs):
        order = list(commands.items())
        for name, (command, output) in order[::-1] if run % 2 else order:
            times[name].append(wall_time(command, output, fresh))
    return {name: statistics.median(t) * 1e3 for name, t in times.items()}


def measure(label, commands, files, runs, fresh, against="cat"):
    """Prints the median wall times of the two commands, tool first."""
    ms = median_ms(commands, runs, fresh, warmups=2)
    tool = next(iter(commands))
    tool_ms = ms[tool]
    other_ms = ms[against]
    total = sum(os.path.getsize(f) for f in files)
    what = "new output" if fresh else "replacing output"
    print(f"{tool} {label}, {what} ({total / 1024:.0f} KiB, {len(files)} "
          f"files, {runs} runs each): {tool} {tool_ms:.2f} ms, "
          f"{against} {other_ms:.2f} ms, ratio {tool_ms / other_ms:.3f}")


def peak_kib(command, cwd):
    """Peak resident memory in KiB, as /usr/bin/time reports it."""
    result = subprocess.run(["/usr/bin/time", "-f", "%M"] + command, cwd=cwd,
                            check=True, stderr=subprocess.PIPE, text=True)
    return int(result.stderr.strip().splitlines()[-1])


def master_png(path):
    """A 1024-pixel master as app icons are drawn: a rounded tile of a
    gradient, shapes with soft edges, transparency around; None without
    Pillow."""
    try:
        from PIL import Image, ImageDraw
    except ImportError:
        return None
    big = Image.new("RGBA", (2048, 2048), (0, 0, 0, 0))
    tile = Image.new("RGBA", big.size)
    tile.putdata([(40 + x * 150 // 2048, 90 + y * 120 // 2048, 220, 255)
                  for y in range(2048) for x in range(2048)])
    mask = Image.new("L", big.size, 0)
    ImageDraw.Draw(mask).rounded_rectangle((128, 128, 1919, 1919), 400,
                                           fill=255)
    big.paste(tile, (0, 0), mask)
    draw = ImageDraw.Draw(big)
    draw.ellipse((520, 460, 1528, 1468), fill=(250, 250, 250, 255))
    draw.polygon([(700, 1500), (1024, 700), (1348, 1500)],
                 fill=(240, 120, 40, 230))
    draw.line([(400, 1700), (1650, 380)], fill=(20, 30, 60, 255), width=36)
    big.resize((1024, 1024), Image.LANCZOS).save(path)
    return path


def master_photo(path):
    """A 1024-pixel photographic master: smooth fields of colour with a
    fine grain over them, opaque, as a photograph or a rendering is; None
    without Pillow."""
    try:
        from PIL import Image, ImageFilter
    except ImportError:
        return None
    rng = random.Random(5)
    field = Image.new("RGB", (48, 48))
    field.putdata([(rng.randrange(256), rng.randrange(256), rng.randrange(256))
                   for _ in range(48 * 48)])
    field = field.resize((1024, 1024), Image.BICUBIC).filter(
        ImageFilter.GaussianBlur(16))
    grain = Image.frombytes("L", (1024, 1024), rng.randbytes(1024 * 1024))
    grain = grain.convert("RGB").filter(ImageFilter.GaussianBlur(0.8))
    Image.blend(field, grain, 0.12).save(path)
    return path


def sharp_runner(work):
    """A command prefix that runs bench/sharp_make.js with the npm package
    sharp installed in work, or None where Node or the install is missing."""
    if shutil.which("node") is None or shutil.which("npm") is None:
        return None
    prefix = os.path.join(work, "node")
    install = subprocess.run(["npm", "install", "--prefix", prefix, "--silent",
                              "--no-audit", "--no-fund", "sharp"],
                             capture_output=True)
    if install.returncode != 0:
        return None
    script = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                          "sharp_make.js")
    return f"NODE_PATH='{prefix}/node_modules' node '{script}'"


def large_masters(maker, work, out):
    """Wall time (median of 3) and peak memory of icnsmake, its decoder's
    included, from an 8192-pixel photographic PNG and a 6000x4000 JPEG,
    each reduced as it is decoded; goal: under 1 s and 400 MB each."""
    from PIL import Image, ImageFilter
    grain = Image.effect_noise((1024, 1024), 40).convert("RGB").filter(
        ImageFilter.GaussianBlur(1.5))
    png_path = os.path.join(work, "Large.png")
    grain.resize((8192, 8192), Image.BICUBIC).save(png_path)
    jpeg_path = os.path.join(work, "Large.jpg")
    grain.resize((6000, 4000), Image.BICUBIC).save(jpeg_path, quality=90)
    for label, path in (("8192-pixel photographic PNG", png_path),
                        ("6000x4000 JPEG", jpeg_path)):
        command = [maker, "--no-shape", "-f", "-o", "large.icns", path]
        times = []
        for _ in range(3):
            start = time.perf_counter()
            subprocess.run(command, cwd=out, check=True,
                           stderr=subprocess.DEVNULL)
            times.append(time.perf_counter() - start)
        # GNU time's peak is the larger of icnsmake's and its decoder's.
        kib = peak_kib(command, out)
        print(f"icnsmake, {label} ({os.path.getsize(path) // 1024} "
              f"KiB): {statistics.median(times) * 1e3:.0f} ms, peak memory "
              f"{kib // 1024} MiB")




def compare_make(label, maker, master, out, runs, sharp):
    """Median wall times of icnsmake, with and without --shape, and of the
    other ways to make the same sizes, runs interleaved; the PNG files'
    sizes; peak memory. icnsmake's goal is half the time of the faster of
    the Pillow script and sharp."""
    script = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                          "pillow_make.py")
    svg = master.endswith(".svg")
    # Pillow reads no drawing: rsvg-convert renders it first, as a project
    # would.
    raster = os.path.join(out, "master.png")
    render = f"rsvg-convert -w 1024 -h 1024 -o '{raster}' '{master}' && " \
        if svg else ""
    source = raster if svg else master
    magick = " && ".join(
        f"convert {'-background none ' if svg else ''}'{master}' -filter "
        f"Lanczos -resize {n}x{n} '{out}/magick/{name}'"
        for name, n in (("icon_16x16.png", 16), ("icon_16x16@2x.png", 32),
                        ("icon_32x32.png", 32), ("icon_32x32@2x.png", 64),
                        ("icon_128x128.png", 128),
                        ("icon_128x128@2x.png", 256),
                        ("icon_256x256.png", 256),
                        ("icon_256x256@2x.png", 512),
                        ("icon_512x512.png", 512),
                        ("icon_512x512@2x.png", 1024)))
    commands = {
        "icnsmake": (f"'{maker}' --no-shape -o '{out}/made.icns' '{master}'",
                     os.path.join(out, "made.icns")),
        "icnsmake --shape": (f"'{maker}' --shape -o '{out}/shaped.icns' "
                             f"'{master}'", os.path.join(out, "shaped.icns")),
        "Pillow": (f"{render}/usr/bin/python3 '{script}' '{source}' "
                   f"'{out}/pillow'", os.path.join(out, "pillow")),
        "ImageMagick": (f"mkdir -p '{out}/magick' && {magick}",
                        os.path.join(out, "magick")),
    }
    if svg and shutil.which("rsvg-convert") is None:
        del commands["Pillow"]
    if sharp is not None:
        commands["sharp"] = (f"{sharp} '{master}' '{out}/sharp'",
                             os.path.join(out, "sharp"))
    ms = median_ms(commands, runs)
    peers = [name for name in ("Pillow", "sharp") if name in ms]
    fastest = min(peers, key=ms.get)
    others = ", ".join(f"{name} {ms[name]:.1f} ms" for name in ms
                       if not name.startswith("icnsmake"))
    print(f"icnsmake from a {label} ({runs} runs each): icnsmake "
          f"{ms['icnsmake']:.1f} ms; {others}; ratio to the faster of "
          f"{' and '.join(peers)} ({fastest}) "
          f"{ms['icnsmake'] / ms[fastest]:.2f}")
    print(f"  --shape: {ms['icnsmake --shape']:.1f} ms, "
          f"{ms['icnsmake --shape'] / ms['icnsmake']:.2f} of icnsmake's time "
          "without it")
    # Sizes of the last runs' files.
    with open(os.path.join(out, "made.icns"), "rb") as f:
        icns = f.read()
    png_bytes, at = 0, 8
    while at < len(icns):
        length = int.from_bytes(icns[at + 4:at + 8], "big")
        if icns[at + 8:at + 12] == b"\x89PNG":
            png_bytes += length - 8
        at += length
    sizes = [f"icnsmake's PNG elements {png_bytes} bytes (the whole file "
             f"{len(icns)})"]
    for name in ("pillow", "magick", "sharp"):
        folder = os.path.join(out, name)
        if os.path.isdir(folder):
            total = sum(os.path.getsize(os.path.join(folder, f))
                        for f in os.listdir(folder))
            sizes.append(f"{name} {total}")
    print(f"  PNG bytes: {', '.join(sizes)}")
    print(f"  peak memory: icnsmake "
          f"{max(peak_kib([maker, '-o', 'peak.icns', master], out) for _ in range(3))}"
          f" KiB")


def compare_desktops(maker, master, out, runs):
    """Median wall times of icnsmake making the .icns, the .ico and the
    icon theme in one run, against the .icns alone, runs interleaved; the
    goal is at most 1.3 times."""
    both = os.path.join(out, "desktops")
    commands = {
        "alone": (f"'{maker}' --no-shape -o '{out}/alone.icns' '{master}'",
                  os.path.join(out, "alone.icns")),
        "all three": (f"mkdir -p '{both}' && '{maker}' --no-shape -o "
                      f"'{both}/App.icns' -o '{both}/App.ico' -o "
                      f"'{both}/hicolor' '{master}'", both),
    }
    ms = median_ms(commands, runs)
    print(f"icnsmake .icns, .ico and icon theme in one run, from a 1024-pixel "
          f"photographic PNG ({runs} runs each): {ms['all three']:.1f} ms; "
          f"the .icns alone {ms['alone']:.1f} ms; ratio "
          f"{ms['all three'] / ms['alone']:.2f} (goal at most 1.3)")


def compare_npm(maker, package, masters, out, runs, sharp):
    """Median wall times of icnsmake in the npm package under node against
    the native icnsmake and sharp, on each master, with node's own start (an
    empty script) taken apart; the goal is at most twice native's time, and
    still ahead of sharp."""
    wasm = f"node '{os.path.join(package, 'bin', 'icnsmake.js')}'"
    for label, master in masters:
        commands = {
            "native": (f"'{maker}' --no-shape -o '{out}/native.icns' "
                       f"'{master}'", os.path.join(out, "native.icns")),
            "node": (f"{wasm} --no-shape -o '{out}/node.icns' '{master}'",
                     os.path.join(out, "node.icns")),
            "start": ("node -e ''", os.path.join(out, "none")),
        }
        if sharp is not None:
            commands["sharp"] = (f"{sharp} '{master}' '{out}/sharp'",
                                 os.path.join(out, "sharp"))
        ms = median_ms(commands, runs)
        own = ms["node"] - ms["start"]
        against = (f"; sharp {ms['sharp']:.1f} ms, ratio "
                   f"{ms['node'] / ms['sharp']:.2f}" if "sharp" in ms else "")
        print(f"npm icnsmake from a {label} ({runs} runs each): "
              f"{ms['node']:.1f} ms under node, of which node's start "
              f"{ms['start']:.1f} ms; native {ms['native']:.1f} ms; ratio "
              f"without the start {own / ms['native']:.2f} (goal at most 2)"
              f"{against}")


def main():
    tool = os.path.abspath(sys.argv[1])
    unpacker = os.path.abspath(sys.argv[2])
    maker = sys.argv[3]
    runs = int(sys.argv[4]) if len(sys.argv) > 4 else 21
    baseline = os.environ.get("BENCH_BASELINE_UNPACK")
    corpus = os.environ.get("BENCH_CORPUS")
    with tempfile.TemporaryDirectory(dir=os.environ.get("BENCH_DIR")) as work:
        out = os.path.join(work, "out")
        os.mkdir(out)
        typical = os.path.join(work, "Typical.iconset")
        large = os.path.join(work, "Large.iconset")
        small = os.path.join(work, "Small.iconset")
        typical_files = make_iconset(typical, TYPICAL)
        large_files = make_iconset(large, [("icon_data_ic10", 256 * 1024)])
        for fresh in (True, False):
            compare("typical", tool, typical, typical_files, out, runs, fresh)
            compare("large", tool, large, large_files, out, runs, fresh)

        # The packed files, unpacked again.
        for iconset in (typical, large):
            subprocess.run([tool, iconset], cwd=work, check=True)
        for fresh in (True, False):
            for label, name in (("typical", "Typical"), ("large", "Large")):
                compare_unpack(label, unpacker,
                               os.path.join(work, name + ".icns"), out, runs,
                               fresh)

        if baseline and corpus and os.path.isdir(corpus):
            compare_png_corpus(unpacker, baseline, corpus, out, runs)
        pngs = png_inputs(work)
        if pngs is None:
            print("icnsunpack -p: skipped, as Pillow is not installed")
        else:
            for label, path in zip(("modern", "legacy"), pngs):
                compare_png(label, unpacker, path, out, runs)

        make_iconset(small, [("icon_data_ic10", 1024)])
        small_kib = max(peak_kib([tool, small], out) for _ in range(5))
        large_kib = max(peak_kib([tool, large], out) for _ in range(5))
        cat_kib = max(peak_kib(["sh", "-c", f"exec cat '{large}/icon_data_ic10'"
                                f" > cat.out"], out) for _ in range(5))
        print(f"peak memory: icnspack {small_kib} KiB for 1 MiB, "
              f"{large_kib} KiB for 256 MiB (growth {large_kib - small_kib} "
              f"KiB); cat {cat_kib} KiB for 256 MiB "
              f"(ratio {large_kib / cat_kib:.2f})")
        subprocess.run([tool, small], cwd=work, check=True)
        unpack_kib = {}
        for name in ("Small", "Large"):
            unpack_kib[name] = max(
                peak_kib([unpacker, "-f", os.path.join(work, name + ".icns")],
                         out) for _ in range(5))
        print(f"peak memory: icnsunpack {unpack_kib['Small']} KiB for 1 MiB, "
              f"{unpack_kib['Large']} KiB for 256 MiB")

        master = master_png(os.path.join(work, "Master.png"))
        if maker == "-":
            print("icnsmake: skipped, as it was not built")
        elif master is None:
            print("icnsmake: skipped, as Pillow is not installed")
        else:
            sharp = sharp_runner(work)
            if sharp is None:
                print("icnsmake against sharp: skipped, as Node, npm or the "
                      "package is missing")
            art = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                               "..", "examples", "SampleArt.svg")
            compare_make("1024-pixel PNG", os.path.abspath(maker), master, out,
                         runs, sharp)
            photo = master_photo(os.path.join(work, "Photo.png"))
            compare_make("1024-pixel photographic PNG", os.path.abspath(maker),
                         photo, out, runs, sharp)
            compare_desktops(os.path.abspath(maker), photo, out, runs)
            compare_make("SVG", os.path.abspath(maker), os.path.abspath(art),
                         out, runs, sharp)
            package = os.environ.get("BENCH_NPM_PACKAGE")
            if package:
                compare_npm(os.path.abspath(maker), package,
                            (("1024-pixel PNG", master),
                             ("1024-pixel photographic PNG", photo),
                             ("SVG", os.path.abspath(art))), out, runs, sharp)
            large_masters(os.path.abspath(maker), work, out)


if __name__ == "__main__":
    main()
