// Which parts of art vanish on a background, found by the transparency
// they meet.
#include "visibility.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// Below this, what is drawn is not seen against what is under it: light
// grey (#DDDDDD) on white stands out by 1.36, a pale tint by 1.1.
constexpr double kSeenContrast = 1.25;
constexpr unsigned char kVisible = 16;

double Contrast(double a, double b) {
  return a > b ? (a + 0.05) / (b + 0.05) : (b + 0.05) / (a + 0.05);
}

// The luminance of pixel (straight RGBA) drawn over background.
double OverLuminance(const unsigned char* pixel, const Colour& background) {
  const unsigned char under[3] = {background.red, background.green,
                                  background.blue};
  unsigned char shown[3];
  for (int c = 0; c < 3; ++c) {
    shown[c] = static_cast<unsigned char>(
        (pixel[c] * pixel[3] + under[c] * (255 - pixel[3]) + 127) / 255);
  }
  return Luminance(shown);
}

}  // namespace

double Luminance(const unsigned char* rgb) {
  static const std::vector<double> kLinear = [] {
    std::vector<double> linear(256);
    for (int i = 0; i < 256; ++i) {
      double v = i / 255.0;
      linear[i] = v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    }
    return linear;
  }();
  return 0.2126 * kLinear[rgb[0]] + 0.7152 * kLinear[rgb[1]] +
         0.0722 * kLinear[rgb[2]];
}

double VanishingShare(const RgbaImage& image, const Colour& background) {
  const Colour white = {255, 255, 255, 255};
  const double under = Luminance(&background.red);
  const size_t count = static_cast<size_t>(image.width) * image.height;
  // Per pixel: whether it is faint on background (transparency is), and
  // whether it counts.
  std::vector<uint8_t> faint(count), counts(count);
  double total = 0;
  for (size_t i = 0; i < count; ++i) {
    const unsigned char* pixel = &image.pixels[4 * i];
    if (pixel[3] < kVisible) {
      faint[i] = 1;
      continue;
    }
    faint[i] =
        Contrast(OverLuminance(pixel, background), under) < kSeenContrast;
    counts[i] = Contrast(OverLuminance(pixel, white), 1.0) >= kSeenContrast ||
                Contrast(OverLuminance(pixel, kDarkBackground),
                         Luminance(&kDarkBackground.red)) >= kSeenContrast;
    if (counts[i]) total += pixel[3];
  }
  if (total == 0) return 0;
  // From the transparency around the art, and the canvas's edge, through
  // every faint pixel it meets.
  std::vector<uint8_t> reached(count);
  std::vector<size_t> stack;
  auto reach = [&](size_t i) {
    if (faint[i] && !reached[i]) {
      reached[i] = 1;
      stack.push_back(i);
    }
  };
  const int width = image.width, height = image.height;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      size_t i = static_cast<size_t>(y) * width + x;
      bool edge = x == 0 || y == 0 || x == width - 1 || y == height - 1;
      if (edge || image.pixels[4 * i + 3] < kVisible) reach(i);
    }
  }
  double lost = 0;
  while (!stack.empty()) {
    size_t i = stack.back();
    stack.pop_back();
    if (counts[i]) lost += image.pixels[4 * i + 3];
    int x = static_cast<int>(i % width), y = static_cast<int>(i / width);
    if (x > 0) reach(i - 1);
    if (x + 1 < width) reach(i + 1);
    if (y > 0) reach(i - width);
    if (y + 1 < height) reach(i + width);
  }
  return lost / total;
}
