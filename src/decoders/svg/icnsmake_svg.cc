// icnsmake-svg: icnsmake's decoder of SVG drawings, which icnsmake
// starts for one source and talks to over its standard input and output.
#include <string>

#include "decoders.h"
#include "image_sniff.h"
#include "svg_renderer.h"
#include "svg_root.h"

namespace {

// The drawing opened last, as text, and the pixels it renders, for its
// root to be rewritten; none where it was compressed.
std::string g_drawing;
double g_width = 0, g_height = 0;

void Answer(const DecoderMessage& request, DecoderMessage* answer) {
  switch (request.kind) {
    case MessageKind::kOpen:
      OpenDrawing(request, answer);
      g_drawing.clear();
      if (answer->kind == MessageKind::kDrawing &&
          !IsGzip(Bytes(request.bytes), request.bytes.size())) {
        g_drawing = request.bytes;
        g_width = answer->own_width();
        g_height = answer->own_height();
      }
      return;
    case MessageKind::kRender:
      return RenderDrawing(request, answer);
    case MessageKind::kFitRoot:
      return FitRoot(g_drawing, g_width, g_height, request, answer);
    default:
      *answer = ErrorAnswer("a request this decoder doesn't take");
  }
}

}  // namespace

DecoderService SvgDecoderService() { return {PrepareRenderer, Answer}; }

int main() { return ServeDecoder(SvgDecoderService()); }
