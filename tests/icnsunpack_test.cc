// Runs the built icnsunpack in temporary folders and checks all it leaves:
// exit status, both output streams, and every file.

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "test_support.h"

namespace {

const std::string kUsage =
    std::string("Usage: ") + ICNSUNPACK_PATH +
    " [-p] [-f] [-d DIR] FILE | -l FILE | -t FILE | --help\n";

class UnpackTest : public testing::Test {
 protected:
  RunResult Run(const std::vector<std::string>& args, unsigned umask = 022) {
    RunOptions options;
    options.program = ICNSUNPACK_PATH;
    options.cwd = work_.path();
    options.umask = umask;
    return RunTool(args, options);
  }

  std::vector<std::string> Listing() {
    return Sorted(ListDirectory(work_.path()));
  }

  TempDir work_;
};

TEST_F(UnpackTest, CommandLine) {
  const struct {
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err;
  } kCases[] = {
      {{}, 255, "", "Error: No .icns file given.\n" + kUsage},
      {{"a.icns", "b.icns"}, 255, "", "Error: Too many arguments.\n" + kUsage},
      {{"-x", "a.icns"}, 255, "", "Error: Unknown option -x.\n" + kUsage},
      {{"-fz", "a.icns"}, 255, "", "Error: Unknown option -z.\n" + kUsage},
      {{"--all", "a.icns"}, 255, "", "Error: Unknown option --all.\n" + kUsage},
      {{"-l", "-f", "a.icns"},
       255,
       "",
       "Error: -l and -t take no other option.\n" + kUsage},
      {{"-lt", "a.icns"},
       255,
       "",
       "Error: -l and -t take no other option.\n" + kUsage},
      {{"-t", "-d", "x", "a.icns"},
       255,
       "",
       "Error: -l and -t take no other option.\n" + kUsage},
      {{"-d"}, 255, "", "Error: Option -d needs a folder.\n" + kUsage},
      // An unset variable in a script must not mean the root.
      {{"-d", "", "a.icns"},
       255,
       "",
       "Error: Option -d needs a folder.\n" + kUsage},
      // Options may follow the file, as GNU tools take them, up to "--".
      {{"a.icns", "-x"}, 255, "", "Error: Unknown option -x.\n" + kUsage},
      {{"missing.icns", "-l"},
       255,
       "",
       "Error: missing.icns: No such file or directory\n"},
      {{"--version"}, 0, "icnsunpack 1.0.0\n", ""},
      {{"-l", "missing.icns"},
       255,
       "",
       "Error: missing.icns: No such file or directory\n"},
      {{"--", "-l"}, 255, "", "Error: -l: No such file or directory\n"},
      {{"."},
       255,
       "",
       "Error: .: a folder, not an ICNS file; icnspack packs an iconset "
       "folder into one\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    ExpectResult(Run(c.args), c.status, c.err, c.out);
  }
  for (const char* help : {"-h", "--help"}) {
    RunResult result = Run({help});
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.out.rfind("Usage: icnsunpack [-f] [-d DIR] FILE", 0), 0u);
    EXPECT_EQ(result.err, "");
  }
  EXPECT_EQ(Listing(), std::vector<std::string>{});
}

// Every element becomes one file, named as icnspack would read it back: a
// standard name only for PNG data. What can't be named is skipped with a
// warning, and the run succeeds; a table of contents, true only of its own
// file, is left out.
TEST_F(UnpackTest, WritesEachElementToItsFile) {
  const std::string png128 = PngHead(128, 128), png16 = PngHead(16, 16);
  const std::string codestream = "\xff\x4f\xff\x51 JPEG 2000";
  const std::string elements =
      Element("TOC ", "toc") + Element("ic07", png128) +
      Element("icp4", png16) + Element("ic07", "second 128") +
      Element("ic07", "third 128") + Element("ic04", "") +
      Element("\xfd\xd9/\xa8", "dark") + Element("ic04", "again") +
      Element("ic09", codestream);
  WriteFile(work_ / "App.icns", Container(elements));
  const std::string place = "Warning: App.icns: offset ";
  ExpectResult(Run({"App.icns"}), 0,
               place +
                   "153, type 'ic07': skipped, icon_data_ic07 is taken by an "
                   "earlier element\n" +
                   place +
                   "178, type '\\xfd\\xd9/\\xa8': skipped, its type can't be "
                   "part of a file name\n" +
                   place +
                   "190, type 'ic04': skipped, icon_data_ic04 is taken by an "
                   "earlier element\n");
  std::string iconset = work_ / "App.iconset";
  EXPECT_EQ(Sorted(ListDirectory(iconset)),
            (std::vector<std::string>{"icon_128x128.png", "icon_16x16.png",
                                      "icon_data_ic04", "icon_data_ic07",
                                      "icon_data_ic09"}));
  EXPECT_EQ(ReadFile(iconset + "/icon_128x128.png"), png128);
  EXPECT_EQ(ReadFile(iconset + "/icon_data_ic07"), "second 128");
  EXPECT_EQ(ReadFile(iconset + "/icon_data_ic04"), "");
  EXPECT_EQ(ReadFile(iconset + "/icon_data_ic09"), codestream);
  EXPECT_EQ(Mode(iconset), 0755u);
  EXPECT_EQ(Mode(iconset + "/icon_16x16.png"), 0644u);
  EXPECT_EQ(Listing(), (std::vector<std::string>{"App.icns", "App.iconset"}));
}

TEST_F(UnpackTest, NamesTheIconsetAfterTheFile) {
  std::string in = work_ / "in";
  ASSERT_EQ(mkdir(in.c_str(), 0755), 0);
  ASSERT_EQ(mkdir((work_ / "out").c_str(), 0755), 0);
  const struct {
    std::vector<std::string> args;
    const char* file;
    std::string iconset;
  } kCases[] = {
      {{"in/App.icns"}, "App.icns", "App.iconset"},
      {{"in/Plain"}, "Plain", "Plain.iconset"},
      {{"in/Odd.ICNS"}, "Odd.ICNS", "Odd.ICNS.iconset"},
      {{"-d", "out", "in/App.icns"}, "App.icns", "out/App.iconset"},
      {{"-dout", "in/App.icns"}, "App.icns", "out/App.iconset"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.iconset);
    WriteFile(in + "/" + c.file, Container(Element("icp5", PngHead(32, 32))));
    ExpectResult(Run(c.args), 0, "");
    EXPECT_EQ(ReadFile(work_ / c.iconset + "/icon_32x32.png"), PngHead(32, 32));
    std::filesystem::remove_all(work_ / c.iconset);
  }
  EXPECT_EQ(Listing(), (std::vector<std::string>{"in", "out"}));
  EXPECT_EQ(ListDirectory(work_ / "out"), std::vector<std::string>{});
}

// A broken container is refused as a whole, before anything is written;
// -t says what is wrong, and -l refuses it too.
TEST_F(UnpackTest, RefusesBrokenFramingBeforeWriting) {
  const struct {
    std::string bytes;
    std::string fault;
  } kCases[] = {
      {"icn", "offset 0: header cut short, 3 of 8 bytes"},
      {"icns" + Word(0), "offset 4: total length 0 is below 8"},
      {"icns" + Word(40) + Element("ic07", "x"),
       "offset 4: total length 40 runs past the end of the 17-byte file: "
       "truncated"},
      {"icns" + Word(25) + Element("ic07", "x") + "ic08" + Word(7),
       "offset 17, type 'ic08': element length 7 is below 8"},
      {"icns" + Word(17) + "ic07" + Word(100) + "x",
       "offset 8, type 'ic07': element length 100 runs past the end at 17"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.fault);
    WriteFile(work_ / "Bad.icns", c.bytes);
    const std::string err = "Error: Bad.icns: " + c.fault + "\n";
    ExpectResult(Run({"Bad.icns"}), 255, err);
    ExpectResult(Run({"-l", "Bad.icns"}), 255, err);
    ExpectResult(Run({"-t", "Bad.icns"}), 1, err);
    EXPECT_EQ(Listing(), std::vector<std::string>{"Bad.icns"});
  }
}

TEST_F(UnpackTest, ListsAndTests) {
  const std::string elements =
      Element("TOC ", "ic07" + Word(58)) + Element("ic07", PngHead(128, 128)) +
      Element("s8mk", std::string(256, 'm')) +
      Element("ics#", std::string(64, '\xff')) + Element("\x01z\xffz", "");
  WriteFile(work_ / "App.icns", Container(elements) + "tail");
  ExpectResult(
      Run({"-l", "App.icns"}), 0,
      "Warning: App.icns: offset 426: 4 bytes after the total length, "
      "ignored\n",
      "App.icns: 430 bytes, 5 elements\n"
      "offset  type        length  data                 file\n"
      "     8  TOC              8  table of contents    (left out)\n"
      "    24  ic07            50  PNG 128x128          icon_128x128.png\n"
      "    82  s8mk           256  8-bit mask           icon_data_s8mk\n"
      "   346  ics#            64  1-bit icon and mask  icon_data_ics#\n"
      "   418  \\x01z\\xffz       0  other                "
      "icon_data_\\x01z\\xffz\n");
  // The table of contents is right, but for the elements it misses.
  ExpectResult(Run({"-t", "App.icns"}), 1,
               "Error: App.icns: offset 426: 4 bytes after the total length, "
               "ignored\n"
               "Error: App.icns: offset 8, type 'TOC ': table of contents of "
               "8 bytes, not 8 for each of the 4 other elements\n");
  WriteFile(work_ / "Good.icns",
            Container(Element("ic07", PngHead(128, 128)) +
                      Element("s8mk", std::string(256, 'm'))));
  ExpectResult(Run({"-t", "Good.icns"}), 0, "");
  EXPECT_EQ(Listing(), (std::vector<std::string>{"App.icns", "Good.icns"}));
}

// An existing iconset stays as it is unless -f says to replace it; then the
// new one takes its place in one step, and what bore the name goes, links
// included, without following them.
TEST_F(UnpackTest, ReplacesExistingIconsetOnlyWhenForced) {
  WriteFile(work_ / "App.icns", Container(Element("icp4", PngHead(16, 16))));
  std::string iconset = work_ / "App.iconset";
  std::string elsewhere = work_ / "elsewhere";
  const char* const kOld[] = {"unpacked", "file", "link", "empty folder"};
  for (const std::string old : kOld) {
    SCOPED_TRACE(old);
    ASSERT_EQ(mkdir(elsewhere.c_str(), 0755), 0);
    WriteFile(elsewhere + "/keep", "kept");
    if (old == "unpacked") {
      // All that plain and -p unpacking write, and the Finder's litter.
      ASSERT_EQ(mkdir(iconset.c_str(), 0700), 0);
      for (const char* name : {"icon_16x16.png", "icon_48x48.png",
                               "icon_data_TOC ", ".DS_Store"}) {
        WriteFile(iconset + "/" + name, "old");
      }
    } else if (old == "file") {
      WriteFile(iconset, "old");
    } else if (old == "link") {
      ASSERT_EQ(symlink("elsewhere", iconset.c_str()), 0);
    } else {
      ASSERT_EQ(mkdir(iconset.c_str(), 0700), 0);
    }
    ExpectResult(Run({"App.icns"}), 255,
                 "Error: App.iconset: already exists; -f replaces it and "
                 "everything in it\n");
    EXPECT_EQ(Listing(), (std::vector<std::string>{"App.icns", "App.iconset",
                                                   "elsewhere"}));
    ExpectResult(Run({"App.icns", "-f"}), 0, "");
    EXPECT_EQ(ListDirectory(iconset),
              std::vector<std::string>{"icon_16x16.png"});
    EXPECT_EQ(ReadFile(iconset + "/icon_16x16.png"), PngHead(16, 16));
    EXPECT_EQ(Mode(iconset), 0755u);
    EXPECT_EQ(ReadFile(elsewhere + "/keep"), "kept");
    EXPECT_EQ(Listing(), (std::vector<std::string>{"App.icns", "App.iconset",
                                                   "elsewhere"}));
    std::filesystem::remove_all(iconset);
    std::filesystem::remove_all(elsewhere);
  }
  // Without anything in the way, -f needs nothing to replace.
  ExpectResult(Run({"-f", "App.icns"}, 077), 0, "");
  EXPECT_EQ(Mode(iconset), 0700u);
  EXPECT_EQ(Mode(iconset + "/icon_16x16.png"), 0600u);
}

// -f takes nothing with it that unpacking does not write: a folder holding
// anything else, such as the source iconset beside its packed file, is
// refused and left exactly as it was.
TEST_F(UnpackTest, ReplacesOnlyWhatUnpackingWrites) {
  WriteFile(work_ / "App.icns", Container(Element("icp4", PngHead(16, 16))));
  std::string iconset = work_ / "App.iconset";
  const struct {
    const char* name;
    const char* kind;  // "file", "folder" or "link".
    std::string err;
  } kCases[] = {
      {"notes.txt", "file", "a file icnsunpack does not write, notes.txt"},
      {"icon_16x16.PNG", "file",
       "a file icnsunpack does not write, icon_16x16.PNG"},
      {"sub", "folder", "the folder sub"},
      {".git", "folder", "the folder .git"},
      {"icon_32x32.png", "link", "the symbolic link icon_32x32.png"},
      {"new\nline", "file", "a file icnsunpack does not write, new\\nline"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(mkdir(iconset.c_str(), 0755), 0);
    WriteFile(iconset + "/icon_16x16.png", "hand-made");
    std::string odd = iconset + "/" + c.name;
    if (std::string(c.kind) == "file") WriteFile(odd, "notes");
    if (std::string(c.kind) == "folder") {
      ASSERT_EQ(mkdir(odd.c_str(), 0755), 0);
    }
    if (std::string(c.kind) == "link") {
      ASSERT_EQ(symlink("../App.icns", odd.c_str()), 0);
    }
    std::vector<std::string> before = Sorted(ListDirectory(iconset));
    ExpectResult(
        Run({"-f", "App.icns"}), 255,
        "Error: App.iconset: not replaced, as it holds " + c.err + "\n");
    EXPECT_EQ(Sorted(ListDirectory(iconset)), before);
    EXPECT_EQ(ReadFile(iconset + "/icon_16x16.png"), "hand-made");
    EXPECT_EQ(Listing(), (std::vector<std::string>{"App.icns", "App.iconset"}));
    std::filesystem::remove_all(iconset);
  }
}

// -d makes the folder it names, and its parents, where they are missing.
TEST_F(UnpackTest, MakesMissingOutputFolder) {
  WriteFile(work_ / "App.icns", Container(Element("icp4", PngHead(16, 16))));
  ExpectResult(Run({"-d", "made/deeper/", "App.icns"}, 027), 0, "");
  EXPECT_EQ(Mode(work_ / "made"), 0750u);
  EXPECT_EQ(Mode(work_ / "made/deeper"), 0750u);
  EXPECT_EQ(ListDirectory(work_ / "made/deeper/App.iconset"),
            std::vector<std::string>{"icon_16x16.png"});
  // Paths in errors are escaped as names are.
  WriteFile(work_ / "file\x1b", "");
  ExpectResult(Run({"-d", "file\x1b/deeper", "App.icns"}), 255,
               "Error: file\\x1b/deeper: Not a directory\n");
}

// Once the new iconset is in place the run has succeeded: what of the old
// one can't be removed is left under its hidden name, with a warning.
TEST_F(UnpackTest, OldIconsetLeftOverIsAWarning) {
  if (getuid() != 0) {
    GTEST_SKIP() << "a file the run can't remove needs another user, root";
  }
  WriteFile(work_ / "App.icns", Container(Element("icp4", PngHead(16, 16))));
  // A shared folder's sticky bit keeps root's hidden file from nobody.
  std::string iconset = work_ / "App.iconset";
  ASSERT_EQ(mkdir(iconset.c_str(), 0755), 0);
  ASSERT_EQ(chmod(iconset.c_str(), 01777), 0);
  WriteFile(iconset + "/.keep", "root's");
  ASSERT_EQ(chmod(work_.path().c_str(), 0777), 0);
  RunOptions options;
  options.cwd = work_.path();
  options.as_nobody = true;
  options.program = work_ / "icnsunpack";
  std::filesystem::copy_file(ICNSUNPACK_PATH, options.program);
  RunResult result = RunTool({"-f", "App.icns"}, options);
  EXPECT_EQ(result.exit_status, 0);
  std::vector<std::string> listing = Listing();
  ASSERT_EQ(listing.size(), 4u);
  const std::string& left = listing[0];
  EXPECT_EQ(left.rfind(".icnsunpack-", 0), 0u) << left;
  EXPECT_EQ(result.err,
            "Warning: App.iconset: replaced, but what it replaced "
            "is left as " +
                left + ": Operation not permitted\n");
  EXPECT_EQ(ListDirectory(work_ / left), std::vector<std::string>{".keep"});
  EXPECT_EQ(ListDirectory(iconset), std::vector<std::string>{"icon_16x16.png"});
}

// Whatever stops a run, nothing of its iconset is left, and an old one
// stays as it was.
TEST_F(UnpackTest, FailureLeavesNothingBehind) {
  WriteFile(work_ / "App.icns", Container(Element("icp4", "new")));
  ASSERT_EQ(mkfifo((work_ / "Fifo.icns").c_str(), 0644), 0);
  ASSERT_EQ(mkdir((work_ / "readonly").c_str(), 0555), 0);
  const struct {
    std::vector<std::string> args;
    std::string err;
  } kCases[] = {
      {{"Fifo.icns"}, "Error: Fifo.icns: not a regular file\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.err);
    ExpectResult(Run(c.args), 255, c.err);
    EXPECT_EQ(Listing(),
              (std::vector<std::string>{"App.icns", "Fifo.icns", "readonly"}));
  }
  // Root may write anywhere, so this run drops to nobody, which needs a
  // copy of the tool that it can reach.
  RunOptions options;
  options.cwd = work_.path();
  options.as_nobody = getuid() == 0;
  options.program = work_ / "icnsunpack";
  std::filesystem::copy_file(ICNSUNPACK_PATH, options.program);
  ASSERT_EQ(chmod(work_.path().c_str(), 0755), 0);
  ExpectResult(RunTool({"-d", "readonly", "App.icns"}, options), 255,
               "Error: readonly/: Permission denied\n");
  EXPECT_EQ(ListDirectory(work_ / "readonly"), std::vector<std::string>{});
}

// A signal mid-copy removes the unfinished iconset before it ends the run.
TEST_F(UnpackTest, SignalRemovesUnfinishedIconset) {
  // Sparse, so the copy takes long without taking disk.
  const uint32_t kLength = 3u << 30;
  std::string icns = work_ / "Big.icns";
  WriteFile(icns, "icns" + Word(kLength) + Element("ic07", "first") + "ic10" +
                      Word(kLength - 8 - 13));
  ASSERT_EQ(truncate(icns.c_str(), kLength), 0);
  ASSERT_EQ(mkdir((work_ / "Big.iconset").c_str(), 0755), 0);
  WriteFile(work_ / "Big.iconset/icon_16x16.png", "old");
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGUSR1}) {
    SCOPED_TRACE(signal_number);
    RunOptions options;
    options.program = ICNSUNPACK_PATH;
    options.cwd = work_.path();
    ToolRun run({"-f", "Big.icns"}, options);
    bool copying = false;
    for (int i = 0; i < 2000 && !copying; ++i) {
      for (const std::string& name : ListDirectory(work_.path())) {
        std::string big = work_ / name + "/icon_data_ic10";
        struct stat status;
        if (name[0] == '.' && stat(big.c_str(), &status) == 0 &&
            status.st_size > 0) {
          copying = true;
        }
      }
      if (!copying) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(copying);
    ASSERT_EQ(kill(run.pid(), signal_number), 0);
    RunResult result = run.Wait();
    EXPECT_EQ(result.signal, signal_number);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(Listing(), (std::vector<std::string>{"Big.icns", "Big.iconset"}));
    EXPECT_EQ(ListDirectory(work_ / "Big.iconset"),
              std::vector<std::string>{"icon_16x16.png"});
  }
}

// A JPEG 2000 codestream's main header for an image of width x height in
// tiles of tile_width x tile_height, with components of 8 bits.
std::string Codestream(uint32_t width, uint32_t height, uint32_t tile_width,
                       uint32_t tile_height, uint16_t components) {
  std::string siz = std::string("\xff\x4f\xff\x51", 4) +
                    static_cast<char>((38 + 3 * components) >> 8) +
                    static_cast<char>((38 + 3 * components) & 0xff) +
                    std::string(2, '\0') + Word(width) + Word(height) +
                    Word(0) + Word(0) + Word(tile_width) + Word(tile_height) +
                    Word(0) + Word(0) + static_cast<char>(components >> 8) +
                    static_cast<char>(components & 0xff);
  for (int c = 0; c < components; ++c) siz += std::string("\x07\x01\x01", 3);
  // Coding style and quantisation, as a decoder wants before any tile.
  return siz + std::string("\xff\x52\x00\x0c\0\0\0\x01\0\x05\x04\x04\0\0", 14) +
         std::string("\xff\x5c\x00\x04\x40\x00\xff\xd9", 8);
}

// A JP2 file: its signature and file type, a header box of the given
// boxes, and the codestream.
std::string Jp2File(const std::string& header_boxes,
                    const std::string& codestream) {
  auto box = [](const std::string& type, const std::string& content) {
    return Word(static_cast<uint32_t>(content.size() + 8)) + type + content;
  };
  return std::string("\0\0\0\x0cjP  \r\n\x87\n", 12) +
         box("ftyp", "jp2 " + Word(0) + "jp2 ") + box("jp2h", header_boxes) +
         box("jp2c", codestream);
}

// No file, however made, takes a run further than a real icon would: under
// an address-space limit far below what the decoder or a record per element
// would have asked for, JPEG 2000 headers that ask for gigabytes are
// refused before the decoder sees them, and a million elements cost a few
// bytes each.
TEST_F(UnpackTest, MemoryStaysBoundedOnHostileFiles) {
  if (!AddressSpaceLimitWorks()) {
    GTEST_SKIP() << "an address-space limit can't bound a sanitized build";
  }
  const long long kLimit = 128 << 20;
  auto ihdr = [](uint32_t side, uint16_t components) {
    return Word(20 + 2) + "ihdr" + Word(side) + Word(side) +
           static_cast<char>(components >> 8) +
           static_cast<char>(components & 0xff) +
           std::string("\x07\x07\0\0", 4);
  };
  const struct {
    std::string jpeg2000;
    std::string refusal;
  } kCases[] = {
      {Codestream(1024, 1024, 1, 17, 4),
       "tile grid of 62464 tiles would take more memory than the image"},
      {Codestream(1024, 1024, 1024, 1024, 64), "64 components, not 1 to 4"},
      {Codestream(65535, 65535, 65535, 65535, 16),
       "image of 65535x65535 is larger than 1024x1024"},
      {Jp2File(ihdr(65535, 3), Codestream(65535, 65535, 64, 64, 3)),
       "image of 65535x65535 is larger than 1024x1024"},
      {Jp2File(ihdr(1024, 1) + Word(8 + 3) + "pclr" +
                   std::string("\x01\x00\xff", 3),
               Codestream(1024, 1024, 1024, 1024, 1)),
       "palette of 255 components, not 1 to 4"},
  };
  RunOptions options;
  options.program = ICNSUNPACK_PATH;
  options.cwd = work_.path();
  options.address_space_limit = kLimit;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.refusal);
    WriteFile(work_ / "Bomb.icns", Container(Element("ic10", c.jpeg2000)));
    ExpectResult(RunTool({"-p", "-f", "Bomb.icns"}, options), 0,
                 "Warning: Bomb.icns: offset 8, type 'ic10': passed over for "
                 "icon_512x512@2x.png, JPEG 2000 not decoded: " +
                     c.refusal + "\n");
  }

