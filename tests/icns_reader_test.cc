// The reader's framing checks, the names elements are unpacked to, and the
// checks of what elements hold.

#include "icns_reader.h"

#include <cstdio>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "icns_check.h"
#include "icon_decode.h"
#include "icon_types.h"
#include "image_sniff.h"
#include "test_support.h"

namespace {

// An open file holding bytes.
class BytesFile {
 public:
  explicit BytesFile(const std::string& bytes) : file_(std::tmpfile()) {
    EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file_), bytes.size());
    std::fflush(file_);
    size_ = bytes.size();
  }
  ~BytesFile() { std::fclose(file_); }
  int fd() const { return fileno(file_); }
  IcnsFraming Framing() const {
    IcnsFraming framing;
    EXPECT_TRUE(ReadIcnsFraming(fd(), size_, &framing));
    return framing;
  }

 private:
  FILE* file_;
  size_t size_;
};

TEST(ReadIcnsFramingTest, AcceptsSoundContainers) {
  std::string elements = Element("ic07", "png") + Element("TOC ", "") +
                         Element("\xfd\xd9/\xa8", std::string(300, 'x'));
  for (const std::string& trailing : {std::string(), std::string("junk")}) {
    IcnsFraming framing = BytesFile(Container(elements) + trailing).Framing();
    EXPECT_EQ(framing.fault, "");
    EXPECT_EQ(framing.declared_length, elements.size() + 8);
    EXPECT_EQ(framing.file_size, elements.size() + 8 + trailing.size());
    ASSERT_EQ(framing.elements.size(), 3u);
    EXPECT_EQ(framing.elements[0].offset, 8u);
    EXPECT_EQ(framing.elements[0].type, 0x69633037u);
    EXPECT_EQ(framing.elements[0].data_length, 3u);
    EXPECT_EQ(framing.elements[1].offset, 19u);
    EXPECT_EQ(framing.elements[1].data_length, 0u);
    EXPECT_EQ(framing.elements[2].offset, 27u);
    EXPECT_EQ(framing.elements[2].data_offset(), 35u);
    EXPECT_EQ(framing.elements[2].data_length, 300u);
  }
  EXPECT_EQ(BytesFile(Container("")).Framing().elements.size(), 0u);
}

