// Drawing an icon's layers flat, one over another: a paint filled or laid
// into a layer's shape, and a layer drawn over the canvas in one of the
// separable blend modes at an opacity. The glass's light, blur and
// refraction are not drawn.
#ifndef ICNSPACK_COMPOSITE_H_
#define ICNSPACK_COMPOSITE_H_

#include <string>

#include "rgba_image.h"

// A colour, or a straight gradient between two: from at start, to at stop,
// each point in shares of the canvas from its top left corner. Colours are
// straight RGBA, 0 to 1.
struct Paint {
  double from[4] = {0, 0, 0, 0};
  double to[4] = {0, 0, 0, 0};
  double start[2] = {0.5, 0};
  double stop[2] = {0.5, 1};
};

// A paint of one colour.
Paint SolidPaint(const double rgba[4]);

// How a layer's colours meet the canvas's under it.
enum class BlendMode {
  kNormal,
  kMultiply,
  kScreen,
  kDarken,
  kLighten,
  kPlusLighter
};

// The mode named as Core Animation names it ("multiply"); normal for any
// other, which is drawn as normal.
BlendMode BlendModeNamed(const std::string& name);

// Fills image, all of it, with paint.
void FillWith(const Paint& paint, RgbaImage* image);

// Gives image's pixels paint's colour, their alpha times paint's: the
// layer's own image as a shape.
void PaintInto(const Paint& paint, RgbaImage* image);

// Draws layer over canvas, of its size, in mode, at opacity (0 to 1).
void DrawOver(const RgbaImage& layer, BlendMode mode, double opacity,
              RgbaImage* canvas);

// Makes image grey in place, each pixel its luminance.
void MakeGrey(RgbaImage* image);

#endif  // ICNSPACK_COMPOSITE_H_
