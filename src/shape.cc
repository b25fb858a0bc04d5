// The macOS icon grid: body, outline, plate and shadow, in floating point
// on premultiplied colour.
#include "shape.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Apple's grid, on a canvas of 1024: a body of 824 with a margin of 100,
// its outline an exponent-5 superellipse over it, and, as macOS 26 draws
// its own icons, a shadow of black at 28%, 8 down, blurred by 20 (a
// Gaussian of sigma 10).
constexpr double kGrid = 1024;
constexpr double kBodySide = 824;
constexpr double kExponent = 5;
constexpr double kShadowOpacity = 0.28;
constexpr double kShadowDrop = 8;
constexpr double kShadowSigma = 10;
constexpr int kSamples = 16;  // Across and down, where the edge passes.

double Fifth(double value) {
  double square = value * value;
  return square * square * value;
}

// The outline of a canvas: its centre and its radius.
struct Outline {
  double centre;
  double radius;
  explicit Outline(int canvas)
      : centre(canvas / 2.0), radius(kBodySide / 2 / kGrid * canvas) {}
  // The Euclidean distance of (x, y) from the outline, to first order:
  // Excess over the length of its gradient.
  double Distance(double x, double y) const {
    double u = std::fabs(x - centre), v = std::fabs(y - centre);
    double norm = std::pow(Fifth(u) + Fifth(v), 1 / kExponent);
    if (norm == 0) return -radius;
    double u4 = u * u * u * u, v4 = v * v * v * v;
    double gradient = std::sqrt(u4 * u4 + v4 * v4) / std::pow(norm, 4);
    return (norm - radius) / gradient;
  }
};

float Unit(unsigned char byte) { return byte / 255.0f; }

unsigned char Byte(double value) {
  return static_cast<unsigned char>(
      std::lround(std::clamp(value, 0.0, 1.0) * 255));
}

}  // namespace

Placement BodyOf(int canvas) {
  double side = kBodySide / kGrid * canvas;
  double margin = (canvas - side) / 2;
  return {margin, margin, side, side};
}

Placement Fit(double width, double height, const Placement& box) {
  double scale = std::min(box.width / width, box.height / height);
  double fitted_width = width * scale, fitted_height = height * scale;
  return {box.x + (box.width - fitted_width) / 2,
          box.y + (box.height - fitted_height) / 2, fitted_width,
          fitted_height};
}

bool ParseColour(const std::string& text, Colour* colour) {
  if (text == "none") {
    *colour = {0, 0, 0, 0};
    return true;
  }
  if ((text.size() != 7 && text.size() != 9) || text[0] != '#' ||
      text.find_first_not_of("0123456789abcdefABCDEF", 1) != std::string::npos) {
    return false;
  }
  auto channel = [&](size_t at) {
    return static_cast<uint8_t>(std::strtoul(text.substr(at, 2).c_str(), nullptr, 16));
  };
  *colour = {channel(1), channel(3), channel(5),
             text.size() == 9 ? channel(7) : uint8_t{255}};
  return true;
}

double OutlineCoverage(int canvas, int x, int y) {
  Outline outline(canvas);
  // Clearly inside or outside by more than half a pixel's diagonal: the
  // norm's fifth power against the radius's, give or take that.
  double u = std::fabs(x + 0.5 - outline.centre);
  double v = std::fabs(y + 0.5 - outline.centre);
  double power = Fifth(u) + Fifth(v);
  if (power < Fifth(std::max(0.0, outline.radius - 0.75))) return 1;
  if (power > Fifth(outline.radius + 0.75)) return 0;
  double limit = Fifth(outline.radius);
  int inside = 0;
  for (int j = 0; j < kSamples; ++j) {
    double v = std::fabs(y + (j + 0.5) / kSamples - outline.centre);
    double v5 = Fifth(v);
    for (int i = 0; i < kSamples; ++i) {
      double u = std::fabs(x + (i + 0.5) / kSamples - outline.centre);
      inside += Fifth(u) + v5 <= limit;
    }
  }
  return static_cast<double>(inside) / (kSamples * kSamples);
}

RgbaImage ShapeIcon(const RgbaImage& art, const Colour& plate) {
  const int canvas = art.width;
  Outline outline(canvas);
  const double drop = kShadowDrop / kGrid * canvas;
  // Below half a pixel the blur is narrower than the pixel it falls in.
  const double sigma = std::max(0.5, kShadowSigma / kGrid * canvas);
  const float plate_alpha = Unit(plate.alpha);
  const float plate_colour[3] = {Unit(plate.red) * plate_alpha,
                                 Unit(plate.green) * plate_alpha,
                                 Unit(plate.blue) * plate_alpha};
  // Beyond six sigmas the shadow rounds to nothing: its norm's fifth power.
  const double reach = Fifth(outline.radius + 6 * sigma);
  RgbaImage icon;
  icon.width = icon.height = canvas;
  icon.pixels.assign(art.pixels.size(), 0);
  for (int y = 0; y < canvas; ++y) {
    for (int x = 0; x < canvas; ++x) {
      size_t at = 4 * (static_cast<size_t>(y) * canvas + x);
      double coverage = OutlineCoverage(canvas, x, y);
      // The art over the plate, premultiplied, cut to the outline.
      float alpha = Unit(art.pixels[at + 3]);
      float colour[3];
      for (int c = 0; c < 3; ++c) {
        colour[c] = (Unit(art.pixels[at + c]) * alpha +
                     plate_colour[c] * (1 - alpha)) * static_cast<float>(coverage);
      }
      double body_alpha = (alpha + plate_alpha * (1 - alpha)) * coverage;
      // The shadow: the outline moved down, its edge blurred, seen only
      // where the body is not.
      double shadow = 0;
      double u = std::fabs(x + 0.5 - outline.centre);
      double v = std::fabs(y + 0.5 - drop - outline.centre);
      if (coverage < 1 && Fifth(u) + Fifth(v) < reach) {
        double distance = outline.Distance(x + 0.5, y + 0.5 - drop);
        shadow = kShadowOpacity * 0.5 *
                 std::erfc(distance / (sigma * std::sqrt(2.0))) *
                 (1 - coverage);
      }
      double total = body_alpha + shadow;
      unsigned char* out = &icon.pixels[at];
      out[3] = Byte(total);
      if (out[3] == 0) continue;
      for (int c = 0; c < 3; ++c) out[c] = Byte(colour[c] / total);
    }
  }
  return icon;
}
