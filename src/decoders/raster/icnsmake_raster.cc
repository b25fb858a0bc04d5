// icnsmake-raster: icnsmake's decoder of JPEG, WebP, GIF and TIFF files in
// the npm package, where natively icnsmake-vips reads them.
#include "decoders.h"

int main() { return ServeDecoder(RasterDecoderService()); }
