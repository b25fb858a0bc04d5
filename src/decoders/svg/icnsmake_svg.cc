// icnsmake-svg: icnsmake's decoder of SVG drawings, which icnsmake
// starts for one source and talks to over its standard input and output.
#include "decoders.h"

int main() { return ServeDecoder(SvgDecoderService()); }
