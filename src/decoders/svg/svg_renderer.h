// What icnsmake-svg's renderer does: librsvg's natively (svg_service.cc),
// resvg's in WebAssembly (svg_service_wasm.cc).
#ifndef ICNSPACK_SVG_RENDERER_H_
#define ICNSPACK_SVG_RENDERER_H_

#include <string>
#include <vector>

#include "decoder_protocol.h"

// Readies the renderer while the decoder may still read its settings; the
// folders it reads from once confined.
std::vector<std::string> PrepareRenderer(const DecoderMessage& request);

// Opens the drawing in request (kOpen): a kDrawing answer, or an error.
void OpenDrawing(const DecoderMessage& request, DecoderMessage* answer);

// Renders the open drawing at request's size and box (kRender): a kImage
// answer of straight RGBA, or an error.
void RenderDrawing(const DecoderMessage& request, DecoderMessage* answer);

#endif  // ICNSPACK_SVG_RENDERER_H_
