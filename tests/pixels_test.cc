// Where the maths lives: the resampler against the Lanczos-3 kernel worked
// out here, and the body's outline against the superellipse of exponent 5.
#include <cmath>
#include <cstdint>

#include "art_layout.h"
#include "gtest/gtest.h"
#include "reduction.h"
#include "resample.h"
#include "shape.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

double Lanczos3(double x) {
  auto sinc = [](double t) {
    return t == 0 ? 1 : std::sin(kPi * t) / (kPi * t);
  };
  return std::fabs(x) < 3 ? sinc(x) * sinc(x / 3) : 0;
}

RgbaImage Filled(int width, int height, uint8_t r, uint8_t g, uint8_t b,
                 uint8_t a) {
  RgbaImage image;
  image.width = width;
  image.height = height;
  image.pixels.resize(4 * static_cast<size_t>(width) * height);
  for (size_t at = 0; at < image.pixels.size(); at += 4) {
    image.pixels[at] = r;
    image.pixels[at + 1] = g;
    image.pixels[at + 2] = b;
    image.pixels[at + 3] = a;
  }
  return image;
}

const unsigned char* Pixel(const RgbaImage& image, int x, int y) {
  return &image.pixels[4 * (static_cast<size_t>(y) * image.width + x)];
}

// Halving a line of one bright column: each output pixel is the kernel,
// stretched by 2, weighing that column against the rest, its weights
// summing to 1 over the image.
TEST(ResampleTest, HalvingGivesTheStretchedKernel) {
  const int kWide = 32, kBright = 15;
  RgbaImage line = Filled(kWide, 4, 0, 0, 0, 255);
  for (int y = 0; y < 4; ++y) {
    line.pixels[4 * (static_cast<size_t>(y) * kWide + kBright)] = 255;
  }
  RgbaImage half = ResampleLanczos3(line, kWide / 2, 2);
  ASSERT_EQ(half.width, kWide / 2);
  ASSERT_EQ(half.height, 2);
  for (int x = 0; x < kWide / 2; ++x) {
    double centre = (x + 0.5) * 2, sum = 0;
    for (int i = 0; i < kWide; ++i) sum += Lanczos3((i + 0.5 - centre) / 2);
    double expected = 255 * Lanczos3((kBright + 0.5 - centre) / 2) / sum;
    expected = std::min(255.0, std::max(0.0, expected));
    SCOPED_TRACE(x);
    EXPECT_NEAR(Pixel(half, x, 0)[0], expected, 1.0);
    EXPECT_EQ(Pixel(half, x, 0)[0], Pixel(half, x, 1)[0]);
    EXPECT_EQ(Pixel(half, x, 0)[3], 255);
  }
}

// Premultiplied: a transparent neighbour lends no colour, and a flat
// colour stays exactly itself.
TEST(ResampleTest, TransparencyLendsNoColour) {
  RgbaImage image = Filled(64, 64, 0, 0, 255, 255);
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 32; ++x) {
      unsigned char* pixel =
          &image.pixels[4 * (static_cast<size_t>(y) * 64 + x)];
      pixel[0] = 255, pixel[2] = 0, pixel[3] = 0;  // Red, but unseen.
    }
  }
  RgbaImage small = ResampleLanczos3(image, 16, 16);
  for (int x = 0; x < 16; ++x) {
    const unsigned char* pixel = Pixel(small, x, 8);
    if (pixel[3] == 0) continue;
    EXPECT_EQ(pixel[0], 0) << x;
    EXPECT_EQ(pixel[2], 255) << x;
  }
  RgbaImage flat = ResampleLanczos3(Filled(100, 100, 12, 34, 56, 78), 37, 37);
  for (size_t at = 0; at < flat.pixels.size(); at += 4) {
    ASSERT_EQ(flat.pixels[at], 12);
    ASSERT_EQ(flat.pixels[at + 1], 34);
    ASSERT_EQ(flat.pixels[at + 2], 56);
    ASSERT_EQ(flat.pixels[at + 3], 78);
  }
}

