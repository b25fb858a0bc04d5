// Runs the built icnsmake in temporary folders and checks what it writes,
// says and leaves.

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "icns_format.h"
#include "icns_reader.h"
#include "icon_encode.h"
#include "icon_names.h"
#include "image_sniff.h"
#include "png_write.h"
#include "test_support.h"

namespace {

const std::string kUsage =
    std::string("Usage: ") + ICNSMAKE_PATH +
    " [-f] [-o OUT]... [--name NAME] [--shape [--background COLOR]"
    " | --no-shape] SOURCE | --help\n";

// A square RGBA image of pixels x pixels: a disc of colour on transparency,
// with a gradient, different for every seed.
std::vector<unsigned char> Picture(int pixels, int seed) {
  std::vector<unsigned char> rgba(4 * static_cast<size_t>(pixels) * pixels);
  for (int y = 0; y < pixels; ++y) {
    for (int x = 0; x < pixels; ++x) {
      unsigned char* pixel = &rgba[4 * (static_cast<size_t>(y) * pixels + x)];
      int dx = 2 * x - pixels, dy = 2 * y - pixels;
      bool inside = dx * dx + dy * dy < pixels * pixels * 3 / 4;
      pixel[0] = static_cast<unsigned char>(x * 255 / pixels + seed);
      pixel[1] = static_cast<unsigned char>(y * 255 / pixels);
      pixel[2] = static_cast<unsigned char>(40 * seed);
      pixel[3] = inside ? 255 : 0;
    }
  }
  return rgba;
}

std::string Png(int pixels, int seed = 0) {
  return EncodePng(Picture(pixels, seed).data(), pixels, pixels);
}

// The elements of an ICNS file, as type and data, in order.
std::vector<std::pair<std::string, std::string>> Elements(
    const std::string& icns) {
  BytesFile file(icns);
  IcnsFraming framing = file.Framing();
  EXPECT_EQ(framing.fault, "");
  std::vector<std::pair<std::string, std::string>> elements;
  for (const IcnsElement& element : framing.elements) {
    std::string data;
    EXPECT_TRUE(
        ReadElementData(file.fd(), element, element.data_length, &data));
    elements.emplace_back(IconTypeBytes(element.type), data);
  }
  return elements;
}

std::vector<std::string> Types(const std::string& icns) {
  std::vector<std::string> types;
  for (const auto& element : Elements(icns)) types.push_back(element.first);
  return types;
}

// The warning for a source of 16 pixels.
// The warning of a master too small for the sizes the Dock and Finder show.
std::string kTooSmall(const std::string& size, int given) {
  return "a " + size + " image gives the sizes of 16 to " +
         std::to_string(given) +
         " pixels only, and the Dock and Finder show 128 to 1024 pixels: "
         "give a 1024x1024 image or an SVG\n";
}

const std::string kLeftOutAt16 =
    "a 16x16 image gives the 16-pixel size only, and the Dock and Finder "
    "show 128 to 1024 pixels: give a 1024x1024 image or an SVG\n";

const std::vector<std::string> kAllTypes = {"TOC ", "ic04", "ic05", "ic07",
                                            "ic08", "ic09", "ic10", "ic11",
                                            "ic12", "ic13", "ic14"};

class MakeTest : public testing::Test {
 protected:
  RunResult Run(const std::vector<std::string>& args) {
    RunOptions options;
    options.program = ICNSMAKE_PATH;
    options.cwd = work_.path();
    return RunTool(args, options);
  }

  // The output passes icnsunpack -t without a line.
  void ExpectSound(const std::string& icns) {
    RunOptions options;
    options.program = ICNSUNPACK_PATH;
    options.cwd = work_.path();
    RunResult result = RunTool({"-t", icns}, options);
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.err, "");
  }

  std::string MakeIconset(
      const std::string& name,
      const std::vector<std::pair<std::string, std::string>>& files) {
    std::string path = work_ / name;
    EXPECT_EQ(mkdir(path.c_str(), 0755), 0);
    for (const auto& file : files)
      WriteFile(path + "/" + file.first, file.second);
    return path;
  }

