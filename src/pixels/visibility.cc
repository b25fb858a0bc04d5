// Which parts of art vanish on a background, found by the transparency
// they meet.
#include "visibility.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// What is drawn is seen against what is under it where it stands out by
// a contrast ratio of this or more (light grey, #DDDDDD, on white does by
// 1.36, a pale tint by 1.1), or differs in colour by this distance in
// CIELAB or more (grey on a green of its lightness does by 90, a pale
// translucent glass on white by 15).
constexpr double kSeenContrast = 1.25;
constexpr double kSeenDistance = 25;
constexpr unsigned char kVisible = 16;

// The linear value of an 8-bit sRGB channel.
double Linear(unsigned char value) {
  static const std::vector<double> kLinear = [] {
    std::vector<double> linear(256);
    for (int i = 0; i < 256; ++i) linear[i] = SrgbToLinear(i / 255.0);
    return linear;
  }();
  return kLinear[value];
}

// An 8-bit sRGB colour in CIELAB, under D65.
void ToLab(const unsigned char* rgb, double lab[3]) {
  double r = Linear(rgb[0]), g = Linear(rgb[1]), b = Linear(rgb[2]);
  double xyz[3] = {(0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047,
                   0.2126 * r + 0.7152 * g + 0.0722 * b,
                   (0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883};
  for (double& v : xyz) {
    v = v > 216.0 / 24389 ? std::cbrt(v) : (24389.0 / 27 * v + 16) / 116;
  }
  lab[0] = 116 * xyz[1] - 16;
  lab[1] = 500 * (xyz[0] - xyz[1]);
  lab[2] = 200 * (xyz[1] - xyz[2]);
}

// Whether pixel (straight RGBA) drawn over background stands out from it.
bool SeenOver(const unsigned char* pixel, const Colour& background) {
  const unsigned char under[3] = {background.red, background.green,
                                  background.blue};
  unsigned char shown[3];
  for (int c = 0; c < 3; ++c) {
    shown[c] = static_cast<unsigned char>(
        (pixel[c] * pixel[3] + under[c] * (255 - pixel[3]) + 127) / 255);
  }
  double a = Luminance(shown), b = Luminance(under);
  if ((std::max(a, b) + 0.05) / (std::min(a, b) + 0.05) >= kSeenContrast) {
    return true;
  }
  double p[3], q[3];
  ToLab(shown, p);
  ToLab(under, q);
  return std::hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]) >= kSeenDistance;
}

}  // namespace

double Luminance(const unsigned char* rgb) {
  return 0.2126 * Linear(rgb[0]) + 0.7152 * Linear(rgb[1]) +
         0.0722 * Linear(rgb[2]);
}

double VanishingShare(const RgbaImage& image, const Colour& background) {
  const Colour white = {255, 255, 255, 255};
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
    faint[i] = !SeenOver(pixel, background);
    counts[i] = SeenOver(pixel, white) || SeenOver(pixel, kDarkBackground);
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

bool IsOneColour(const RgbaImage& image) {
  // Within this distance in RGB of the first, each channel: antialiasing
  // inside the art and a gradient's faint shading pass, a second ink not.
  constexpr int kSameInk = 40;
  const unsigned char* first = nullptr;
  for (size_t at = 0; at < image.pixels.size(); at += 4) {
    const unsigned char* pixel = &image.pixels[at];
    if (pixel[3] < 128) continue;
    if (first == nullptr) first = pixel;
    for (int c = 0; c < 3; ++c) {
      if (std::abs(pixel[c] - first[c]) > kSameInk) return false;
    }
  }
  return first != nullptr;
}
