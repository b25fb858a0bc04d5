// What a master's visible pixels are, for drawing them into Apple's grid:
// full-bleed art, art with its own tile, a glyph on transparency, or a
// photo; and where each goes in the body.
#ifndef ICNSPACK_ART_LAYOUT_H_
#define ICNSPACK_ART_LAYOUT_H_

#include "placement.h"
#include "rgba_image.h"

// The share of the body's side that a glyph's longer side takes, where
// the user doesn't say (--inset).
constexpr double kGlyphShare = 0.7;

// What the visible pixels of a master are.
enum class ArtKind {
  kFullBleed,  // Opaque to the canvas's edges, and square: it fills the
               // body.
  kTile,       // A square filled to an outline of a circle, squircle or
               // rounded square: the tile meets the body.
  kGlyph,      // Anything else: a glyph, a logo, an object of its own
               // outline, inset on the plate whole.
  kPhoto,      // Opaque to the canvas's edges, and not square: it covers
               // the body.
};

// A master's kind, and the box of its visible pixels (alpha at least 16 of
// 255), in its own pixels; an empty box where none is visible.
struct ArtLayout {
  ArtKind kind = ArtKind::kGlyph;
  Placement box = {0, 0, 0, 0};
};

// Tells image's kind from its visible pixels, never its canvas.
ArtLayout LayOutArt(const RgbaImage& image);

// Where the whole of an image of width x height goes so that its visible
// box, laid out as layout says, lands in body: filling it (full-bleed and
// tiles), covering it (photos, or contained in it where contain is set),
// or its longer side glyph_share of the body's, centred (glyphs).
Placement PlaceArt(const ArtLayout& layout, double width, double height,
                   const Placement& body, bool contain, double glyph_share);

#endif  // ICNSPACK_ART_LAYOUT_H_
