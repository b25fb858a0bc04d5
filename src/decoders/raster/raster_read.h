// The readers of icnsmake-raster, one a format, each with its own library,
// by libvips's rules: a warning fails the load, a large image is shrunk
// as it loads where its library can, and the first frame alone is read.
#ifndef ICNSPACK_RASTER_READ_H_
#define ICNSPACK_RASTER_READ_H_

#include <string>

#include "rgba_image.h"

// What a reader makes: the pixels, sRGB unless profile says otherwise, and
// how they are to be turned.
struct Read {
  RgbaImage image;  // Or the size of one too large to read.
  std::string profile;
  int orientation = 1;
  bool shrunk = false;   // Reduced as it was decoded,
  int source_width = 0;  // from the source's own size.
  int source_height = 0;
};

// Each reads bytes, a file of its format, into *read; false with why in
// *error, or with "" there and the source's size in read->image where it
// is larger than any master a decoder reads.
bool ReadJpeg(const std::string& bytes, Read* read, std::string* error);
bool ReadWebp(const std::string& bytes, Read* read, std::string* error);
bool ReadGif(const std::string& bytes, Read* read, std::string* error);
bool ReadTiff(const std::string& bytes, Read* read, std::string* error);

#endif  // ICNSPACK_RASTER_READ_H_