// The inputs that crash or hang other readers, and the rest of the ways a
// container's framing can break, each with where and why.
TEST(ReadIcnsFramingTest, DescribesEachFault) {
  const std::string ok = Element("ic07", "data");
  const struct {
    std::string bytes;
    std::string fault;
  } kCases[] = {
      {"", "offset 0: header cut short, 0 of 8 bytes"},
      {std::string("icns\0\0\0", 7),
       "offset 0: header cut short, 7 of 8 bytes"},
      // What a file is that isn't ICNS is told where it can be.
      {"\x89PNG\r\n\x1a\n", "offset 0: not an ICNS file, but PNG data"},
      {std::string("\xff\xd8\xff\xe0\0\x10JFIF", 10),
       "offset 0: not an ICNS file, but JPEG data"},
      {"\x89pnx\x1b\n\x9b\xc2\x9b",
       "offset 0: not an ICNS file, magic '\\x89pnx'"},
      {"icns" + Word(0), "offset 4: total length 0 is below 8"},
      {"icns" + Word(7), "offset 4: total length 7 is below 8"},
      {"icns" + Word(100) + ok,
       "offset 4: total length 100 runs past the end of the 20-byte file: "
       "truncated"},
      {"icns" + Word(12) + "ic07",
       "offset 8: element header cut short, 4 of 8 bytes before the end"},
      {"icns" + Word(16) + "ic07" + Word(0),
       "offset 8, type 'ic07': element length 0 is below 8"},
      {"icns" + Word(16) + "ic07" + Word(7),
       "offset 8, type 'ic07': element length 7 is below 8"},
      {"icns" + Word(28) + ok + "TOC " + Word(9),
       "offset 20, type 'TOC ': element length 9 runs past the end at 28"},
      // The declared end, not the file's, bounds the elements.
      {"icns" + Word(16) + ok,
       "offset 8, type 'ic07': element length 12 runs past the end at 16"},
      {"icns" + Word(16) +
           "\n\x1b"
           "ab" +
           Word(0xffffffff),
       "offset 8, type '\\n\\x1bab': element length 4294967295 runs past the "
       "end at 16"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(BytesFile(c.bytes).Framing().fault, c.fault)
        << testing::PrintToString(c.bytes);
  }
}

TEST(UnpackNamerTest, NamesElementsAsIcnspackReadsThem) {
  const struct {
    std::string type;
    bool png;
    std::string name;  // "" when left out.
    std::string skipped;
  } kCases[] = {
      {"icp4", true, "icon_16x16.png", ""},
      {"ic10", true, "icon_512x512@2x.png", ""},
      {"ic04", false, "icon_data_ic04", ""},
      // A table of contents describes only its own file.
      {"TOC ", false, "", ""},
      // Data other than PNG goes in raw, and so does a second element of a
      // standard type; a third can't.
      {"ic09", false, "icon_data_ic09", ""},
      {"ic09", true, "icon_512x512.png", ""},
      {"icp4", true, "icon_data_icp4", ""},
      {"icp4", false, "", "icon_data_icp4 is taken by an earlier element"},
      {"ic04", false, "", "icon_data_ic04 is taken by an earlier element"},
      // A type that can't stand in a file name.
      {"\xfd\xd9/\xa8", false, "", "its type can't be part of a file name"},
      {std::string("ab\0c", 4), false, "",
       "its type can't be part of a file name"},
      {"\xc3\xa9\n\x7f", false, "icon_data_\xc3\xa9\n\x7f", ""},
  };
  std::vector<IcnsElement> elements;
  for (const auto& c : kCases) {
    elements.push_back(IcnsElement{
        0,
        static_cast<IconType>(
            ReadUint32(reinterpret_cast<const unsigned char*>(c.type.data()))),
        0});
  }
  std::vector<uint32_t> first_of_type = FirstOfEachType(elements);
  UnpackNamer namer(first_of_type);
  for (size_t i = 0; i < elements.size(); ++i) {
    SCOPED_TRACE(testing::PrintToString(kCases[i].type));
    std::string skipped;
    std::string name =
        namer.Name(i, elements[i].type, kCases[i].png, &skipped);
    EXPECT_EQ(name, kCases[i].name);
    EXPECT_EQ(skipped, kCases[i].skipped);
    if (!name.empty()) {
      EXPECT_EQ(FindIconType(name.c_str()), elements[i].type);
    }
  }
}

// One run-length channel of count bytes: runs of 130 at most.
std::string RepeatChannel(size_t count, char value) {
  std::string channel;
  for (; count > 130; count -= 130) channel += std::string("\xff") + value;
  return channel + static_cast<char>(count + 125) + value;
}

TEST(DecodeTest, RunLengthAndArgb) {
  // The published 16x16 opaque blue ARGB element's data.
  const std::string blue(
      "ARGB\xff\xff\xfb\xff\xff\x00\xfb\x00\xff\x00\xfb\x00\xff\xff\xfb\xff",
      20);
  std::vector<unsigned char> rgba(16 * 16 * 4, 0);
  auto data = [](const std::string& s) {
    return reinterpret_cast<const unsigned char*>(s.data());
  };
  ASSERT_TRUE(DecodeArgb(data(blue), blue.size(), 16, rgba.data()));
  for (size_t i = 0; i < rgba.size(); i += 4) {
    ASSERT_EQ(rgba[i], 0);
    ASSERT_EQ(rgba[i + 1], 0);
    ASSERT_EQ(rgba[i + 2], 255);
    ASSERT_EQ(rgba[i + 3], 255);
  }
  // Literal runs, and one repeat run, into the three colour channels.
  std::string rgb = std::string(
                        "\x03"
                        "abcd") +
                    RepeatChannel(252, 'r') + RepeatChannel(256, 'g') +
                    RepeatChannel(256, 'b');
  ASSERT_TRUE(DecodeRunLengthRgb(data(rgb), rgb.size(), 16, rgba.data()));
  EXPECT_EQ(std::string(rgba.begin(), rgba.begin() + 12), std::string("agb\xff"
                                                                      "bgb\xff"
                                                                      "cgb\xff",
                                                                      12));
  const struct {
    std::string data;
    bool ok;
  } kRgbCases[] = {
      {rgb, true},
      {rgb + '\0', true},                      // Bytes after the last channel.
      {rgb.substr(0, rgb.size() - 1), false},  // Cut short.
      {std::string(1024, '\x7f'), true},       // Uncompressed ARGB.
      {"\x83"
       "a" +
           rgb.substr(5),
       false},  // A run crossing a channel.
      {"", false},
  };
  for (const auto& c : kRgbCases) {
    EXPECT_EQ(DecodeRunLengthRgb(data(c.data), c.data.size(), 16, nullptr),
              c.ok)
        << testing::PrintToString(c.data.substr(0, 8));
  }
  // Run-length data that happens to take exactly 4 bytes a pixel is still
  // run-length where it decodes to its last byte: red in single literals,
  // green in near-single ones, blue in two repeats.
  std::string exact;
  for (int i = 0; i < 256; ++i) exact += std::string(1, '\0') + char(i);
  for (int i = 0; i < 251; ++i) exact += std::string(1, '\0') + 'g';
  exact += "\x04ggggg\xff" "b\xfb" "b";
  ASSERT_EQ(exact.size(), 1024u);
  size_t used = 0;
  ASSERT_TRUE(
      DecodeRunLengthRgb(data(exact), exact.size(), 16, rgba.data(), &used));
  EXPECT_EQ(used, 1024u);
  EXPECT_EQ(std::string(rgba.begin(), rgba.begin() + 3),
            std::string("\0gb", 3));
  EXPECT_EQ(std::string(rgba.end() - 4, rgba.end() - 1), "\xffgb");
  EXPECT_FALSE(DecodeArgb(data(blue), blue.size() - 1, 16, nullptr));
  EXPECT_FALSE(DecodeArgb(data(rgb), rgb.size(), 16, nullptr));
}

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
    ASSERT_TRUE(CheckElements(
        file.fd(), framing,
        [&](const std::string& problem) { problems.push_back(problem); }));
    EXPECT_EQ(problems, c.problems);
  }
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
