// What an SVG drawing says of itself, read as text, whichever renderer
// draws it.
#ifndef ICNSPACK_SVG_TEXT_H_
#define ICNSPACK_SVG_TEXT_H_

#include <string>
#include <string_view>
#include <vector>

#include "decoder_protocol.h"

// What a renderer reads besides the drawing.
struct DrawingReader {
  std::vector<std::string> image_types;  // Of the images in data: URIs.
  bool has_fonts = false;
};

// The drawing in request's bytes, inflated into *inflated where it is
// gzip-compressed; null with the error answer in *answer where it is no
// drawing or inflates past 64 MiB.
const std::string* DrawingOf(const DecoderMessage& request,
                             std::string* inflated, DecoderMessage* answer);

// Whether drawing has a text element.
bool HasText(std::string_view drawing);

// What drawing takes from outside itself, as another renderer would draw
// it where its theme is shown: "a file it refers to", "a style sheet", "an
// entity it names", "a file it includes", "the fonts of its text"; "" where
// nothing.
std::string WhatItDrawsFromOutside(std::string_view drawing);

// The kDrawing answer for drawing of width x height pixels (an error where
// that is no size), having warned of what reader leaves out of it.
void AnswerDrawing(std::string_view drawing, double width, double height,
                   const DrawingReader& reader, DecoderMessage* answer);

// Readies answer as the image that request (kRender) asks for, for a
// renderer to draw into: its pixels, or null with an error answer where no
// drawing is open or the size is none an image may have.
unsigned char* CanvasFor(const DecoderMessage& request, bool open,
                         DecoderMessage* answer);

#endif  // ICNSPACK_SVG_TEXT_H_