  TempDir work_;
};

// From one image: every size, in a fixed order behind a table of contents
// that describes them, ARGB at 16 and 32 pixels; a PNG of a size's own
// pixels goes in as it is.
TEST_F(MakeTest, MakesEverySizeFromOneImage) {
  const std::string master = Png(1024);
  WriteFile(work_ / "App.png", master);
  ExpectResult(Run({"App.png"}), 0, "");
  std::string icns = ReadFile(work_ / "App.icns");
  auto elements = Elements(icns);
  ASSERT_EQ(Types(icns), kAllTypes);
  std::string toc;
  for (size_t i = 1; i < elements.size(); ++i) {
    toc += elements[i].first + Word(elements[i].second.size() + 8);
  }
  EXPECT_EQ(elements[0].second, toc);
  EXPECT_EQ(elements[6].second, master);
  const int kPixels[] = {0, 16, 32, 128, 256, 512, 1024, 32, 64, 256, 512};
  for (size_t i = 1; i < elements.size(); ++i) {
    SCOPED_TRACE(elements[i].first);
    const std::string& data = elements[i].second;
    auto bytes = reinterpret_cast<const unsigned char*>(data.data());
    if (i <= 2) {
      EXPECT_EQ(data.substr(0, 4), "ARGB");
      EXPECT_EQ(data.back(), '\0');
      continue;
    }
    uint32_t width = 0, height = 0;
    ASSERT_TRUE(PngSize(bytes, data.size(), &width, &height));
    EXPECT_EQ(width, static_cast<uint32_t>(kPixels[i]));
    EXPECT_EQ(height, width);
  }
  ExpectSound("App.icns");
  // The same source gives the same bytes, to standard output too.
  ExpectResult(Run({"App.png", "-o", "Again.icns"}), 0, "");
  EXPECT_TRUE(SameBytes(ReadFile(work_ / "Again.icns"), icns));
  RunResult piped = Run({"-o", "-", "App.png"});
  EXPECT_EQ(piped.exit_status, 0);
  EXPECT_TRUE(SameBytes(piped.out, icns));
}

// A PNG source that can't go in as it is, as it carries text, a time or a
// colour profile, is encoded again, with none of them.
TEST_F(MakeTest, EncodesAgainWhatCarriesMore) {
  const std::string plain = Png(1024);
  const std::string text("tEXtComment\0made by hand", 24);
  const std::string chunk =
      Word(static_cast<uint32_t>(text.size() - 4)) + text +
      Word(Crc32(reinterpret_cast<const unsigned char*>(text.data()),
                 text.size()));
  // After the signature and the header chunk.
  WriteFile(work_ / "App.png", plain.substr(0, 33) + chunk + plain.substr(33));
  ExpectResult(Run({"App.png"}), 0, "");
  const std::string ic10 = Elements(ReadFile(work_ / "App.icns"))[6].second;
  EXPECT_EQ(ic10.find("tEXt"), std::string::npos);
  EXPECT_EQ(ic10, plain);
}

// Nothing is scaled up: sizes above the source's are left out, with one
// warning that names them all.
TEST_F(MakeTest, LeavesOutWhatItWouldScaleUp) {
  WriteFile(work_ / "Small.png", Png(128));
  ExpectResult(Run({"Small.png"}), 0,
               "Warning: Small.png: " + kTooSmall("128x128", 128));
  EXPECT_EQ(Types(ReadFile(work_ / "Small.icns")),
            (std::vector<std::string>{"TOC ", "ic04", "ic05", "ic07", "ic11",
                                      "ic12"}));
  ExpectSound("Small.icns");
}

