#!/usr/bin/python3
"""The decoder boundary from the tools' side: decoders that lie, flood,
stall or speak another version, written here as small scripts and put
beside a copy of the tool, where it looks for its decoders first; and a
probe decoder that tries from inside the confinement what a decoder taken
over would try. Each must end in one clean error line, nothing written,
and in time.

Usage: boundary_test.py ICNSMAKE ICNSUNPACK PROBE
"""
import ctypes
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import zlib

ICNSMAKE = ICNSUNPACK = PROBE = None
HEAD = struct.Struct("<6I4dQ")
MAGIC, VERSION = 0x644e4349, 5
OPEN, RENDER, DECODE, EXPORT, IMAGE, DRAWING, FILE, DONE, WARNING, ERROR = (
    range(1, 11))

# A fake decoder: serve(request) answers each request, with send(kind, ...)
# for every message it says; SERVE is the case's own body.
FAKE = '''#!/usr/bin/python3
import os, struct, sys, time
HEAD = struct.Struct("<6I4dQ")
out = sys.stdout.buffer
def send(kind, width=0, height=0, type=0, box=(0, 0, 0, 0), data=b"",
         version=%d, length=None):
    out.write(HEAD.pack(%d, version, kind, width, height, type, *box,
                        len(data) if length is None else length) + data)
    out.flush()
def requests():
    while True:
        head = sys.stdin.buffer.read(HEAD.size)
        if len(head) < HEAD.size:
            return
        fields = HEAD.unpack(head)
        data = sys.stdin.buffer.read(fields[-1])
        yield fields, data
for (magic, version, kind, width, height, type, *rest), data in requests():
''' % (VERSION, MAGIC)


def chunk(kind, data):
    return (struct.pack(">I", len(data)) + kind + data +
            struct.pack(">I", zlib.crc32(kind + data)))


def png(side):
    row = b"\0" + b"\x80\x40\x20\xff" * side
    return (b"\x89PNG\r\n\x1a\n" +
            chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 8, 6, 0, 0,
                                       0)) +
            chunk(b"IDAT", zlib.compress(row * side)) + chunk(b"IEND", b""))


def icns(elements):
    body = b"".join(kind + struct.pack(">I", len(data) + 8) + data
                    for kind, data in elements)
    return b"icns" + struct.pack(">I", len(body) + 8) + body


def has_user_namespaces():
    """Whether a process may make a user namespace here."""
    pid = os.fork()
    if pid == 0:
        libc = ctypes.CDLL(None, use_errno=True)
        os._exit(0 if libc.unshare(0x10000000) == 0 else 1)
    return os.waitpid(pid, 0)[1] == 0


class BoundaryTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)
        self.bin = os.path.join(self.dir.name, "bin")
        os.mkdir(self.bin)
        for tool in (ICNSMAKE, ICNSUNPACK):
            shutil.copy(tool, self.bin)

    def path(self, name):
        return os.path.join(self.dir.name, name)

    def fake(self, program, serve):
        """Puts a fake decoder named program beside the tools' copies."""
        body = "".join("    " + line + "\n" for line in serve.splitlines())
        path = os.path.join(self.bin, program)
        with open(path, "w") as f:
            f.write(FAKE + body)
        os.chmod(path, 0o755)

    def run_tool(self, tool, args, env=None, prefix=()):
        started = time.monotonic()
        run = subprocess.run([*prefix, os.path.join(self.bin, tool)] + args,
                             cwd=self.dir.name, capture_output=True,
                             timeout=60, env=dict(os.environ, **(env or {})))
        self.elapsed = time.monotonic() - started
        return run.returncode, run.stderr.decode("utf-8", "replace")

    def refused(self, source, why, tool="icnsmake", args=None):
        status, err = self.run_tool(tool, (args or ["-o", "Out.icns"]) +
                                    [source])
        self.assertEqual(status, 255, err)
        lines = err.splitlines()
        # A handful of warnings at most may come before the one error.
        self.assertLessEqual(len(lines), 11, err[:2000])
        for line in lines[:-1]:
            self.assertRegex(line, f"^Warning: {source}: .{{1,310}}$")
        self.assertRegex(lines[-1], f"^Error: {source}: .*{why}")
        self.assertFalse(os.path.exists(self.path("Out.icns")))
        return lines[-1]

    def write(self, name, data):
        with open(self.path(name), "wb" if isinstance(data, bytes) else
                  "w") as f:
            f.write(data)

    def test_answers_that_dont_fit_the_request(self):
        """A rendered image of another size than asked (at every size, or
        only the small ones), a drawing of a size of no sense, answers
        where none can be, and messages longer or more than allowed."""
        self.write("art.svg", '<svg xmlns="http://www.w3.org/2000/svg" '
                   'width="64" height="64"/>')
        drawing = "send(6, box=(0, 0, 1024, 1024)) if kind == 1 else "
        cases = {
            "1x1 at every size": drawing + "send(5, 1, 1, data=b'\\0' * 4)",
            "1x1 up to 256 px": drawing + (
                "send(5, 1, 1, data=b'\\0' * 4) if width <= 256 else "
                "send(5, width, height, data=b'\\xff' * 4 * width * height)"),
            "a drawing of size -5": "send(6, box=(0, 0, -5, 64))",
            "a drawing of size NaN": "send(6, box=(0, 0, float('nan'), 64))",
            "a drawing of size inf": "send(6, box=(0, 0, 64, float('inf')))",
            "files for a drawing": ("for i in range(1000):\n"
                                    "    send(7, type=0, data=b'x' * 100)"),
            "an 80 MiB warning": "send(9, data=b'w' * (80 << 20))",
            "200,000 warnings": ("for i in range(200000):\n"
                                 "    send(9, data=b'warning %d' % i)"),
            "an image claiming more than it holds":
                "send(5, 4096, 4096, length=5)",
            "a request for an answer": "send(1, data=b'x')",
        }
        for name, serve in cases.items():
            with self.subTest(name):
                self.fake("icnsmake-svg", serve)
                self.refused("art.svg", "the drawing could not be rendered: "
                             "its decoder answered with nonsense")
                self.assertLess(self.elapsed, 15)

    def test_a_decoder_that_hangs_up_and_sleeps(self):
        """Its end is waited for until the source's deadline, no longer."""
        self.write("art.png", png(32))
        self.fake("icnsmake-png", "sys.stdout.close(); sys.stdin.close(); "
                  "os.close(0); os.close(1); time.sleep(300)")
        self.refused("art.png", "the image could not be decoded: it takes "
                     "more than 20 s")
        self.assertLess(self.elapsed, 30)

    def test_a_flood_of_images_is_one_error(self):
        """Images of the wrong size, again and again, for an .icns master:
        the first that can't be placed is the run's one error."""
        self.write("App.icns", icns([(b"ic07", png(128)), (b"ic08", png(256))]))
        self.fake("icnsmake-png", "for i in range(100):\n"
                  "    send(5, 32, 32, type=i % 3, data=b'\\xff' * 4096)\n"
                  "send(8)")
        self.refused("App.icns", "is 32x32, not 16x16")

    def test_one_deadline_for_every_entry_of_an_ico(self):
        """icnsunpack -t of an .ico of three PNG entries whose decoders
        all hang: 20 s in all, not 20 s each."""
        image = png(16)
        head = struct.pack("<HHH", 0, 1, 3)
        for i in range(3):
            head += struct.pack("<BBBBHHII", 16, 16, 0, 0, 1, 32, len(image),
                                6 + 16 * 3 + i * len(image))
        self.write("Hangs.ico", head + image * 3)
        self.fake("icnsmake-png", "time.sleep(300)")
        status, err = self.run_tool("icnsunpack", ["-t", "Hangs.ico"])
        self.assertEqual(status, 1, err)
        self.assertEqual(err.count("takes more than 20 s"), 3, err)
        self.assertLess(self.elapsed, 30)

    def test_a_decoder_of_another_version(self):
        self.write("art.png", png(32))
        self.fake("icnsmake-png", "send(10, data=b'old', version=1)")
        self.refused("art.png", "is of another version \\(protocol 1, not "
                     f"{VERSION}\\); install icnspack again")

    def test_files_that_icnsunpack_did_not_ask_for(self):
        """-p takes each PNG file once, of a name it knows."""
        self.write("App.icns", icns([(b"ic07", png(128))]))
        for name, serve in {
            "the same file twice": "send(7, type=0, data=b'x')\n"
                                   "send(7, type=0, data=b'x')\nsend(8)",
            "a file of no name": "send(7, type=99, data=b'x')\nsend(8)",
            "an image for files": "send(5, 1, 1, data=b'\\0' * 4)",
        }.items():
            with self.subTest(name):
                self.fake("icnsmake-png", serve)
                status, err = self.run_tool("icnsunpack", ["-p", "App.icns"])
                self.assertEqual(status, 255, err)
                self.assertRegex(err, "^Error: App.icns: .*its decoder "
                                 "answered with nonsense")
                self.assertEqual(len(err.splitlines()), 1, err)
                self.assertFalse(os.path.exists(self.path("App.iconset")))

    def test_the_confinement_refuses_what_a_taken_decoder_would_try(self):
        """The probe runs as the PNG decoder would, with a secret in the
        tool's environment, on this kernel and as on kernels without
        Landlock, or without user namespaces too: every call is refused
        and no file opened, or it does not run at all, unless told to run
        with files open."""
        shutil.copy(PROBE, os.path.join(self.bin, "icnsmake-png"))
        self.write("art.png", png(32))
        confined = "allowed: nothing files: none"
        refused = ("its decoder can't be confined: this system offers "
                   "neither Landlock nor a user namespace (a user "
                   "namespace: Operation not permitted) to keep it from "
                   "your files; ICNSPACK_ALLOW_UNCONFINED_FILES=1 lets it "
                   "run without")
        userns = has_user_namespaces()
        cases = [
            ("this kernel", [], {}, confined),
            ("no Landlock", ["landlock"], {},
             confined if userns else None),
            ("neither", ["landlock,namespaces"], {}, refused),
            ("neither, files allowed", ["landlock,namespaces"],
             {"ICNSPACK_ALLOW_UNCONFINED_FILES": "1"},
             "allowed: nothing files: /etc/passwd"),
        ]
        for label, without, env, said in cases:
            with self.subTest(label):
                prefix = [PROBE, "--without", *without] if without else []
                status, err = self.run_tool(
                    "icnsmake", ["-o", "Out.icns", "art.png"],
                    env=dict(env, ICNSPACK_PROBE_SECRET="token"),
                    prefix=prefix)
                self.assertEqual(status, 255, err)
                self.assertEqual(len(err.splitlines()), 1, err)
                if said is None:  # No user namespaces here: refused.
                    self.assertIn("can't be confined: this system offers "
                                  "neither Landlock nor", err)
                else:
                    self.assertTrue(err.startswith(
                        "Error: art.png: the image could not be decoded: " +
                        said), err)

    def test_a_drawing_is_drawn_alike_without_landlock(self):
        """Where the decoder is kept in a root of its own, its fonts are
        there: a drawing with text comes out as it does under Landlock."""
        if not has_user_namespaces():
            self.skipTest("no user namespaces here")
        self.write("text.svg",
                   '<svg xmlns="http://www.w3.org/2000/svg" width="64" '
                   'height="64"><rect width="64" height="64" fill="#fff"/>'
                   '<text x="4" y="40" font-size="30">Ab</text></svg>')
        outputs = []
        for prefix in ([], [PROBE, "--without", "landlock"]):
            run = subprocess.run(prefix + [ICNSMAKE, "--no-shape", "-o", "-",
                                           "text.svg"],
                                 cwd=self.dir.name, capture_output=True,
                                 timeout=60)
            self.assertEqual(run.returncode, 0, run.stderr)
            outputs.append(run.stdout)
        self.assertEqual(outputs[0], outputs[1])


if __name__ == "__main__":
    ICNSMAKE, ICNSUNPACK, PROBE = (os.path.abspath(a) for a in sys.argv[1:4])
    unittest.main(argv=sys.argv[:1], verbosity=2)
