// Making the sizes a plan still lacks, in parallel: resampled from the
// master or rendered by the decoder, drawn into Apple's grid with --shape,
// encoded as each slot holds it.
#ifndef ICNSPACK_MAKE_SIZES_H_
#define ICNSPACK_MAKE_SIZES_H_

#include "make_plan.h"

// Makes each slot still to be made: from its own iconset image where it
// has one and is drawn into the grid, else from the master or the drawing
// where it is large enough, each image made once, in parallel; warns of
// the sizes the master is too small for. False after printing why.
bool MakeMissingSlots(Plan* plan);

// Warns, once, where the largest image made has opaque corners: full-bleed
// art, which macOS since version 11 shows larger than other apps' icons,
// and macOS 26 on a grey plate.
void WarnOfFullBleed(const Plan& plan);

#endif  // ICNSPACK_MAKE_SIZES_H_
