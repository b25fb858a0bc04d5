// What of art drawn on transparency shows on a background: a plate under
// it, or the desktop a flat icon is drawn on.
#ifndef ICNSPACK_VISIBILITY_H_
#define ICNSPACK_VISIBILITY_H_

#include "colour.h"
#include "rgba_image.h"

// The dark plate and background the checks compare with: a Dock's or
// panel's dark grey.
constexpr Colour kDarkBackground = {30, 30, 30, 255};

// Relative luminance of an 8-bit sRGB colour, as contrast ratios take it.
double Luminance(const unsigned char* rgb);

// The share of image's visible pixels, weighted by their alpha, that
// vanish on background: those that over it stand out from it neither by a
// contrast ratio of 1.25 nor by a distance of 25 in CIELAB, and that meet
// the transparency around the art through such pixels alone, so that
// nothing outlines them. Pixels that
// show on neither white nor kDarkBackground (a faint glow) count for
// nothing; 0 where no pixel counts.
double VanishingShare(const RgbaImage& image, const Colour& background);

// Whether image's opaque pixels (alpha at least half) are all of about one
// colour, as a glyph drawn in one ink is, which a look may draw in another;
// false where none is.
bool IsOneColour(const RgbaImage& image);

#endif  // ICNSPACK_VISIBILITY_H_
