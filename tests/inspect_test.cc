// What -l says elements hold, and what -t finds wrong with them.

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "icns_check.h"
#include "image_sniff.h"
#include "listing.h"
#include "test_support.h"

namespace {

TEST(CheckElementsTest, FindsWhatIsWrongWithSoundFraming) {
  const std::string rgb16 = RepeatChannel(256, 'r') + RepeatChannel(256, 'g') +
                            RepeatChannel(256, 'b');
  const struct {
    std::string elements;
    std::vector<std::string> problems;
  } kCases[] = {
      {Element("ic07", PngHead(128, 128)) + Element("icp4", PngHead(16, 16)) +
           Element("is32", rgb16) + Element("s8mk", std::string(256, 'm')) +
           Element("it32", std::string(4, '\0') + RepeatChannel(16384, 'r') +
                               RepeatChannel(16384, 'g') +
                               RepeatChannel(16384, 'b')) +
           Element("ic08", "\xff\x4f\xff\x51 codestream") +
           Element("info", "bplist00") + Element("zzzz", ""),
       {}},
      {Element("ic07", PngHead(128, 128)) + Element("ic07", PngHead(128, 128)),
       {"offset 66, type 'ic07': type repeats the element at offset 8"}},
      {Element("ic07", PngHead(64, 64)) + Element("ic11", PngHead(32, 16)) +
           Element("icp5", PngHead(32, 32).substr(0, 30)) +
           Element("ic10", "\x89PNG\r\n\x1a\n" + std::string(25, '\0')),
       {"offset 8, type 'ic07': PNG is 64x64, not 128x128",
        "offset 66, type 'ic11': PNG is 32x16, not square",
        "offset 124, type 'icp5': PNG header is damaged",
        "offset 162, type 'ic10': PNG header is damaged"}},
      {Element("l8mk", std::string(1023, 'm')) + Element("il32", rgb16) +
           Element("ic05", "ARGB" + rgb16),
       {"offset 8, type 'l8mk': 8-bit mask of 1023 bytes, not 1024",
        "offset 1039, type 'il32': run-length RGB data does not decode to "
        "32x32",
        "offset 1059, type 'ic05': ARGB data does not decode to 32x32"}},
      {Element("TOC ", "name" + Word(11) + "is32" + Word(9)) +
           Element("name", "png") + Element("is32", ""),
       {"offset 8, type 'TOC ': table of contents entry 2 disagrees with the "
        "element at offset 43, type 'is32'",
        "offset 43, type 'is32': run-length RGB data does not decode to "
        "16x16"}},
      {Element("TOC ", "name" + Word(11)) + Element("name", "png") +
           Element("TOC ", ""),
       {"offset 8, type 'TOC ': table of contents of 8 bytes, not 8 for each "
        "of the 2 other elements",
        "offset 35, type 'TOC ': type repeats the element at offset 8",
        "offset 35, type 'TOC ': table of contents of 0 bytes, not 8 for "
        "each of the 2 other elements"}},
      // Classic icons have one length; the large slots hold PNG or JPEG
      // 2000 and nothing else, the small ones may hold older data.
      {Element("ics#", std::string(63, 'x')) +
           Element("icl8", std::string(1024, 'x')) +
           Element("ic08", "\xff\xd8\xff\xe0 JFIF") +
           Element("ic13", "garbage") + Element("icp4", "older data"),
       {"offset 8, type 'ics#': 1-bit icon and mask of 63 bytes, not 64",
        "offset 1111, type 'ic08': holds JPEG data, neither PNG nor JPEG 2000",
        "offset 1128, type 'ic13': holds data that is neither PNG nor JPEG "
        "2000"}},
  };
  for (const auto& c : kCases) {
    BytesFile file(Container(c.elements));
    IcnsFraming framing = file.Framing();
    ASSERT_EQ(framing.fault, "");
    std::vector<std::string> problems;
    ASSERT_TRUE(CheckElements(file.fd(), framing,
                              [&](Finding finding, const std::string& text) {
                                if (finding == Finding::kProblem) {
                                  problems.push_back(text);
                                }
                              }));
    EXPECT_EQ(problems, c.problems);
  }
}

// The findings of CheckElements, problems marked "E: " and advice "W: ".
std::vector<std::string> Findings(const std::string& elements) {
  BytesFile file(Container(elements));
  std::vector<std::string> findings;
  EXPECT_TRUE(CheckElements(
      file.fd(), file.Framing(), [&](Finding finding, const std::string& text) {
        findings.push_back((finding == Finding::kProblem ? "E: " : "W: ") +
                           text);
      }));
  return findings;
}

// Image data may be followed by exactly one zero byte, which writers add
// because current systems drop the last run where it ends the element;
// anything else after it is a problem.
TEST(CheckElementsTest, AcceptsOneZeroByteAfterRunLengthData) {
  const std::string argb = "ARGB" + RepeatChannel(256, '\xff') +
                           RepeatChannel(256, 'r') + RepeatChannel(256, 'g') +
                           RepeatChannel(256, 'b');
  const std::string rgb = RepeatChannel(1024, 'r') + RepeatChannel(1024, 'g') +
                          RepeatChannel(1024, 'b');
  const struct {
    std::string elements;
    std::vector<std::string> findings;
  } kCases[] = {
      {Element("ic04", argb) + Element("il32", rgb), {}},
      {Element("ic04", argb + '\0') + Element("il32", rgb + '\0'), {}},
      {Element("ic04", argb + '\x01') +
           Element("il32", rgb + std::string(2, '\0')),
       {"E: offset 8, type 'ic04': 1 bytes after the image's data",
        "E: offset 37, type 'il32': 2 bytes after the image's data"}},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(Findings(c.elements), c.findings)
        << testing::PrintToString(c.elements.substr(0, 12));
  }
}

// Advice that keeps a file sound: PNG where Finder wants ARGB, and a file
// of no image at all.
TEST(CheckElementsTest, AdvisesOnHowTheFileWillShow) {
  EXPECT_EQ(
      Findings(Element("icp4", PngHead(16, 16)) +
               Element("icp5", PngHead(32, 32)) +
               Element("icp6", PngHead(64, 64))),
      (std::vector<std::string>{
          "W: offset 8, type 'icp4': PNG at 16x16, which Finder draws as "
          "noise in its list and column views; icnsmake writes ARGB there "
          "instead",
          "W: offset 66, type 'icp5': PNG at 32x32, which Finder draws as "
          "noise in its list and column views; icnsmake writes ARGB there "
          "instead"}));
  EXPECT_EQ(Findings(Element("info", "bplist00") +
                     Element("s8mk", std::string(256, 'm'))),
            std::vector<std::string>{"W: holds no image element"});
}

TEST(DescribeDataTest, TellsKindsApart) {
  const struct {
    const char* type;
    std::string head;
    const char* description;
  } kCases[] = {
      {"ic07", PngHead(128, 128), "PNG 128x128"},
      {"ic07", PngHead(128, 128).substr(0, 20), "PNG, damaged header"},
      {"ic09", std::string("\0\0\0\x0cjP  \r\n\x87\n", 12), "JPEG 2000"},
      {"ic04", "ARGB\xff", "ARGB"},
      {"is32", "\x05", "run-length RGB"},
      {"t8mk", "", "8-bit mask"},
      {"TOC ", "ic07", "table of contents"},
      {"info", "bplist00", "property list"},
      {"icnV", "\x42\x8c\0\0", "other"},
  };
  for (const auto& c : kCases) {
    std::string head = c.head.substr(0, kSniffSize);
    EXPECT_EQ(
        DescribeData(ReadUint32(reinterpret_cast<const unsigned char*>(c.type)),
                     reinterpret_cast<const unsigned char*>(head.data()),
                     head.size()),
        c.description)
        << c.type;
  }
}

}  // namespace
