// The run-length and ARGB decoding of older image elements.

#include "icon_decode.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "test_support.h"

namespace {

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
  exact +=
      "\x04ggggg\xff"
      "b\xfb"
      "b";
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

}  // namespace