// What can't be made fails with one line, and an old output stays as it
// was.
TEST_F(MakeTest, RefusesWhatItCannotMake) {
  WriteFile(work_ / "Tiny.png", Png(8));
  WriteFile(work_ / "Junk.png", "not an image at all");
  const std::string self =
      "<svg xmlns='http://www.w3.org/2000/svg' width='16' height='16'>"
      "<circle cx='8' cy='8' r='6' fill='#f00'/></svg>";
  WriteFile(work_ / "Self.svg", self);
  ASSERT_EQ(symlink("Self.svg", (work_ / "Link.svg").c_str()), 0);
  ASSERT_EQ(mkdir((work_ / "Folder").c_str(), 0755), 0);
  ASSERT_EQ(mkfifo((work_ / "Fifo.png").c_str(), 0644), 0);
  ASSERT_EQ(mkdir((work_ / "Own.iconset").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((work_ / "Own.iconset/deeper").c_str(), 0755), 0);
  WriteFile(work_ / "Own.iconset/icon_16x16.png", Png(16));
  ASSERT_EQ(symlink("Own.iconset", (work_ / "Into").c_str()), 0);
  const struct {
    std::vector<std::string> args;
    std::string err;
  } kCases[] = {
      {{"Tiny.png"}, "Error: Tiny.png: image is 8x8, smaller than 16x16\n"},
      {{"Junk.png"}, "Error: Junk.png: not an image that icnsmake reads\n"},
      {{"Missing.png"}, "Error: Missing.png: No such file or directory\n"},
      {{"Folder"}, "Error: Folder: a folder, but not an .iconset one\n"},
      {{"Fifo.png"}, "Error: Fifo.png: not a regular file\n"},
      {{"/dev/zero"}, "Error: /dev/zero: not a regular file\n"},
      {{"Odd\x1b.png"}, "Error: Odd\\x1b.png: No such file or directory\n"},
      {{}, "Error: No source given.\n" + kUsage},
      {{"A.png", "B.png"}, "Error: Too many arguments.\n" + kUsage},
      {{"-x", "A.png"}, "Error: Unknown option -x.\n" + kUsage},
      {{"A.png", "-o"}, "Error: Option -o needs a file.\n" + kUsage},
      {{"--shape", "--background", "#12345", "Tiny.png"},
       "Error: Option --background takes #RRGGBB, #RRGGBBAA or none, not "
       "#12345.\n" +
           kUsage},
      {{"--background=none", "Tiny.png"},
       "Error: Option --background needs --shape.\n" + kUsage},
      {{"--shape", "--no-shape", "Tiny.png"},
       "Error: Options --shape and --no-shape exclude each other.\n" + kUsage},
      {{"--shape", "--background"},
       "Error: Option --background needs a value.\n" + kUsage},
      {{"--name", "App", "-o", "App.ico", "Tiny.png"},
       "Error: Option --name needs -o PATH/hicolor or -o NAME.icon.\n" +
           kUsage},
      {{"-o", "A.ico", "-o", "A.ico", "Tiny.png"},
       "Error: A.ico: named by -o more than once\n"},
      // Output errors name the output; the source is never the output.
      {{"-o", "missing/dir/x.icns", "Self.svg"},
       "Error: missing/dir/x.icns: No such file or directory\n"},
      {{"-o", ".", "Self.svg"}, "Error: .: Is a directory\n"},
      {{"-o", "Self.svg", "Self.svg"},
       "Error: Self.svg: the output would replace its source\n"},
      {{"-o", "Link.svg", "Self.svg"},
       "Error: Self.svg: the output would replace its source\n"},
      // Nor is anything inside a source iconset, however it is named.
      {{"-o", "Own.iconset/icon_16x16.png", "Own.iconset"},
       "Error: Option -o names Own.iconset/icon_16x16.png, inside the source "
       "Own.iconset.\n" +
           kUsage},
      {{"-o", "Into/deeper/../New.icns", "Own.iconset/"},
       "Error: Option -o names Into/deeper/../New.icns, inside the source "
       "Own.iconset/.\n" +
           kUsage},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    WriteFile(work_ / "Wide.icns", "old");
    ExpectResult(Run(c.args), 255, c.err);
    EXPECT_EQ(ReadFile(work_ / "Wide.icns"), "old");
  }
  EXPECT_EQ(ReadFile(work_ / "Self.svg"), self);
  EXPECT_EQ(ReadFile(work_ / "Own.iconset/icon_16x16.png"), Png(16));
  // A slip of the arguments, the master named as the output, loses no
  // master: only an ICNS file is replaced, or anything with -f.
  WriteFile(work_ / "Master.png", Png(32));
  ExpectResult(Run({"-o", "Master.png", "Self.svg"}), 255,
               "Error: Master.png: not an ICNS file, so not replaced; -f "
               "replaces it\n");
  EXPECT_EQ(ReadFile(work_ / "Master.png"), Png(32));
  ExpectResult(Run({"-f", "-o", "Master.png", "Self.svg"}), 0, "");
  EXPECT_EQ(ReadFile(work_ / "Master.png").substr(0, 4), "icns");
  ExpectResult(Run({"-o", "Master.png", "Self.svg"}), 0, "");
  EXPECT_NE(access((work_ / "Own.iconset/New.icns").c_str(), F_OK), 0);
  // Standard output that is closed, or full, loses no icon without a word.
  RunOptions closed;
  closed.program = ICNSMAKE_PATH;
  closed.cwd = work_.path();
  closed.closed_fds = {1};
  ExpectResult(RunTool({"-o", "-", "Self.svg"}, closed), 255,
               "Error: standard output: Bad file descriptor\n");
  RunOptions full = closed;
  full.closed_fds.clear();
  full.standard_output = "/dev/full";
  ExpectResult(RunTool({"-o", "-", "Self.svg"}, full), 255,
               "Error: standard output: No space left on device\n");
  RunResult version = Run({"--version"});
  EXPECT_EQ(version.out, "icnsmake 1.0.0\n");
  RunResult help = Run({"--help"});
  EXPECT_EQ(help.out.rfind("Usage: icnsmake [-f] [-o OUT]... [--name NAME]", 0),
            0u);
  // "--" ends the options.
  WriteFile(work_ / "-o.png", Png(16));
  ExpectResult(Run({"--", "-o.png"}), 0, "Warning: -o.png: " + kLeftOutAt16);
  EXPECT_EQ(Types(ReadFile(work_ / "-o.icns")),
            (std::vector<std::string>{"TOC ", "ic04"}));
}

// From an iconset: its own images win, 16 and 32 pixels made ARGB, the rest
// as they are; missing sizes come from the largest image; raw elements
// follow, in the order of their names.
TEST_F(MakeTest, TakesAnIconsetsOwnImagesFirst) {
  const std::string png16 = Png(16, 1), png128 = Png(128, 2);
  const std::string png256 = Png(256, 3);
  MakeIconset("App.iconset", {{"icon_16x16.png", png16},
                              {"icon_128x128.png", png128},
                              {"icon_256x256.png", png256},
                              {"icon_64x64.png", Png(64, 4)},
                              {"icon_data_zzzz", "last"},
                              {"icon_data_aaaa", "first"},
                              {".DS_Store", "litter"}});
  ExpectResult(Run({"App.iconset"}), 0,
               "Warning: App.iconset: " + kTooSmall("256x256", 256));
  std::string icns = ReadFile(work_ / "App.icns");
  auto elements = Elements(icns);
  ASSERT_EQ(Types(icns),
            (std::vector<std::string>{"TOC ", "ic04", "ic05", "ic07", "ic08",
                                      "ic11", "ic12", "ic13", "aaaa", "zzzz"}));
  EXPECT_EQ(elements[1].second, EncodeArgb(Picture(16, 1).data(), 16));
  EXPECT_EQ(elements[3].second, png128);
  EXPECT_EQ(elements[4].second, png256);
  EXPECT_EQ(elements[8].second, "first");
  EXPECT_EQ(elements[9].second, "last");
  ExpectSound("App.icns");

  // Whatever order the file system lists the files in, the same bytes.
  MakeIconset("Again.iconset", {{"icon_data_aaaa", "first"},
                                {"icon_64x64.png", Png(64, 4)},
                                {"icon_data_zzzz", "last"},
                                {"icon_256x256.png", png256},
                                {"icon_128x128.png", png128},
                                {"icon_16x16.png", png16}});
  RunResult again = Run({"Again.iconset"});
  EXPECT_EQ(again.exit_status, 0);
  EXPECT_TRUE(SameBytes(ReadFile(work_ / "Again.icns"), icns));
}

// An iconset's mistakes are errors that say what was meant; what is merely
// not an iconset's is a warning.
TEST_F(MakeTest, NamesTheIconsetsMistakes) {
  const struct {
    std::vector<std::pair<std::string, std::string>> files;
    int status;
    std::string err;
  } kCases[] = {
      {{{"icon_32x32.png", Png(64)}},
       255,
       "Error: App.iconset: icon_32x32.png is 64x64, not 32x32\n"},
      {{{"icon_256x256.png", Png(256)}, {"icon_data_ic08", Png(256)}},
       255,
       "Error: App.iconset: icon_256x256.png and icon_data_ic08 both give "
       "ic08\n"},
      {{{"Icon_16x16.png", Png(16)}},
       255,
       "Error: App.iconset: Icon_16x16.png is not an iconset name: did you "
       "mean icon_16x16.png?\n"},
      {{{"icon_16x16@2X.png", Png(32)}},
       255,
       "Error: App.iconset: icon_16x16@2X.png is not an iconset name: did "
       "you mean icon_16x16@2x.png?\n"},
      {{{"icon_1024x1024.png", Png(1024)}},
       255,
       "Error: App.iconset: icon_1024x1024.png is not an iconset name: did "
       "you mean icon_512x512@2x.png?\n"},
      {{{"icon_128x128.png", "\xff\xd8\xff JPEG, not PNG"}}, 255, ""},
      {{{"icon_16x16.png", Png(16)},
        {"notes.txt", "notes"},
        {"icon_data_TOC ", "old table"}},
       0,
       "Warning: App.iconset: icon_data_TOC  skipped: the table of contents "
       "is made anew\n"
       "Warning: App.iconset: notes.txt is not an iconset name, skipped\n"
       "Warning: App.iconset: " +
           kLeftOutAt16},
      {{{"notes.txt", "notes"}},
       255,
       "Warning: App.iconset: notes.txt is not an iconset name, skipped\n"
       "Warning: App.iconset: no image to make them from, so left out: ic04 "
       "(16x16), ic05 (32x32), ic07 (128x128), ic08 (256x256), ic09 "
       "(512x512), ic10 (1024x1024), ic11 (32x32), ic12 (64x64), ic13 "
       "(256x256), ic14 (512x512)\n"
       "Error: App.iconset: holds no image to make an icon of\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.err);
    TempDir work;
    std::string iconset = work / "App.iconset";
    ASSERT_EQ(mkdir(iconset.c_str(), 0755), 0);
    for (const auto& file : c.files) {
      WriteFile(iconset + "/" + file.first, file.second);
    }
    RunOptions options;
    options.program = ICNSMAKE_PATH;
    options.cwd = work.path();
    RunResult result = RunTool({"App.iconset"}, options);
    EXPECT_EQ(result.exit_status, c.status);
    if (c.err.empty()) {
      EXPECT_EQ(result.err.rfind("Error: App.iconset: icon_128x128.png ", 0),
                0u)
          << result.err;
    } else {
      EXPECT_EQ(result.err, c.err);
    }
    EXPECT_EQ(access((work / "App.icns").c_str(), F_OK) == 0, c.status == 0);
  }
}

// An older .icns file is modernised in one step; one that icnsmake made
// comes back byte for byte. Without -o, the output would be the source.
TEST_F(MakeTest, ModernisesAnIcnsFile) {
  WriteFile(work_ / "App.png", Png(512));
  ExpectResult(Run({"App.png"}), 0,
               "Warning: App.png: " + kTooSmall("512x512", 512));
  ExpectResult(Run({"App.icns"}), 255,
               "Error: App.icns: the output would replace its source; name "
               "another with -o\n");
  ExpectResult(Run({"-o", "New.icns", "App.icns"}), 0,
               "Warning: App.icns: " + kTooSmall("512x512", 512));
  EXPECT_TRUE(
      SameBytes(ReadFile(work_ / "New.icns"), ReadFile(work_ / "App.icns")));
}

}  // namespace
