// icnsmake's reading of the art: its kind and visible box, the plate under
// it in Apple's grid, and warnings of what would not show well.
#ifndef ICNSPACK_MAKE_ART_H_
#define ICNSPACK_MAKE_ART_H_

#include <string>

#include "make_plan.h"

// Finds what plan's master's visible pixels are and where they lie, from
// the master or its drawing rendered small, and, for Apple's grid, the
// plate under them; warns, once each, of art much wider than tall (or
// taller than wide), of a plate that would hide part of it, and, where
// flat sizes are made, of art that would vanish on light or dark desktops.
void LayOut(Plan* plan);

// Whether source, plan's master, is a drawing that may be written out with
// its root fitted: not compressed, and drawing nothing from outside itself.
bool IsSelfContainedDrawing(const Source& source, const Plan& plan);

// The drawing of source with its root's viewBox showing square, in its own
// units, and its size pixels a side (its own where pixels is 0); "" where
// its decoder can't find or fit its root.
std::string FittedRoot(const Source& source, const Placement& square,
                       int pixels, Plan* plan);

// Puts into plan.fitted the drawing of source as a theme's scalable icon
// holds it: its own bytes, but for its root's size and viewBox, which show
// the art's visible box made square, as the theme's sizes show it. Nothing
// where the drawing is compressed or draws from outside itself; a warning
// where its decoder can't find its root.
void FitDrawing(const Source& source, Plan* plan);

// Where the master goes in a canvas of pixels: in the body with --shape;
// otherwise on a transparent square of its longer side, where whole pixels
// of its own size keep its edges sharp.
Placement PlaceMaster(const Plan& plan, int pixels);

// Where the master goes in a flat size of pixels: its visible box contained
// in the square, as Windows and Linux draw an app's icon with no plate, and
// moved to whole pixels so that its edges stay sharp.
Placement FlatPlacement(const Plan& plan, int pixels);

// Whether a and b are one placement.
bool SamePlacement(const Placement& a, const Placement& b);

// Why art, the largest image of the icon's art, would show nothing: every
// pixel transparent, or on the grid's opaque plate nothing that differs
// from it; "" where it shows something.
std::string WhyBlank(const RgbaImage& art, const Plan& plan);

#endif  // ICNSPACK_MAKE_ART_H_
