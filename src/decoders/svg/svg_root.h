// A drawing's root element made to show a box of the drawing alone, as a
// theme's scalable icon shows the art at the share its sizes show it.
#ifndef ICNSPACK_SVG_ROOT_H_
#define ICNSPACK_SVG_ROOT_H_

#include <string_view>

#include "decoder_protocol.h"

// Answers kFitRoot for drawing, which renders width x height pixels: kRoot,
// its root element's start tag rewritten to show request's box of those
// pixels at the box's size, or at request's width and height where it
// gives them, and where that tag lies in drawing; an error where its root
// can't be found.
void FitRoot(std::string_view drawing, double width, double height,
             const DecoderMessage& request, DecoderMessage* answer);

#endif  // ICNSPACK_SVG_ROOT_H_
