// The macOS icon grid: body, outline, plate and shadow, in floating point
// on premultiplied colour.
#include "shape.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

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

double Fifth(double value) {
  double square = value * value;
  return square * square * value;
}

// The outline of a canvas: its centre and its radius.
struct Outline {
  double centre;
  double radius;
  explicit Outline(int canvas)
      : centre(canvas / 2.0), radius(BodyOf(canvas).width / 2) {}
  // Its half-width at v from its centre, up or down; -1 beyond it.
  double HalfWidth(double v) const {
    double rest = Fifth(radius) - Fifth(std::fabs(v));
    return rest > 0 ? std::pow(rest, 1 / kExponent) : -1;
  }
};

// How much of each pixel of a canvas the outline covers. Across each of 16
// bands of a pixel row the outline's extent is exact, so a pixel where its
// edge runs steeply is measured exactly across and in 16 steps down; where
// it runs flat, the same holds turned through a right angle, by the
// outline's symmetry.
class Coverage {
 public:
  explicit Coverage(const Outline& outline, int canvas)
      : centre_(outline.centre),
        extents_(kBands * static_cast<size_t>(canvas)) {
    double limit = Fifth(outline.radius);
    for (int row = 0; row < canvas; ++row) {
      for (int band = 0; band < kBands; ++band) {
        double v = std::fabs(row + (band + 0.5) / kBands - centre_);
        double rest = limit - Fifth(v);
        extents_[row * kBands + band] =
            rest > 0 ? std::pow(rest, 1 / kExponent) : -1;
      }
    }
  }

  // Of pixel (x, y), from 0 to 1.
  double Of(int x, int y) const {
    bool steep = std::fabs(x + 0.5 - centre_) >= std::fabs(y + 0.5 - centre_);
    int across = steep ? x : y;  // Where the exact extents are measured.
    const double* extents = &extents_[(steep ? y : x) * kBands];
    double sum = 0;
    for (int band = 0; band < kBands; ++band) {
      double low = std::max<double>(across, centre_ - extents[band]);
      double high = std::min<double>(across + 1, centre_ + extents[band]);
      sum += std::max(0.0, high - low);
    }
    return sum / kBands;
  }

 private:
  static constexpr int kBands = 16;
  double centre_;
  std::vector<double> extents_;  // kBands a row: the outline's half-widths.
};

// How dark a blurred edge is at a distance from it, in sigmas, outward:
// half erfc(t / sqrt 2), from a table.
class ShadowEdge {
 public:
  ShadowEdge() {
    for (int i = 0; i <= kSteps; ++i) {
      double t = -kRange + 2 * kRange * i / kSteps;
      table_[i] = 0.5 * std::erfc(t / std::sqrt(2.0));
    }
  }
  double Of(double t) const {
    double at = (t + kRange) * kSteps / (2 * kRange);
    if (at <= 0) return table_[0];
    if (at >= kSteps) return 0;
    int i = static_cast<int>(at);
    double part = at - i;
    return table_[i] * (1 - part) + table_[i + 1] * part;
  }

 private:
  static constexpr double kRange = 4;
  static constexpr int kSteps = 512;
  double table_[kSteps + 1];
};

float Unit(unsigned char byte) { return byte / 255.0f; }

unsigned char Byte(double value) {
  return static_cast<unsigned char>(std::clamp(value, 0.0, 1.0) * 255 + 0.5);
}

}  // namespace

Placement BodyOf(int canvas) {
  // Whole pixels of margin, so that no flat side of the outline runs along
  // a half-covered row or column: at the sizes of an icon, the margins of
  // Apple's own macOS app icon template (Apple Design Resources), which
  // rounds 12.875 pixels of body at 16 up to 14; elsewhere the nearest.
  static const struct {
    int canvas, margin;
  } kMargins[] = {{16, 1},   {32, 2},   {64, 6},    {128, 12},
                  {256, 25}, {512, 50}, {1024, 100}};
  double margin = std::round((kGrid - kBodySide) / 2 / kGrid * canvas);
  for (const auto& size : kMargins) {
    if (size.canvas == canvas) margin = size.margin;
  }
  return {margin, margin, canvas - 2 * margin, canvas - 2 * margin};
}