  // A million empty elements, all of one type or each of its own.
  const size_t kElements = 1000000;
  std::string same, distinct;
  for (size_t i = 0; i < kElements; ++i) {
    same += "zzzz" + Word(8);
    distinct += Word(0x41000000 + static_cast<uint32_t>(i)) + Word(8);
  }
  WriteFile(work_ / "Same.icns", Container(same));
  WriteFile(work_ / "Distinct.icns", Container(distinct));
  const std::string last =
      "offset " + std::to_string(8 * kElements) + ", type 'zzzz': ";
  const struct {
    std::vector<std::string> args;
    int status;
    std::string last_line;  // The end of its output, or of its messages.
  } kRuns[] = {
      {{"-l", "Distinct.icns"},
       0,
       "0  other  icon_data_A\\x0f"
       "B?"},
      {{"-t", "Same.icns"},
       1,
       "Error: Same.icns: offset 8000000, type 'zzzz': type repeats the "
       "element at offset 8"},
      {{"-l", "Same.icns"}, 0, "Warning: Same.icns: holds no image element"},
      {{"Same.icns"},
       0,
       "Warning: Same.icns: " + last +
           "skipped, icon_data_zzzz is taken by an earlier element"},
  };
  for (const auto& r : kRuns) {
    SCOPED_TRACE(testing::PrintToString(r.args));
    RunResult result = RunTool(r.args, options);
    EXPECT_EQ(result.exit_status, r.status);
    bool said = r.last_line.rfind("Warning: ", 0) == 0 ||
                r.last_line.rfind("Error: ", 0) == 0;
    const std::string& text = said ? result.err : result.out;
    std::string end = r.last_line + "\n";
    EXPECT_TRUE(text.size() >= end.size() &&
                text.compare(text.size() - end.size(), end.size(), end) == 0)
        << text.substr(text.size() - std::min<size_t>(text.size(), 200));
  }
  EXPECT_EQ(ListDirectory(work_ / "Same.iconset"),
            std::vector<std::string>{"icon_data_zzzz"});
}

