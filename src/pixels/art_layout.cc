// Telling a master's kind from its visible pixels, and placing it.
#include "art_layout.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr unsigned char kVisible = 16;
constexpr unsigned char kOpaque = 250;

// The outline of a tile is compared with these shapes on a grid of this
// many cells a side laid over its box, each cell in or out of the art by
// its alpha at the centre.
constexpr int kGrid = 64;

// Whether the point (x, y) of the square [-1, 1] lies in the superellipse
// |x|^n + |y|^n <= 1: a circle at 2, Apple's body at 5.
bool InSuperellipse(double x, double y, double n) {
  return std::pow(std::fabs(x), n) + std::pow(std::fabs(y), n) <= 1;
}

// Whether (x, y) of [-1, 1] lies in the square whose corners are rounded
// by radius r of its half side.
bool InRoundedSquare(double x, double y, double r) {
  double ax = std::fabs(x) - (1 - r), ay = std::fabs(y) - (1 - r);
  if (ax <= 0 || ay <= 0) return true;
  return ax * ax + ay * ay <= r * r;
}

// How a filled outline on kGrid cells compares with the shapes a tile
// takes: its best intersection over union with any circle, squircle or
// rounded square, and the share of it that lies outside Apple's body.
struct OutlineFit {
  double best = 0;
  double outside_body = 1;
};

OutlineFit FitOutline(const std::vector<bool>& cells) {
  auto compare = [&](auto&& inside, size_t* both, size_t* either,
                     size_t* outside) {
    *both = *either = *outside = 0;
    for (int j = 0; j < kGrid; ++j) {
      for (int i = 0; i < kGrid; ++i) {
        double x = (2 * i + 1.0) / kGrid - 1, y = (2 * j + 1.0) / kGrid - 1;
        bool art = cells[static_cast<size_t>(j) * kGrid + i];
        bool shape = inside(x, y);
        *both += art && shape;
        *either += art || shape;
        *outside += art && !shape;
      }
    }
  };
  size_t art =
      static_cast<size_t>(std::count(cells.begin(), cells.end(), true));
  OutlineFit fit;
  size_t both, either, outside;
  for (double n : {2.0, 2.5, 3.0, 4.0, 5.0, 6.0, 8.0}) {
    compare([n](double x, double y) { return InSuperellipse(x, y, n); }, &both,
            &either, &outside);
    fit.best = std::max(fit.best, static_cast<double>(both) / either);
    if (n == 5.0 && art > 0) {
      fit.outside_body = static_cast<double>(outside) / art;
    }
  }
  for (int step = 2; step <= 20; ++step) {
    double r = step / 20.0;
    compare([r](double x, double y) { return InRoundedSquare(x, y, r); }, &both,
            &either, &outside);
    fit.best = std::max(fit.best, static_cast<double>(both) / either);
  }
  return fit;
}

// Whether the art in box of image is a tile: square, and filled to an
// outline that is a circle, squircle or rounded square, little of which
// Apple's body would clip as the tile meets it. The bounds are measured on
// the tiles of Papirus's and GNOME's app icons, whose outlines fit one of
// these shapes by 0.96 and more while badged, cut or overlapping ones fit
// by 0.95 and less, and whose rounded squares lose at most 4% to the body.
bool IsTile(const RgbaImage& image, int left, int top, int width, int height) {
  constexpr double kMaxAspect = 1.03;
  constexpr double kMinFit = 0.955;
  constexpr double kMaxClipped = 0.045;
  double side = std::max(width, height);
  if (side / std::min(width, height) > kMaxAspect) return false;
  double x0 = left + (width - side) / 2, y0 = top + (height - side) / 2;
  std::vector<bool> cells(static_cast<size_t>(kGrid) * kGrid);
  for (int j = 0; j < kGrid; ++j) {
    for (int i = 0; i < kGrid; ++i) {
      int x = static_cast<int>(x0 + (i + 0.5) * side / kGrid);
      int y = static_cast<int>(y0 + (j + 0.5) * side / kGrid);
      bool in =
          x >= 0 && y >= 0 && x < image.width && y < image.height &&
          image.pixels[4 * (static_cast<size_t>(y) * image.width + x) + 3] >=
              128;
      cells[static_cast<size_t>(j) * kGrid + i] = in;
    }
  }
  OutlineFit fit = FitOutline(cells);
  return fit.best >= kMinFit && fit.outside_body <= kMaxClipped;
}

}  // namespace

ArtLayout LayOutArt(const RgbaImage& image) {
  ArtLayout layout;
  int left = image.width, top = image.height, right = -1, bottom = -1;
  for (int y = 0; y < image.height; ++y) {
    const unsigned char* row =
        &image.pixels[4 * static_cast<size_t>(y) * image.width];
    for (int x = 0; x < image.width; ++x) {
      if (row[4 * x + 3] < kVisible) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  if (right < 0) return layout;
  int width = right - left + 1, height = bottom - top + 1;
  layout.box = {static_cast<double>(left), static_cast<double>(top),
                static_cast<double>(width), static_cast<double>(height)};
  size_t opaque = 0;
  for (int y = top; y <= bottom; ++y) {
    for (int x = left; x <= right; ++x) {
      opaque +=
          image.pixels[4 * (static_cast<size_t>(y) * image.width + x) + 3] >=
          kOpaque;
    }
  }
  double share =
      static_cast<double>(opaque) / (static_cast<double>(width) * height);
  double aspect =
      static_cast<double>(std::max(width, height)) / std::min(width, height);
  // A photo, or full-bleed art, is opaque to its canvas's edges; opaque art
  // with a margin of its own is an object, which keeps every pixel.
  int margin = std::max(image.width, image.height) / 100;
  bool to_edges = left <= margin && top <= margin &&
                  right >= image.width - 1 - margin &&
                  bottom >= image.height - 1 - margin;
  if (share >= 0.99 && to_edges) {
    layout.kind = aspect <= 1.01 ? ArtKind::kFullBleed : ArtKind::kPhoto;
  } else if (IsTile(image, left, top, width, height)) {
    layout.kind = ArtKind::kTile;
  }
  return layout;
}

Placement PlaceArt(const ArtLayout& layout, double width, double height,
                   const Placement& body, bool contain, double glyph_share) {
  const Placement& box = layout.box;
  if (box.width <= 0 || box.height <= 0) return Fit(width, height, body);
  double scale;
  switch (layout.kind) {
    case ArtKind::kPhoto:
      scale = contain
                  ? std::min(body.width / box.width, body.height / box.height)
                  : std::max(body.width / box.width, body.height / box.height);
      break;
    case ArtKind::kGlyph:
      scale = glyph_share *
              std::min(body.width / box.width, body.height / box.height);
      break;
    default:
      scale = std::min(body.width / box.width, body.height / box.height);
  }
  double x = body.x + (body.width - box.width * scale) / 2 - box.x * scale;
  double y = body.y + (body.height - box.height * scale) / 2 - box.y * scale;
  return {x, y, width * scale, height * scale};
}
