// Apple's grid for macOS app icons, drawn into an icon of any size: the art
// in a body of 824/1024 of the canvas, on a plate, clipped to the rounded
// square of continuous corners, a soft drop shadow beneath. Not the
// resampling of the art into the body, which is resample's.
#ifndef ICNSPACK_SHAPE_H_
#define ICNSPACK_SHAPE_H_

#include <cstdint>
#include <string>

#include "rgba_image.h"

// What macOS makes of an app icon whose largest image has opaque corners.
constexpr char kFullBleedAdvice[] =
    "its corners are opaque: macOS 11 and later show such full-bleed art "
    "larger than other apps' icons, and macOS 26 puts it on a grey plate";

// A rectangle of a canvas, in pixels; pixel (x, y) covers [x, x + 1).
struct Placement {
  double x, y, width, height;
};

// The body of a canvas of canvas pixels: the square of 824/1024 of it,
// centred, that the art of an icon fills.
Placement BodyOf(int canvas);

// Where an image of width x height goes to be contained in box, centred
// and as large as it fits.
Placement Fit(double width, double height, const Placement& box);

// A colour, 8 bits a channel, straight alpha.
struct Colour {
  uint8_t red, green, blue, alpha;
};

// Reads "#RRGGBB", "#RRGGBBAA" or "none" (transparent); false for anything
// else.
bool ParseColour(const std::string& text, Colour* colour);

// icon, a square canvas whose art lies in its body, made a macOS app icon
// in place: on
// a plate of plate, clipped to the outline, the superellipse |x|^5 + |y|^5
// = r^5 with r = 412/1024 of the canvas, centred, each pixel of its edge
// antialiased by the part it covers; over a shadow of black at 28%,
// 8/1024 of the canvas down, blurred by a Gaussian of sigma 10/1024 of it,
// that shows outside the body alone.
void ShapeIcon(const Colour& plate, RgbaImage* icon);

#endif  // ICNSPACK_SHAPE_H_
