// Layers drawn flat, in straight 8-bit RGBA, by the W3C's compositing
// rules for separable blend modes.
#include "composite.h"

#include <algorithm>
#include <cmath>

#include "visibility.h"

namespace {

double Unit(unsigned char value) { return value / 255.0; }

unsigned char Byte(double value) {
  return static_cast<unsigned char>(
      std::lround(255 * std::min(1.0, std::max(0.0, value))));
}

// The paint's colour at pixel (x, y) of a width x height image.
void ColourAt(const Paint& paint, int x, int y, int width, int height,
              double rgba[4]) {
  double dx = paint.stop[0] - paint.start[0];
  double dy = paint.stop[1] - paint.start[1];
  double length = dx * dx + dy * dy;
  double t = 0;
  if (length > 0) {
    double px = (x + 0.5) / width - paint.start[0];
    double py = (y + 0.5) / height - paint.start[1];
    t = std::min(1.0, std::max(0.0, (px * dx + py * dy) / length));
  }
  for (int c = 0; c < 4; ++c) {
    rgba[c] = paint.from[c] + (paint.to[c] - paint.from[c]) * t;
  }
}

// The blend of backdrop b and source s, one channel, by mode.
double Blend(BlendMode mode, double b, double s) {
  switch (mode) {
    case BlendMode::kNormal:
    case BlendMode::kPlusLighter:
      return s;
    case BlendMode::kMultiply:
      return b * s;
    case BlendMode::kScreen:
      return b + s - b * s;
    case BlendMode::kDarken:
      return std::min(b, s);
    case BlendMode::kLighten:
      return std::max(b, s);
  }
  return s;
}

}  // namespace

Paint SolidPaint(const double rgba[4]) {
  Paint paint;
  std::copy(rgba, rgba + 4, paint.from);
  std::copy(rgba, rgba + 4, paint.to);
  return paint;
}

BlendMode BlendModeNamed(const std::string& name) {
  if (name == "multiply") return BlendMode::kMultiply;
  if (name == "screen") return BlendMode::kScreen;
  if (name == "darken") return BlendMode::kDarken;
  if (name == "lighten") return BlendMode::kLighten;
  if (name == "plus-lighter") return BlendMode::kPlusLighter;
  return BlendMode::kNormal;
}

void FillWith(const Paint& paint, RgbaImage* image) {
  for (int y = 0; y < image->height; ++y) {
    for (int x = 0; x < image->width; ++x) {
      double rgba[4];
      ColourAt(paint, x, y, image->width, image->height, rgba);
      unsigned char* pixel =
          &image->pixels[4 * (static_cast<size_t>(y) * image->width + x)];
      for (int c = 0; c < 4; ++c) pixel[c] = Byte(rgba[c]);
    }
  }
}

void PaintInto(const Paint& paint, RgbaImage* image) {
  for (int y = 0; y < image->height; ++y) {
    for (int x = 0; x < image->width; ++x) {
      unsigned char* pixel =
          &image->pixels[4 * (static_cast<size_t>(y) * image->width + x)];
      if (pixel[3] == 0) continue;
      double rgba[4];
      ColourAt(paint, x, y, image->width, image->height, rgba);
      for (int c = 0; c < 3; ++c) pixel[c] = Byte(rgba[c]);
      pixel[3] = Byte(Unit(pixel[3]) * rgba[3]);
    }
  }
}

void DrawOver(const RgbaImage& layer, BlendMode mode, double opacity,
              RgbaImage* canvas) {
  for (size_t at = 0; at < canvas->pixels.size(); at += 4) {
    const unsigned char* source = &layer.pixels[at];
    unsigned char* backdrop = &canvas->pixels[at];
    double as = Unit(source[3]) * opacity;
    if (as <= 0) continue;
    double ab = Unit(backdrop[3]);
    double out_alpha, out[3];
    if (mode == BlendMode::kPlusLighter) {
      out_alpha = std::min(1.0, as + ab);
      for (int c = 0; c < 3; ++c) {
        out[c] = std::min(1.0, as * Unit(source[c]) + ab * Unit(backdrop[c]));
      }
    } else {
      out_alpha = as + ab * (1 - as);
      for (int c = 0; c < 3; ++c) {
        double s = Unit(source[c]), b = Unit(backdrop[c]);
        double mixed = (1 - ab) * s + ab * Blend(mode, b, s);
        out[c] = as * mixed + ab * b * (1 - as);
      }
    }
    backdrop[3] = Byte(out_alpha);
    for (int c = 0; c < 3; ++c) {
      backdrop[c] = out_alpha > 0 ? Byte(out[c] / out_alpha) : 0;
    }
  }
}

void MakeGrey(RgbaImage* image) {
  for (size_t at = 0; at < image->pixels.size(); at += 4) {
    unsigned char* pixel = &image->pixels[at];
    // Relative luminance, encoded again, so that grey keeps the lightness
    // the eye saw.
    pixel[0] = pixel[1] = pixel[2] = Byte(LinearToSrgb(Luminance(pixel)));
  }
}
