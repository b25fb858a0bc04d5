#!/usr/bin/python3
"""A mutation run of icnsmake whole, decoders and all: PNG, SVG and JPEG
seeds, mutated byte by byte and piece by piece, each run bounded as the
untrusted sources test bounds it. Whatever a decoder does with a mutant,
icnsmake must end with exit 0 and a file that icnsunpack -t finds sound,
or exit 255 with one Error line naming the source; never by a signal,
never with a raw line of a library's, never leaving a file behind. A
mutant that breaks this is kept in ARTIFACTS and fails the run.

Usage: mutate.py ICNSMAKE ICNSUNPACK SEEDS ARTIFACTS SECONDS [--sanitized]
(a sanitized build gets no address-space limit, which its runtime can't
live within)
"""
import os
import random
import re
import resource
import shutil
import subprocess
import sys
import tempfile
import time


def mutate(data, seeds, rng):
    data = bytearray(data)
    for _ in range(rng.randint(1, 8)):
        choice = rng.randrange(7)
        at = rng.randrange(len(data) + 1)
        if choice == 0 and data:  # A bit.
            data[min(at, len(data) - 1)] ^= 1 << rng.randrange(8)
        elif choice == 1 and data:  # A byte.
            data[min(at, len(data) - 1)] = rng.choice(
                (0, 0xff, 0x7f, 0x80, rng.randrange(256)))
        elif choice == 2:  # A piece out.
            del data[at:at + rng.randint(1, 64)]
        elif choice == 3:  # A piece again, repeated.
            piece = data[at:at + rng.randint(1, 256)]
            data[at:at] = piece * rng.randint(1, 50)
        elif choice == 4:  # A number larger.
            text = bytes(data)
            numbers = [m.span() for m in re.finditer(rb"\d+", text)]
            if numbers:
                start, end = rng.choice(numbers)
                data[start:end] = rng.choice((b"0", b"65535", b"99999999",
                                              b"1e30", b"-1"))
        elif choice == 5:  # Spliced with another seed.
            other = rng.choice(seeds)[1]
            cut = rng.randrange(len(other) + 1)
            data = data[:at] + bytearray(other[cut:])
        else:  # The end cut off.
            del data[at:]
    return bytes(data)


SANITIZED = "--sanitized" in sys.argv[6:]


def bounded():
    # icnsmake gets the limit too; a sanitized build is several times slower.
    seconds = 15 if SANITIZED else 5
    resource.setrlimit(resource.RLIMIT_CPU, (seconds, seconds + 1))
    if not SANITIZED:
        resource.setrlimit(resource.RLIMIT_AS, (1 << 30, 1 << 30))
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))


def check(icnsmake, icnsunpack, folder, name):
    """Why the run on name broke a promise, or None."""
    try:
        run = subprocess.run([icnsmake, "-o", "Out.icns", name], cwd=folder,
                             capture_output=True, preexec_fn=bounded,
                             timeout=60)
    except subprocess.TimeoutExpired:
        return "ran past every limit"
    lines = run.stderr.decode("utf-8", "replace").splitlines()
    left = set(os.listdir(folder)) - {name, "Out.icns"}
    if left:
        return f"left {sorted(left)}"
    if run.returncode < 0:
        return f"died by signal {-run.returncode}"
    for line in lines:
        if not re.match(rf"^(Warning|Error): {re.escape(name)}: ", line):
            return f"a line not its own: {line!r}"
    errors = [line for line in lines if line.startswith("Error: ")]
    if run.returncode == 255:
        if len(errors) != 1 or errors != lines[-1:]:
            return f"failed without one last Error line: {lines}"
        if os.path.exists(os.path.join(folder, "Out.icns")):
            return "failed but wrote its output"
        return None
    if run.returncode != 0 or errors:
        return f"exit {run.returncode} with {lines}"
    test = subprocess.run([icnsunpack, "-t", "Out.icns"], cwd=folder,
                          capture_output=True)
    os.remove(os.path.join(folder, "Out.icns"))
    if test.returncode != 0:
        return f"made a file icnsunpack -t faults: {test.stderr!r}"
    return None


def main():
    icnsmake, icnsunpack = (os.path.abspath(a) for a in sys.argv[1:3])
    seed_folder, artifacts = sys.argv[3:5]
    seconds = float(sys.argv[5])
    seeds = []
    for name in sorted(os.listdir(seed_folder)):
        with open(os.path.join(seed_folder, name), "rb") as f:
            seeds.append((os.path.splitext(name)[1], f.read()))
    rng = random.Random(int(os.environ.get("MUTATE_SEED", time.time())))
    deadline = time.monotonic() + seconds
    runs = 0
    with tempfile.TemporaryDirectory() as folder:
        while time.monotonic() < deadline:
            extension, seed = rng.choice(seeds)
            name = "mutant" + extension
            data = mutate(seed, seeds, rng)
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)
            runs += 1
            why = check(icnsmake, icnsunpack, folder, name)
            if why is not None:
                os.makedirs(artifacts, exist_ok=True)
                kept = os.path.join(artifacts, f"mutant-{runs}{extension}")
                shutil.copy(os.path.join(folder, name), kept)
                print(f"mutation run: {why}; kept {kept}")
                return 1
            os.remove(os.path.join(folder, name))
    print(f"mutation run: {runs} mutants, every run kept its promises")
    return 0


if __name__ == "__main__":
    sys.exit(main())