// 824 of 1024, centred, in whole pixels at every size, so that the flat
// sides of a small icon are whole rows and columns, not half-covered ones.
TEST(ShapeTest, BodyIsCentredInWholePixels) {
  const struct {
    int canvas;
    double margin;
  } kCases[] = {{16, 1},   {32, 2},     {64, 6}, {128, 12}, {256, 25},
                {512, 50}, {1024, 100}, {48, 5}, {1000, 98}};
  for (const auto& c : kCases) {
    Placement body = BodyOf(c.canvas);
    SCOPED_TRACE(c.canvas);
    EXPECT_DOUBLE_EQ(body.x, c.margin);
    EXPECT_DOUBLE_EQ(body.y, c.margin);
    EXPECT_DOUBLE_EQ(body.width, c.canvas - 2 * c.margin);
    EXPECT_DOUBLE_EQ(body.height, c.canvas - 2 * c.margin);
  }
  // At 16 the plate's top row is whole: opaque across its flat middle,
  // where 12.875 of 16 would leave it half covered.
  RgbaImage icon = Filled(16, 16, 0, 0, 0, 0);
  ShapeIcon({255, 255, 255, 255}, &icon);
  EXPECT_EQ(Pixel(icon, 8, 1)[3], 255);
  EXPECT_EQ(Pixel(icon, 8, 1)[0], 255);
  EXPECT_EQ(Pixel(icon, 1, 8)[3], 255);
}

// A white plate alone, shaped: its white is the superellipse |x|^5 + |y|^5
// = r^5, r = 412 of 1024, in area and on the diagonal, where a circle's
// corner would lie pixels further in.
TEST(ShapeTest, OutlineIsTheSuperellipseOfExponentFive) {
  RgbaImage icon = Filled(1024, 1024, 0, 0, 0, 0);
  ShapeIcon({255, 255, 255, 255}, &icon);
  double white = 0;
  for (size_t at = 0; at < icon.pixels.size(); at += 4) {
    // Straight alpha over black: the plate's share of the pixel.
    white += icon.pixels[at] / 255.0 * icon.pixels[at + 3] / 255.0;
  }
  const double r = 412;
  double area = 4 * r * r * std::pow(std::tgamma(1 + 1.0 / 5), 2) /
                std::tgamma(1 + 2.0 / 5);
  EXPECT_NEAR(white, area, 60);
  // Where the outline crosses the diagonal: centre less r / 2^(1/5).
  double corner = 512 - r / std::pow(2.0, 1.0 / 5);
  int inside = static_cast<int>(std::ceil(corner)) + 1;
  int outside = static_cast<int>(std::floor(corner)) - 1;
  EXPECT_EQ(Pixel(icon, inside, inside)[0], 255);
  EXPECT_EQ(Pixel(icon, inside, inside)[3], 255);
  EXPECT_LT(Pixel(icon, outside, outside)[0], 16);
  // The shadow: below the body, never above it.
  EXPECT_GT(Pixel(icon, 512, 1024 - 95)[3], 0);
  EXPECT_EQ(Pixel(icon, 512, 40)[3], 0);
}

// Paints the pixels of image for which inside(x, y) holds in colour.
template <typename Inside>
void Paint(RgbaImage* image, Inside inside) {
  for (int y = 0; y < image->height; ++y) {
    for (int x = 0; x < image->width; ++x) {
      if (!inside(x, y)) continue;
      unsigned char* pixel =
          &image->pixels[4 * (static_cast<size_t>(y) * image->width + x)];
      pixel[0] = 200, pixel[1] = 20, pixel[2] = 20, pixel[3] = 255;
    }
  }
}

