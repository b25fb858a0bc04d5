// icnsmake-png: icnsmake's decoder of PNG files, icon elements and the images
// of ICNS files, which icnsmake starts for one source and talks to over its
// standard input and output.
#include "decoders.h"

int main() { return ServeDecoder(PngDecoderService()); }
