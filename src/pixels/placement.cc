// Containing an image in a rectangle.
#include "placement.h"

#include <algorithm>

Placement Fit(double width, double height, const Placement& box) {
  double scale = std::min(box.width / width, box.height / height);
  double fitted_width = width * scale, fitted_height = height * scale;
  return {box.x + (box.width - fitted_width) / 2,
          box.y + (box.height - fitted_height) / 2, fitted_width,
          fitted_height};
}
