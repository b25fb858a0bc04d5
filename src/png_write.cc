#include "png_write.h"

#ifdef ICNSPACK_HAVE_PNG
#include <png.h>

bool CanWritePng() { return true; }

std::string EncodePng(const unsigned char* rgba, int width, int height) {
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGBA;
  // Asked first for the size, then to write into room of that size.
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgba, 0, nullptr)) {
    return "";
  }
  std::string png(size, '\0');
  if (!png_image_write_to_memory(&image, &png[0], &size, 0, rgba, 0, nullptr)) {
    return "";
  }
  png.resize(size);
  return png;
}

#else

bool CanWritePng() { return false; }

std::string EncodePng(const unsigned char*, int, int) { return ""; }

#endif
