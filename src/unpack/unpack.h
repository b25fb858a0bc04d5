// icnsunpack's work: unpacking, listing and testing a file, as its
// options ask.
#ifndef ICNSPACK_UNPACK_H_
#define ICNSPACK_UNPACK_H_

#include "unpack_options.h"

// Does what options ask (help, the version, a listing, a test, or
// unpacking: each element's data as it is, or with options.png each size's
// image as a PNG file) and returns the exit status, having printed why
// where it isn't 0.
int RunUnpack(const UnpackOptions& options);

#endif  // ICNSPACK_UNPACK_H_
