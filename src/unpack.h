#ifndef ICNSPACK_UNPACK_H_
#define ICNSPACK_UNPACK_H_

#include "unpack_options.h"

// Unpacks options.file into its iconset: each element's data as it is
// (plain), or each size's image as a PNG file (options.png). The exit
// status, having printed why where it isn't 0.
int UnpackIcnsFile(const UnpackOptions& options);

#endif  // ICNSPACK_UNPACK_H_