namespace {

// Blurs values, a square of side pixels, in place by three box blurs of
// radii that together make a Gaussian of sigma, first across, then down.
void BlurGaussian(std::vector<float>* values, int side, double sigma) {
  // Three boxes of width w give the variance 3 (w^2 - 1) / 12.
  int radius = std::max(0, static_cast<int>(std::lround(
                               (std::sqrt(4 * sigma * sigma + 1) - 1) / 2)));
  if (radius == 0) return;
  std::vector<float> line(side), sums(side + 1);
  for (int pass = 0; pass < 6; ++pass) {
    bool across = pass % 2 == 0;
    for (int i = 0; i < side; ++i) {
      auto at = [&](int j) -> float& {
        return (*values)[across ? static_cast<size_t>(i) * side + j
                                : static_cast<size_t>(j) * side + i];
      };
      sums[0] = 0;
      for (int j = 0; j < side; ++j) sums[j + 1] = sums[j] + at(j);
      for (int j = 0; j < side; ++j) {
        int low = std::max(0, j - radius),
            high = std::min(side, j + radius + 1);
        line[j] = (sums[high] - sums[low]) / (2 * radius + 1);
      }
      for (int j = 0; j < side; ++j) at(j) = line[j];
    }
  }
}

// With no plate, the art itself cut to the outline, over the shadow that
// what is drawn casts: its own alpha moved down and blurred, so that see-
// through art is never ringed by the shadow of an empty body.
void ShapeWithoutPlate(const Outline& outline, const Coverage& cover,
                       RgbaImage* icon) {
  const int canvas = icon->width;
  const int drop = static_cast<int>(std::lround(kShadowDrop / kGrid * canvas));
  const double sigma = std::max(0.5, kShadowSigma / kGrid * canvas);
  std::vector<float> alpha(static_cast<size_t>(canvas) * canvas, 0.0f);
  for (int y = 0; y < canvas; ++y) {
    for (int x = 0; x < canvas; ++x) {
      unsigned char* pixel =
          &icon->pixels[4 * (static_cast<size_t>(y) * canvas + x)];
      bool near = std::fabs(x + 0.5 - outline.centre) < outline.radius + 1 &&
                  std::fabs(y + 0.5 - outline.centre) < outline.radius + 1;
      float a = near ? Unit(pixel[3]) * static_cast<float>(cover.Of(x, y)) : 0;
      alpha[static_cast<size_t>(y) * canvas + x] = a;
    }
  }
  std::vector<float> shadow(alpha.size(), 0.0f);
  for (int y = drop; y < canvas; ++y) {
    std::copy_n(&alpha[static_cast<size_t>(y - drop) * canvas], canvas,
                &shadow[static_cast<size_t>(y) * canvas]);
  }
  BlurGaussian(&shadow, canvas, sigma);
  for (size_t i = 0; i < alpha.size(); ++i) {
    unsigned char* pixel = &icon->pixels[4 * i];
    double art = alpha[i];
    double total = art + kShadowOpacity * shadow[i] * (1 - art);
    unsigned char colour[3] = {pixel[0], pixel[1], pixel[2]};
    pixel[3] = Byte(total);
    for (int c = 0; c < 3; ++c) {
      pixel[c] = pixel[3] == 0 ? 0 : Byte(Unit(colour[c]) * art / total);
    }
  }
}

// The grid drawn on a plate, a row at a time: art over the plate, cut to
// the outline, over the shadow.
class PlateShape {
 public:
  PlateShape(const Colour& plate, const Outline& outline, const Coverage& cover,
             int canvas)
      : plate_(plate),
        outline_(outline),
        cover_(cover),
        canvas_(canvas),
        centre_(outline.centre),
        drop_(kShadowDrop / kGrid * canvas),
        // Below half a pixel the blur is narrower than the pixel it falls
        // in; beyond 3.5 sigmas the shadow is less than half a level of 255.
        sigma_(std::max(0.5, kShadowSigma / kGrid * canvas)),
        reach_(3.5 * sigma_),
        plate_alpha_(Unit(plate.alpha)),
        plate_colour_{Unit(plate.red) * plate_alpha_,
                      Unit(plate.green) * plate_alpha_,
                      Unit(plate.blue) * plate_alpha_},
        row_half_(canvas),
        column_half_(canvas) {
    // The shadow's outline, moved down: its half-width in each row and its
    // half-height in each column, so that a pixel's distance from it needs
    // no root of its own.
    for (int i = 0; i < canvas; ++i) {
      row_half_[i] = outline.HalfWidth(i + 0.5 - drop_ - centre_);
      column_half_[i] = outline.HalfWidth(i + 0.5 - centre_);
    }
  }

  // What of a row is drawn: [from, to) shows anything, [whole_from,
  // whole_to) lies wholly inside the outline, and outline_reach is how far
  // from the centre the outline may cover a pixel of it.
  struct Row {
    int from = 0, to = 0, whole_from = 0, whole_to = 0;
    double outline_reach = 0;
  };

