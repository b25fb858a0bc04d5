// Where an image goes in a canvas: a rectangle of it, and an image
// contained in one.
#ifndef ICNSPACK_PLACEMENT_H_
#define ICNSPACK_PLACEMENT_H_

// A rectangle of a canvas, in pixels; pixel (x, y) covers [x, x + 1).
struct Placement {
  double x, y, width, height;
};

// Where an image of width x height goes to be contained in box, centred
// and as large as it fits.
Placement Fit(double width, double height, const Placement& box);

#endif  // ICNSPACK_PLACEMENT_H_
