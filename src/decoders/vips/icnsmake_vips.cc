// icnsmake-vips: icnsmake's decoder of every other image libvips reads, which
// icnsmake starts for one source and talks to over its standard input and
// output.
#include "decoders.h"

int main() { return ServeDecoder(VipsDecoderService()); }
