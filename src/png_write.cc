#include "png_write.h"

#ifdef ICNSPACK_HAVE_PNG
#include <png.h>

#include <csetjmp>

namespace {

// zlib's level 8 with libpng's choice of filter for each row: a few per
// cent smaller than the default level, for a little more time.
constexpr int kCompressionLevel = 8;

void Append(png_structp png, png_bytep data, png_size_t size) {
  static_cast<std::string*>(png_get_io_ptr(png))
      ->append(reinterpret_cast<const char*>(data), size);
}

void Flush(png_structp) {}

// Writes the PNG file into *out; false where libpng fails. Nothing here
// needs destroying, since libpng's errors jump back past it.
bool Write(png_structp png, png_infop info, const unsigned char* rgba,
           int width, int height, std::string* out) {
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  png_set_write_fn(png, out, Append, Flush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width),
               static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB_ALPHA,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, kCompressionLevel);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    png_write_row(png, rgba + 4 * static_cast<size_t>(y) * width);
  }
  png_write_end(png, info);
  return true;
}

}  // namespace

bool CanWritePng() { return true; }

std::string EncodePng(const unsigned char* rgba, int width, int height) {
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  std::string out;
  bool written = info != nullptr && Write(png, info, rgba, width, height, &out);
  png_destroy_write_struct(&png, &info);
  return written ? out : "";
}

#else

bool CanWritePng() { return false; }

std::string EncodePng(const unsigned char*, int, int) { return ""; }

#endif
