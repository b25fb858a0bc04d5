// Apple's grid for macOS app icons, drawn into an icon of any size: the art
// in a body of 824/1024 of the canvas, on a plate, clipped to the rounded
// square of continuous corners, a soft drop shadow beneath. Not the
// resampling of the art into the body, which is resample's.
#ifndef ICNSPACK_SHAPE_H_
#define ICNSPACK_SHAPE_H_

#include "colour.h"
#include "placement.h"
#include "rgba_image.h"

// What macOS makes of an app icon whose largest image has opaque corners.
constexpr char kFullBleedAdvice[] =
    "its corners are opaque: macOS 11 and later show such full-bleed art "
    "larger than other apps' icons, and macOS 26 puts it on a grey plate";

// The share of a canvas that the body takes, as Apple's grid gives it.
constexpr double kBodyShare = 824.0 / 1024;

// The body of a canvas of canvas pixels: the square of 824/1024 of it,
// centred, that the art of an icon fills, its margins rounded to whole
// pixels.
Placement BodyOf(int canvas);

// icon, a square canvas whose art lies in its body, made a macOS app icon
// in place: on
// a plate of plate, clipped to the outline, the superellipse |x|^5 + |y|^5
// = r^5 with r = 412/1024 of the canvas, centred, each pixel of its edge
// antialiased by the part it covers; over a shadow of black at 28%,
// 8/1024 of the canvas down, blurred by a Gaussian of sigma 10/1024 of it,
// that shows outside the body alone; with no plate (alpha 0), the shadow
// that the art's own alpha casts.
void ShapeIcon(const Colour& plate, RgbaImage* icon);

#endif  // ICNSPACK_SHAPE_H_
