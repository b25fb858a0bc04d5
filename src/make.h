#ifndef ICNSPACK_MAKE_H_
#define ICNSPACK_MAKE_H_

#include "make_options.h"

// Makes the .icns file of options.source, an image, an iconset folder or an
// older .icns file: a table of contents, ARGB 16 and 32 pixel images and PNG
// ones of the larger sizes, each size its iconset's own or else resampled
// from the largest image. The exit status, having printed why where it
// isn't 0.
int MakeIcnsFile(const MakeOptions& options);

#endif  // ICNSPACK_MAKE_H_
