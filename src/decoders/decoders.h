// The services of icnsmake's decoder programs, each in the library
// of what it parses, each program a main that serves one.
#ifndef ICNSPACK_DECODERS_H_
#define ICNSPACK_DECODERS_H_

#include "decoder.h"

// icnsmake-png: PNG files strictly and whole, and JPEG 2000 files (kOpen), an
// element's data as its slot's image (kDecode: PNG, JPEG 2000, or ARGB where
// the slot takes it), and the images of an ICNS file (kExportIcns).
DecoderService PngDecoderService();

// icnsmake-svg: SVG drawings, gzip-compressed or not, from memory with no
// file of their own, so that nothing outside them is ever read (kOpen,
// kRender).
DecoderService SvgDecoderService();

// icnsmake-vips: every other image that libvips reads with its trusted
// loaders (kOpen).
DecoderService VipsDecoderService();

// icnsmake-raster, built to WebAssembly in place of icnsmake-vips: JPEG,
// WebP, GIF and TIFF files, each with its own library (kOpen).
DecoderService RasterDecoderService();

#endif  // ICNSPACK_DECODERS_H_
