// The ARGB and run-length encoding of small images, checked against the
// decoder that icnsunpack -p uses.

#include "icon_encode.h"

#include <random>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "icon_decode.h"

namespace {

// Checks the encoder both against fixed expected bytes and by passing generated images through
// EncodeArgb and back through DecodeArgb. The fixed bytes are needed because a mistake shared by
// encoder and decoder would survive the round trip. Bytes views a string as unsigned bytes without
// copying it, so the string must outlive the pointer.
const unsigned char* Bytes(const std::string& data) {
  return reinterpret_cast<const unsigned char*>(data.data());
}

// The published answer: an opaque pure blue 16x16 image.
TEST(EncodeArgbTest, KnownAnswer) {
  std::vector<unsigned char> blue;
  // Pixels go in as red, green, blue, alpha, but the channels come out alpha first. Each channel's
  // 256 equal bytes split into 130 + 126: a control byte of 0x80 or more repeats the next byte
  // control - 125 times, so 0xff gives 130 and 0xfb gives 126.
  for (int i = 0; i < 256; ++i) blue.insert(blue.end(), {0, 0, 255, 255});
  EXPECT_EQ(EncodeArgb(blue.data(), 16),
            std::string("ARGB\xff\xff\xfb\xff\xff\x00\xfb\x00\xff\x00\xfb\x00"
                        "\xff\xff\xfb\xff\x00",
                        21));
}

// Every image comes back exactly, colour under full transparency too, and
// all its data but the one byte of padding is the image's.
TEST(EncodeArgbTest, RoundTripsThroughTheDecoder) {
  const int kPixels = 32;
  const size_t kCount = kPixels * kPixels;
  std::mt19937 random(7);
  // Runs of each length that the encoding's limits make interesting, and
  // 130 equal bytes at the very end.
  std::vector<unsigned char> runs;
  unsigned char value = 0;
  // Stepping value keeps neighbouring runs from merging. These lengths sum to 530, and the 364
  // single bytes added after them overflow one literal run, which holds at most 128.
  for (int length : {1, 2, 3, 128, 129, 130, 131, 2, 1, 3}) {
    runs.insert(runs.end(), length, ++value);
  }
  while (runs.size() < kCount - 130) runs.push_back(++value);
  runs.insert(runs.end(), 130, 0xee);
  const struct {
    const char* name;
    // A plain function pointer accepts only lambdas without captures, so the generator and runs
    // are passed as arguments.
    unsigned char (*channel)(size_t i, int c, std::mt19937* random,
                             const std::vector<unsigned char>& runs);
  } kImages[] = {
      {"uniform",
       [](size_t, int c, std::mt19937*, const std::vector<unsigned char>&)
           -> unsigned char { return c == 3 ? 255 : 40 * c; }},
      {"noise",
       [](size_t, int, std::mt19937* random, const std::vector<unsigned char>&)
           -> unsigned char { return (*random)() & 0xff; }},
      {"gradient",
       [](size_t i, int c, std::mt19937*,
          const std::vector<unsigned char>&) -> unsigned char {
         return static_cast<unsigned char>((i % kPixels) * 8 +
                                           c * (i / kPixels));
       }},
      {"runs",
       [](size_t i, int c, std::mt19937*,
          const std::vector<unsigned char>& runs) -> unsigned char {
         return static_cast<unsigned char>(runs[i] + c);
       }},
  };
  for (const auto& image : kImages) {
    SCOPED_TRACE(image.name);
    std::vector<unsigned char> rgba(4 * kCount);
    for (size_t i = 0; i < kCount; ++i) {
      for (int c = 0; c < 4; ++c) {
        rgba[4 * i + c] = image.channel(i, c, &random, runs);
      }
    }
    std::string data = EncodeArgb(rgba.data(), kPixels);
    // The 0x5a filling keeps bytes the decoder leaves unwritten from passing as zeros of the
    // image.
    std::vector<unsigned char> decoded(4 * kCount, 0x5a);
    size_t used = 0;
    ASSERT_TRUE(
        DecodeArgb(Bytes(data), data.size(), kPixels, decoded.data(), &used));
    EXPECT_EQ(decoded, rgba);
    EXPECT_EQ(used + 1, data.size());
    EXPECT_EQ(data.back(), '\0');
  }
}

TEST(EncodeRunLengthTest, UsesRepeatsForThreeOrMore) {
  const struct {
    std::string in;
    // A control byte below 0x80 precedes control + 1 literal bytes, so 131 equal bytes become a
    // repeat of 130 and a literal of one. Strings holding a zero control byte need their length
    // spelled out.
    std::string out;
  } kCases[] = {
      {"a", std::string("\x00"
                        "a",
                        2)},
      {"aa", std::string("\x01"
                         "aa",
                         3)},
      {"aaa",
       "\x80"
       "a"},
      {"abbbc", std::string("\x00"
                            "a\x80"
                            "b\x00"
                            "c",
                            6)},
      {std::string(131, 'z'), std::string("\xff"
                                          "z\x00"
                                          "z",
                                          4)},
  };
  for (const auto& c : kCases) {
    std::string out;
    EncodeRunLength(Bytes(c.in), c.in.size(), 1, &out);
    EXPECT_EQ(out, c.out) << c.in.size();
  }
}

}  // namespace
