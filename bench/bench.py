#!/usr/bin/python3
"""Times icnspack against cat of the same files into one file, icnsunpack
against cat of the same .icns file, and icnsunpack -p against Pillow
saving every image as a PNG; measures peak resident memory.
Usage: bench.py ICNSPACK ICNSUNPACK [RUNS]"""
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


def measure(label, commands, files, runs, fresh, against="cat"):
    """Prints the median wall times of the two commands, tool first."""
    for command, output in commands.values():  # Warm-up: caches.
        wall_time(command, output, fresh)
        wall_time(command, output, fresh)
    times = {name: [] for name in commands}
    # Which command goes first alternates: a run pays for what the file
    # system still has to do after the one before it.
    for run in range(runs):
        order = list(commands.items())
        for name, (command, output) in order[::-1] if run % 2 else order:
            times[name].append(wall_time(command, output, fresh))
    tool = next(iter(commands))
    tool_ms = statistics.median(times[tool]) * 1e3
    other_ms = statistics.median(times[against]) * 1e3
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


def main():
    tool = os.path.abspath(sys.argv[1])
    unpacker = os.path.abspath(sys.argv[2])
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 21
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


if __name__ == "__main__":
    main()