  Row RowAt(int y) const {
    Row row;
    // Whole pixels: those whose corners, on the row's two edges, lie
    // inside, the outline being convex.
    double inside = std::min(outline_.HalfWidth(y - centre_),
                             outline_.HalfWidth(y + 1 - centre_));
    row.whole_from = row.whole_to = canvas_;
    if (inside > 0) {
      row.whole_from =
          std::clamp(static_cast<int>(std::ceil(centre_ - inside)), 0, canvas_);
      row.whole_to = std::clamp(static_cast<int>(std::floor(centre_ + inside)),
                                row.whole_from, canvas_);
    }
    // How far from the centre anything shows in this row: the outline at
    // its widest here, or its shadow, reach beyond the moved outline.
    auto nearest = [&](double shift) {
      double low = y - shift - centre_, high = low + 1;
      return low <= 0 && high >= 0 ? 0.0
                                   : std::min(std::fabs(low), std::fabs(high));
    };
    row.outline_reach = outline_.HalfWidth(nearest(0)) + 1;
    double span = row.outline_reach;
    double shadow_v = nearest(drop_);
    if (shadow_v < outline_.radius + reach_) {
      span =
          std::max(span, outline_.HalfWidth(std::max(0.0, shadow_v - reach_)) +
                             reach_ + 1);
    }
    if (span > 0) {
      row.from = std::max(0, static_cast<int>(std::floor(centre_ - span)));
      row.to = std::min(canvas_, static_cast<int>(std::ceil(centre_ + span)));
    }
    return row;
  }

  // A pixel the outline covers whole: art over an opaque plate, in
  // integers, in place. False where the art hides the plate, or the plate
  // is see-through, and Any must draw it.
  bool Whole(unsigned char* pixel) const {
    int alpha = pixel[3];
    if (alpha == 255) return true;  // The art hides the plate.
    if (plate_.alpha != 255) return false;
    const uint8_t backdrop[3] = {plate_.red, plate_.green, plate_.blue};
    for (int c = 0; c < 3; ++c) {
      pixel[c] = static_cast<unsigned char>(
          (pixel[c] * alpha + backdrop[c] * (255 - alpha) + 127) / 255);
    }
    pixel[3] = 255;
    return true;
  }

  // Any pixel (x, y): art over the plate, cut to the outline, which covers
  // nothing beyond outline_reach of the centre, over the shadow; in place.
  void Any(int x, int y, double outline_reach, unsigned char* pixel) const {
    const unsigned char in[4] = {pixel[0], pixel[1], pixel[2], pixel[3]};
    unsigned char* out = pixel;
    out[0] = out[1] = out[2] = out[3] = 0;
    double coverage =
        std::fabs(x + 0.5 - centre_) < outline_reach ? cover_.Of(x, y) : 0;
    float alpha = Unit(in[3]);
    float colour[3];
    for (int c = 0; c < 3; ++c) {
      colour[c] = (Unit(in[c]) * alpha + plate_colour_[c] * (1 - alpha)) *
                  static_cast<float>(coverage);
    }
    double total = (alpha + plate_alpha_ * (1 - alpha)) * coverage;
    if (coverage < 1) total += Shadow(x, y) * (1 - coverage);
    out[3] = Byte(total);
    if (out[3] == 0) return;
    for (int c = 0; c < 3; ++c) out[c] = Byte(colour[c] / total);
  }

 private:
  // The shadow at (x, y): the outline moved down, its edge blurred. Its
  // distance from the pixel, to first order: from the pixel to the chord
  // between the outline's points level with it and plumb with it.
  double Shadow(int x, int y) const {
    double across = std::fabs(x + 0.5 - centre_) - row_half_[y];
    double down = std::fabs(y + 0.5 - drop_ - centre_) - column_half_[x];
    double distance =
        row_half_[y] < 0      ? down
        : column_half_[x] < 0 ? across
        : across * down == 0
            ? 0
            : std::copysign(std::fabs(across * down) / std::hypot(across, down),
                            across);
    return kShadowOpacity * edge_.Of(distance / sigma_);
  }

  const Colour plate_;
  const Outline& outline_;
  const Coverage& cover_;
  const int canvas_;
  const double centre_, drop_, sigma_, reach_;
  const float plate_alpha_;
  const float plate_colour_[3];
  std::vector<double> row_half_, column_half_;
  const ShadowEdge edge_;
};

}  // namespace

void ShapeIcon(const Colour& plate, RgbaImage* icon) {
  const int canvas = icon->width;
  const Outline outline(canvas);
  const Coverage cover(outline, canvas);
  if (plate.alpha == 0) {
    ShapeWithoutPlate(outline, cover, icon);
    return;
  }
  const PlateShape shape(plate, outline, cover, canvas);
  for (int y = 0; y < canvas; ++y) {
    PlateShape::Row span = shape.RowAt(y);
    unsigned char* row = &icon->pixels[4 * static_cast<size_t>(y) * canvas];
    // Nothing shows beyond the span, the art's corners cut away among it.
    std::fill(row, row + 4 * span.from, 0);
    std::fill(row + 4 * span.to, row + 4 * static_cast<size_t>(canvas), 0);
    for (int x = span.from; x < span.to; ++x) {
      unsigned char* pixel = row + 4 * x;
      if (x >= span.whole_from && x < span.whole_to && shape.Whole(pixel)) {
        continue;
      }
      shape.Any(x, y, span.outline_reach, pixel);
    }
  }
}
