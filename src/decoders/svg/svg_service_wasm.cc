// icnsmake-svg's service built to WebAssembly: drawings read from memory by
// resvg's own WebAssembly build (npm/decoder/resvg.js), which reads no file
// and has no fonts, and rendered at any size.
#include <emscripten.h>

#include <algorithm>
#include <string>

#include "decoders.h"
#include "svg_renderer.h"
#include "svg_text.h"

namespace {

// clang-format off
// Opens the drawing of size bytes at data; 0 with its size in size_out[0..1],
// else -1 with why in why (of why_size bytes).
EM_JS(int, ResvgOpen, (const char* data, size_t size, double* size_out,
                       char* why, size_t why_size), {
  try {
    var box = Module['resvgOpen'](HEAPU8.slice(data, data + size));
    HEAPF64[size_out >> 3] = box[0];
    HEAPF64[(size_out >> 3) + 1] = box[1];
    return 0;
  } catch (e) {
    stringToUTF8(String(e && e.message || e), why, why_size);
    return -1;
  }
});

// Renders the open drawing into a width x height canvas, fitted into the
// box at x, y of box_width x box_height, as premultiplied RGBA at pixels.
EM_JS(int, ResvgRender, (int width, int height, double x, double y,
                         double box_width, double box_height,
                         unsigned char* pixels, char* why, size_t why_size), {
  try {
    var rgba = Module['resvgRender'](width, height, x, y, box_width,
                                     box_height);
    if (rgba.length !== 4 * width * height) throw new Error('a wrong size');
    HEAPU8.set(rgba, pixels);
    return 0;
  } catch (e) {
    stringToUTF8(String(e && e.message || e), why, why_size);
    return -1;
  }
});
// clang-format on

// The images resvg decodes from data: URIs; it has no fonts of its own.
const DrawingReader kReader = {{"image/png", "image/jpeg", "image/jpg",
                                "image/gif", "image/webp", "image/svg+xml"},
                               false};

bool g_open = false;

}  // namespace

std::vector<std::string> PrepareRenderer(const DecoderMessage&) { return {}; }

void OpenDrawing(const DecoderMessage& request, DecoderMessage* answer) {
  std::string inflated;
  const std::string* drawing = DrawingOf(request, &inflated, answer);
  if (drawing == nullptr) return;
  double size[2] = {0, 0};
  char why[256];
  g_open =
      ResvgOpen(drawing->data(), drawing->size(), size, why, sizeof(why)) == 0;
  if (!g_open) {
    *answer = ErrorAnswer(why);
    return;
  }
  AnswerDrawing(*drawing, size[0], size[1], kReader, answer);
}

void RenderDrawing(const DecoderMessage& request, DecoderMessage* answer) {
  unsigned char* pixels = CanvasFor(request, g_open, answer);
  if (pixels == nullptr) return;
  int width = answer->image.width, height = answer->image.height;
  char why[256];
  if (ResvgRender(width, height, request.box[0], request.box[1], request.box[2],
                  request.box[3], pixels, why, sizeof(why)) != 0) {
    *answer = ErrorAnswer(why);
    return;
  }
  for (size_t at = 0; at < answer->image.pixels.size(); at += 4) {
    unsigned alpha = pixels[at + 3];
    for (int c = 0; c < 3 && alpha != 0 && alpha != 255; ++c) {
      pixels[at + c] = static_cast<unsigned char>(
          std::min(255u, (pixels[at + c] * 255u + alpha / 2) / alpha));
    }
  }
}
