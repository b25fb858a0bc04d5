// icnsmake-svg: icnsmake's decoder of SVG drawings, which icnsmake
// starts for one source and talks to over its standard input and output.
#include "decoders.h"
#include "svg_renderer.h"

namespace {

void Answer(const DecoderMessage& request, DecoderMessage* answer) {
  switch (request.kind) {
    case MessageKind::kOpen:
      return OpenDrawing(request, answer);
    case MessageKind::kRender:
      return RenderDrawing(request, answer);
    default:
      *answer = ErrorAnswer("a request this decoder doesn't take");
  }
}

}  // namespace

DecoderService SvgDecoderService() { return {PrepareRenderer, Answer}; }

int main() { return ServeDecoder(SvgDecoderService()); }
