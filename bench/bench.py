#!/usr/bin/python3
"""Times icnspack against cat of the same files into one file, and
icnsunpack against cat of the same .icns file; measures peak resident
memory. Usage: bench.py ICNSPACK ICNSUNPACK [RUNS]"""
import os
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


def measure(label, commands, files, runs, fresh):
    """Prints the median wall times of the two commands, tool first."""
    for command, output in commands.values():  # Warm-up: caches.
        wall_time(command, output, fresh)
        wall_time(command, output, fresh)
    times = {name: [] for name in commands}
    for _ in range(runs):
        for name, (command, output) in commands.items():
            times[name].append(wall_time(command, output, fresh))
    tool = next(iter(commands))
    tool_ms = statistics.median(times[tool]) * 1e3
    cat_ms = statistics.median(times["cat"]) * 1e3
    total = sum(os.path.getsize(f) for f in files)
    what = "new output" if fresh else "replacing output"
    print(f"{tool} {label}, {what} ({total / 1024:.0f} KiB, {len(files)} "
          f"files, {runs} runs each): {tool} {tool_ms:.2f} ms, "
          f"cat {cat_ms:.2f} ms, ratio {tool_ms / cat_ms:.3f}")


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