// The kind of art tells from its visible pixels, never its canvas.
TEST(ArtLayoutTest, TellsArtByItsVisiblePixels) {
  RgbaImage full = Filled(64, 64, 1, 2, 3, 255);
  RgbaImage photo = Filled(96, 64, 1, 2, 3, 255);
  RgbaImage circle = Filled(100, 100, 0, 0, 0, 0);
  Paint(&circle, [](int x, int y) {
    return (x - 50) * (x - 50) + (y - 50) * (y - 50) < 30 * 30;
  });
  // Opaque within its outline, but with a margin: an object, not a photo;
  // a window 1.1:1, not a tile.
  RgbaImage object = Filled(100, 100, 0, 0, 0, 0);
  Paint(&object,
        [](int x, int y) { return x >= 20 && x < 80 && y >= 10 && y < 90; });
  RgbaImage window = Filled(100, 100, 0, 0, 0, 0);
  Paint(&window,
        [](int x, int y) { return x >= 5 && x < 95 && y >= 9 && y < 91; });
  RgbaImage plus = Filled(100, 100, 0, 0, 0, 0);
  Paint(&plus, [](int x, int y) {
    return (x >= 10 && x < 90 && y >= 45 && y < 55) ||
           (y >= 10 && y < 90 && x >= 45 && x < 55);
  });
  const struct {
    const char* what;
    const RgbaImage* image;
    ArtKind kind;
    Placement box;
  } kCases[] = {
      {"full-bleed", &full, ArtKind::kFullBleed, {0, 0, 64, 64}},
      {"photo", &photo, ArtKind::kPhoto, {0, 0, 96, 64}},
      {"circle tile", &circle, ArtKind::kTile, {21, 21, 59, 59}},
      {"glyph", &plus, ArtKind::kGlyph, {10, 10, 80, 80}},
      {"object", &object, ArtKind::kGlyph, {20, 10, 60, 80}},
      {"window", &window, ArtKind::kGlyph, {5, 9, 90, 82}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    ArtLayout layout = LayOutArt(*c.image);
    EXPECT_EQ(layout.kind, c.kind);
    EXPECT_DOUBLE_EQ(layout.box.x, c.box.x);
    EXPECT_DOUBLE_EQ(layout.box.y, c.box.y);
    EXPECT_DOUBLE_EQ(layout.box.width, c.box.width);
    EXPECT_DOUBLE_EQ(layout.box.height, c.box.height);
  }
  // A glyph's box, its longer side 70% of the body's, centred in it.
  Placement body = {100, 100, 824, 824};
  ArtLayout glyph = LayOutArt(plus);
  Placement placed = PlaceArt(glyph, 100, 100, body, false, 0.7);
  double scale = placed.width / 100;
  EXPECT_NEAR(80 * scale, 0.7 * 824, 1e-9);
  EXPECT_NEAR(placed.x + 10 * scale, 100 + (824 - 0.7 * 824) / 2, 1e-9);
}

// A large master is reduced by one rule, whichever decoder reads it: shrunk
// on load by a power of two where it can be, then by a whole factor, to at
// most twice the largest icon.
TEST(ReductionTest, OneRuleForEveryDecoder) {
  const struct {
    int longer;
    int shrink;  // On load, where the decoder can.
    int factor;  // Then, where it could, and where it couldn't.
    int factor_unshrunk;
  } kCases[] = {
      {1024, 1, 1, 1}, {4096, 1, 1, 1}, {4097, 2, 2, 3},
      {6000, 4, 1, 3}, {8192, 4, 1, 4}, {16384, 8, 1, 8},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.longer);
    int shrink = LoadShrink(c.longer);
    EXPECT_EQ(shrink, c.shrink);
    int loaded = (c.longer + shrink - 1) / shrink;
    EXPECT_EQ(ReductionFactor(loaded, shrink > 1), c.factor);
    EXPECT_EQ(ReductionFactor(c.longer, false), c.factor_unshrunk);
    EXPECT_LE((c.longer + c.factor_unshrunk - 1) / c.factor_unshrunk,
              kMaxImagePixels);
  }
  EXPECT_FALSE(TooLargeMaster(16384, 16384));
  EXPECT_TRUE(TooLargeMaster(16385, 16));
}

}  // namespace
