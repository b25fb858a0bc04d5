#!/usr/bin/python3
"""One run of icnsmake, one outcome: every output written, or every target
as it was, whatever fails and whenever a signal comes; a theme that holds
one icon; outputs that would write the same file refused before anything
is decoded. Failures inside the commit are made by a library preloaded
into icnsmake (fault_injection.cc), which fails or signals the Nth call of
mkdir, linkat, rename or renameat2, as a folder made read-only under way or
a kill at that moment would.

Usage: outcome_test.py ICNSMAKE [FAULT_LIBRARY]
Exits 77 (skipped) when Pillow is not installed.
"""
import os
import signal
import subprocess
import sys
import tempfile
import unittest

try:
    from PIL import Image
except ImportError as error:
    print(f"Skipped: the outcome test, as Pillow is missing ({error}); "
          "install python3-pil")
    sys.exit(77)

ICNSMAKE = FAULT_LIBRARY = None
HICOLOR_INDEX = "/usr/share/icons/hicolor/index.theme"


def snapshot(root):
    """Every file and folder under root: its path, and its bytes or its
    link's destination or None for a folder."""
    found = {}
    for folder, folders, files in os.walk(root):
        for name in folders + files:
            path = os.path.join(folder, name)
            relative = os.path.relpath(path, root)
            if os.path.islink(path):
                found[relative] = "-> " + os.readlink(path)
            elif os.path.isdir(path):
                found[relative] = None
            else:
                with open(path, "rb") as f:
                    found[relative] = f.read()
    return found


class OutcomeTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)
        self.work = os.path.join(self.dir.name, "work")
        self.mark = os.path.join(self.dir.name, "fault came")
        # Two masters of different art, the second too small for the
        # theme's larger sizes.
        Image.new("RGBA", (256, 256), (20, 90, 200, 255)).save(
            self.path("art.png"))
        Image.new("RGBA", (32, 32), (200, 40, 20, 255)).save(
            self.path("small", "art.png"))

    def path(self, *names):
        path = os.path.join(self.work, *names)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        return path

    def make(self, *args, fault=None, stdout=subprocess.DEVNULL):
        env = dict(os.environ)
        if fault is not None:
            env.update(LD_PRELOAD=FAULT_LIBRARY, ICNSPACK_FAULT=fault,
                       ICNSPACK_FAULT_MARK=self.mark)
        run = subprocess.run([ICNSMAKE, *args], cwd=self.work, env=env,
                             stdout=stdout, stderr=subprocess.PIPE,
                             timeout=60)
        return run.returncode, run.stderr.decode("utf-8", "replace")

    def sweep(self, before, args, what):
        """Runs icnsmake with args from before, with what at each mkdir,
        link and rename in turn, until there are no more; yields what it
        was, the exit status, the messages and whether it came."""
        if not FAULT_LIBRARY:
            self.skipTest("no fault library")
        for call in ("mkdir", "linkat", "renameat2"):
            for nth in range(1, 200):
                self.restore(before)
                fault = f"{call}:{nth}:{what}"
                with self.subTest(fault):
                    status, err = self.make(*args, fault=fault)
                    came = os.path.exists(self.mark)
                    if came:
                        os.unlink(self.mark)
                    yield fault, status, err, came
                if not came:
                    self.assertEqual(status, 0, err)
                    break

    def old_outputs(self):
        """Outputs of an earlier run, to be replaced: what each target
        holds before the run under test."""
        status, err = self.make("-o", "a.icns", "-o", "b.ico", "-o",
                                "th/hicolor", "small/art.png")
        self.assertEqual(status, 0, err)
        return snapshot(self.work)

    def assert_failed_cleanly(self, status, err, before):
        self.assertEqual(status, 255, err)
        errors = [line for line in err.splitlines()
                  if not line.startswith("Warning: ")]
        self.assertEqual(len(errors), 1, err)
        self.assertTrue(errors[0].startswith("Error: "), err)
        self.assertEqual(snapshot(self.work), before)

    def test_a_failure_anywhere_changes_no_target(self):
        """A target that fails as it is written or committed, early or
        late, leaves every other target as it was and no folder made."""
        self.old_outputs()
        os.symlink("/dev/full", self.path("full.ico"))
        before = snapshot(self.work)
        cases = [
            ("standard output full",
             ["-o", "a.icns", "-o", "b.ico", "-o", "-"], True),
            ("a link to a full device",
             ["-o", "a.icns", "-o", "full.ico", "-o", "new/hicolor"], False),
            ("two targets that are no files", ["-o", "-", "-o", "full.ico"],
             False),
        ]
        for label, args, full in cases:
            with self.subTest(label):
                with open("/dev/full", "wb") as out:
                    status, err = self.make(
                        *args, "art.png",
                        stdout=out if full else subprocess.DEVNULL)
                self.assert_failed_cleanly(status, err, before)

    def test_a_refusal_at_any_step_changes_no_target(self):
        """Each folder, hidden name and place in turn refused, as a folder
        made read-only under way would refuse it."""
        before = self.old_outputs()
        args = ["-o", "a.icns", "-o", "b.ico", "-o", "th/hicolor", "-o",
                "new/x/hicolor", "art.png"]
        came = 0
        for fault, status, err, came_now in self.sweep(before, args,
                                                       "EACCES"):
            if came_now:
                came += 1
                self.assert_failed_cleanly(status, err, before)
        self.assertGreater(came, 20)

    def test_a_signal_at_any_moment_gives_all_or_nothing(self):
        """SIGTERM before each mkdir, link and rename of a run: the run
        ends with every target new or every one as it was, and nothing of
        its own left."""
        before = self.old_outputs()
        args = ["-o", "a.icns", "-o", "b.ico", "-o", "th/hicolor", "-o",
                "new/x/hicolor", "art.png"]
        status, err = self.make(*args)
        self.assertEqual(status, 0, err)
        after = snapshot(self.work)
        ends = []
        for fault, status, err, came in self.sweep(before, args, "SIGTERM"):
            if came:
                self.assertEqual(status, -signal.SIGTERM, err)
                now = snapshot(self.work)
                self.assertIn(now, (before, after))
                ends.append("new" if now == after else "old")
        self.assertIn("new", ends)
        self.assertIn("old", ends)

    def restore(self, files):
        """Makes the work folder hold files, and nothing else."""
        subprocess.run(["find", self.work, "-mindepth", "1", "-delete"],
                       check=True)
        for relative, data in sorted(files.items()):
            path = os.path.join(self.work, relative)
            if data is None:
                os.makedirs(path, exist_ok=True)
            elif isinstance(data, str):
                os.symlink(data[3:], path)
            else:
                with open(path, "wb") as f:
                    f.write(data)

    def test_a_theme_holds_one_icon(self):
        """Made again from a smaller master, an icon keeps none of its
        older files in any folder of apps' icons that hicolor's own
        index.theme declares, its drawing included; other icons stay."""
        folders = ["96x96/apps", "scalable/apps", "symbolic/apps"]
        if os.path.exists(HICOLOR_INDEX):
            with open(HICOLOR_INDEX) as f:
                for line in f:
                    if line.startswith(("Directories=",
                                        "ScaledDirectories=")):
                        folders += [d for d in line.strip().split("=")[1]
                                    .split(",") if d.endswith("/apps")]
        svg = ('<svg xmlns="http://www.w3.org/2000/svg" width="64" '
               'height="64"><circle cx="32" cy="32" r="30" fill="#c33"/>'
               '</svg>')
        with open(self.path("art.svg"), "w") as f:
            f.write(svg)
        status, err = self.make("-o", "th/hicolor", "art.svg")
        self.assertEqual(status, 0, err)
        other = ["96x96/apps/other.png", "scalable/apps/other.svg",
                 "72x72@2/apps/art.xpm", "48x48/mimetypes/art.png"]
        old = [f"{folder}/art.{kind}" for folder in set(folders)
               for kind in ("png", "svg")]
        for name in other + old:
            with open(self.path("th", "hicolor", name), "wb") as f:
                f.write(b"\x89PNG\r\n\x1a\n" if name.endswith(".png") else
                        svg.encode())
        status, err = self.make("-o", "th/hicolor", "small/art.png")
        self.assertEqual(status, 0, err)
        files = sorted(k for k, v in snapshot(self.path("th")).items()
                       if v is not None)
        self.assertEqual(files, sorted(
            ["hicolor/" + name for name in other] +
            [f"hicolor/{n}x{n}/apps/art.png" for n in (16, 22, 24, 32)]))

    def test_outputs_that_meet_are_refused_before_decoding(self):
        """Two outputs that are one file, by name or through links, or one
        inside another's theme: one line, nothing decoded, nothing
        written."""
        with open(self.path("junk.png"), "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n" + b"not an image")
        os.makedirs(self.path("h", "hicolor", "16x16", "apps"))
        os.symlink("h/hicolor/16x16/apps/junk.png", self.path("x.ico"))
        os.symlink("h", self.path("alias"))
        with open(self.path("y.icns"), "wb") as f:
            f.write(b"icns\0\0\0\x08")
        os.link(self.path("y.icns"), self.path("hard.icns"))
        cases = {
            "a file inside a theme": ["-o", "h/hicolor", "-o",
                                      "h/hicolor/16x16/apps/junk.png"],
            "a link into a theme": ["-o", "x.ico", "-o", "h/hicolor"],
            "a theme through a linked folder": ["-o", "alias/hicolor",
                                                "-o", "h/hicolor"],
            "one name two ways": ["-o", "y.icns", "-o", "./h/../y.icns"],
            "two names of one file": ["-o", "y.icns", "-o", "hard.icns"],
            "a theme inside a theme": ["-o", "h/hicolor", "-o",
                                       "h/hicolor/sub/hicolor"],
        }
        before = snapshot(self.work)
        for label, args in cases.items():
            with self.subTest(label):
                status, err = self.make(*args, "junk.png")
                self.assert_failed_cleanly(status, err, before)
                self.assertIn("two outputs that would write the same file",
                              err)


if __name__ == "__main__":
    ICNSMAKE = os.path.abspath(sys.argv[1])
    if len(sys.argv) > 2:
        FAULT_LIBRARY = os.path.abspath(sys.argv[2])
    unittest.main(argv=sys.argv[:1], verbosity=2)
