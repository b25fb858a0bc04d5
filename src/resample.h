#ifndef ICNSPACK_RESAMPLE_H_
#define ICNSPACK_RESAMPLE_H_

#include "rgba_image.h"

// image resampled to width x height, no larger than it, with a Lanczos-3
// filter widened by the reduction in each direction, in premultiplied
// alpha so that transparent pixels lend no colour to their neighbours;
// straight alpha again, rounded to 8 bits, colour 0 where alpha is.
RgbaImage ResampleLanczos3(const RgbaImage& image, int width, int height);

#endif  // ICNSPACK_RESAMPLE_H_
