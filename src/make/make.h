// icnsmake's work: a Finder-ready .icns file made from an image, a drawing,
// an iconset or an older .icns file, as MakeOptions ask.
#ifndef ICNSPACK_MAKE_H_
#define ICNSPACK_MAKE_H_

#include "make_options.h"

// Does what options ask (help, the version, or making the file) and returns
// the exit status, having printed why where it isn't 0.
int RunMake(const MakeOptions& options);

#endif  // ICNSPACK_MAKE_H_
