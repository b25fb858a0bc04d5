// The reader's walk over a container's framing.

#include "icns_reader.h"

#include <string>

#include "gtest/gtest.h"
#include "test_support.h"

namespace {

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

}  // namespace