// -p: for each size, the first element of its row that holds an image of
// that size wins; those passed over for another reason say why, and the
// rest, losers and elements that are no images of these sizes, stay out.
TEST_F(UnpackTest, PngsTakeTheFirstElementThatDecodes) {
  // One run-length channel of 256 equal bytes.
  const std::string channel =
      "\xff"
      "a"
      "\xfb"
      "a";
  const std::string elements =
      Element("TOC ", "") + Element("info", "bplist00") +
      Element("ic04", "ARGB\x05") + Element("icp4", PngHead(32, 32)) +
      Element("is32", channel + channel + channel) +
      Element("s8mk", std::string(256, '\x80')) + Element("ics#", "short") +
      Element("icp5", PngHead(32, 32)) + Element("il32", "") +
      Element("icp6", PngHead(48, 48)) + Element("ic07", PngHead(128, 128)) +
      Element("it32", "\0\0\0\0") + Element("ic10", PngHead(512, 512));
  WriteFile(work_ / "App.icns", Container(elements));
  const std::string warning = "Warning: App.icns: offset ";
  ExpectResult(Run({"-p", "App.icns"}), 0,
               warning +
                   "32, type 'ic04': passed over for icon_16x16.png, holds no "
                   "PNG, JPEG 2000 or ARGB image of 16x16\n" +
                   warning +
                   "45, type 'icp4': passed over for icon_16x16.png, image "
                   "is 32x32, not 16x16\n" +
                   warning +
                   "590, type 'ic10': passed over for icon_512x512@2x.png, "
                   "image is 512x512, not 1024x1024\n");
  std::string iconset = work_ / "App.iconset";
  EXPECT_EQ(Sorted(ListDirectory(iconset)),
            (std::vector<std::string>{"icon_128x128.png", "icon_16x16.png",
                                      "icon_32x32.png", "icon_48x48.png"}));
  // PNG data goes in as it is; the rest is made a PNG.
  EXPECT_EQ(ReadFile(iconset + "/icon_32x32.png"), PngHead(32, 32));
  EXPECT_EQ(ReadFile(iconset + "/icon_48x48.png"), PngHead(48, 48));
  EXPECT_EQ(ReadFile(iconset + "/icon_16x16.png").substr(0, 33),
            PngHead(16, 16).substr(0, 33));

  // An icp6 of 64 pixels has a file of its own; -p is no option for -l.
  WriteFile(work_ / "Big.icns", Container(Element("icp6", PngHead(64, 64))));
  ExpectResult(Run({"-p", "Big.icns"}), 0, "");
  EXPECT_EQ(ListDirectory(work_ / "Big.iconset"),
            std::vector<std::string>{"icon_64x64.png"});
  ExpectResult(Run({"-l", "-p", "Big.icns"}), 255,
               "Error: -l and -t take no other option.\n" + kUsage);
}

}  // namespace
