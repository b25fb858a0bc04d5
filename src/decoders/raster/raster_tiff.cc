// TIFF for icnsmake-raster, through libtiff: its first directory,
// upright, its alpha straight.
#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "decoders.h"
#include "raster_read.h"
#include "reduction.h"

namespace {

// TIFF, through libtiff: its first directory, upright, its alpha straight.
struct TiffSource {
  const std::string* bytes;
  toff_t at;
};

tmsize_t TiffRead(thandle_t handle, void* out, tmsize_t size) {
  auto* source = static_cast<TiffSource*>(handle);
  if (source->at >= source->bytes->size()) return 0;
  size_t count =
      std::min(static_cast<size_t>(size),
               static_cast<size_t>(source->bytes->size() - source->at));
  std::memcpy(out, source->bytes->data() + source->at, count);
  source->at += count;
  return static_cast<tmsize_t>(count);
}
tmsize_t TiffWrite(thandle_t, void*, tmsize_t) { return -1; }
toff_t TiffSeek(thandle_t handle, toff_t offset, int whence) {
  auto* source = static_cast<TiffSource*>(handle);
  toff_t base = whence == SEEK_CUR   ? source->at
                : whence == SEEK_END ? source->bytes->size()
                                     : 0;
  source->at = base + offset;
  return source->at;
}
int TiffClose(thandle_t) { return 0; }
toff_t TiffSize(thandle_t handle) {
  return static_cast<TiffSource*>(handle)->bytes->size();
}

// libtiff's errors, kept for the error a failed read gives. Its warnings,
// of tags it doesn't know and the like, which real files are full of, fail
// nothing, as they fail nothing in libvips.
std::string g_tiff_message;
void TiffMessage(const char*, const char* format, va_list args) {
  char text[512];
  vsnprintf(text, sizeof(text), format, args);
  if (g_tiff_message.empty()) g_tiff_message = text;
}

}  // namespace

bool ReadTiff(const std::string& bytes, Read* read, std::string* error) {
  TIFFSetErrorHandler(TiffMessage);
  TIFFSetWarningHandler(nullptr);
  g_tiff_message.clear();
  TiffSource source = {&bytes, 0};
  std::unique_ptr<TIFF, void (*)(TIFF*)> tiff(
      TIFFClientOpen("source", "rm", &source, TiffRead, TiffWrite, TiffSeek,
                     TiffClose, TiffSize, nullptr, nullptr),
      TIFFClose);
  uint32_t width = 0, height = 0;
  if (!tiff || !TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width) ||
      !TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height)) {
    *error =
        g_tiff_message.empty() ? "not a TIFF file it reads" : g_tiff_message;
    return false;
  }
  if (TooLargeMaster(width, height)) {
    *error = "";
    read->image.width = static_cast<int>(width);
    read->image.height = static_cast<int>(height);
    return false;
  }
  uint32_t count = 0;
  void* profile = nullptr;
  if (TIFFGetField(tiff.get(), TIFFTAG_ICCPROFILE, &count, &profile) &&
      profile != nullptr) {
    read->profile.assign(static_cast<const char*>(profile), count);
  }
  if (TIFFNumberOfDirectories(tiff.get()) > 1) {
    SendWarning("it has several pages: only its first is used");
  }
  std::vector<uint32_t> raster(static_cast<size_t>(width) * height);
  if (!TIFFReadRGBAImageOriented(tiff.get(), width, height, raster.data(),
                                 ORIENTATION_TOPLEFT, 0) ||
      !g_tiff_message.empty()) {
    *error =
        g_tiff_message.empty() ? "its TIFF data is damaged" : g_tiff_message;
    return false;
  }
  RgbaImage& image = read->image;
  image.width = static_cast<int>(width);
  image.height = static_cast<int>(height);
  image.pixels.resize(4 * raster.size());
  // libtiff gives alpha premultiplied.
  for (size_t i = 0; i < raster.size(); ++i) {
    uint32_t pixel = raster[i];
    unsigned alpha = TIFFGetA(pixel);
    unsigned char* out = &image.pixels[4 * i];
    const unsigned channel[3] = {TIFFGetR(pixel), TIFFGetG(pixel),
                                 TIFFGetB(pixel)};
    for (int c = 0; c < 3; ++c) {
      out[c] = alpha == 0 ? 0
                          : static_cast<unsigned char>(std::min(
                                255u, (channel[c] * 255 + alpha / 2) / alpha));
    }
    out[3] = static_cast<unsigned char>(alpha);
  }
  return true;
}
