// Resampling an image to a smaller size, or into a part of a canvas, with
// Lanczos-3 in premultiplied alpha.
#ifndef ICNSPACK_RESAMPLE_H_
#define ICNSPACK_RESAMPLE_H_

#include "placement.h"
#include "rgba_image.h"

// image resampled to width x height, no larger than it, with a Lanczos-3
// filter widened by the reduction in each direction, in premultiplied
// alpha so that transparent pixels lend no colour to their neighbours;
// straight alpha again, rounded to 8 bits, colour 0 where alpha is.
RgbaImage ResampleLanczos3(const RgbaImage& image, int width, int height);

// image resampled, as ResampleLanczos3 does, into placement within a
// width x height canvas, transparent around it; a pixel that placement
// covers in part gets that part of its colour and alpha.
RgbaImage ResampleInto(const RgbaImage& image, int width, int height,
                       const Placement& placement);

#endif  // ICNSPACK_RESAMPLE_H_
