// Telling a master's kind from its visible pixels, and placing it.
#include "art_layout.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr unsigned char kVisible = 16;
constexpr unsigned char kOpaque = 250;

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
  auto alpha = [&](int x, int y) {
    return image.pixels[4 * (static_cast<size_t>(y) * image.width + x) + 3];
  };
  bool corners_clear =
      alpha(left, top) < kOpaque && alpha(right, top) < kOpaque &&
      alpha(left, bottom) < kOpaque && alpha(right, bottom) < kOpaque;
  if (share >= 0.99) {
    layout.kind = aspect <= 1.01 ? ArtKind::kFullBleed : ArtKind::kPhoto;
  } else if (corners_clear && aspect <= 1.1 && share >= 0.75) {
    // A circle fills pi/4 of its box, a squircle or rounded square more.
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
