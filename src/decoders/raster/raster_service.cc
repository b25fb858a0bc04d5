// icnsmake-raster's service: JPEG, WebP, GIF and TIFF files, each read by
// its own library (raster_read.h), where natively libvips reads them, by
// libvips's rules: any warning fails the load, a large image is reduced as
// it is decoded, only the first frame of an animation is read, and the
// image comes out upright as 8-bit sRGB RGBA.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "colour_profile.h"
#include "decoders.h"
#include "raster_read.h"
#include "reduction.h"
#include "row_reducer.h"

namespace {

std::vector<std::string> Prepare(const DecoderMessage&) { return {}; }

void Open(const DecoderMessage& request, DecoderMessage* answer) {
  const std::string& bytes = request.bytes;
  auto starts = [&](const char* magic, size_t at = 0) {
    size_t size = std::strlen(magic);
    return bytes.size() >= at + size &&
           std::memcmp(bytes.data() + at, magic, size) == 0;
  };
  Read read;
  std::string error;
  bool decoded;
  if (starts("\xff\xd8\xff")) {
    decoded = ReadJpeg(bytes, &read, &error);
  } else if (starts("RIFF") && starts("WEBP", 8)) {
    decoded = ReadWebp(bytes, &read, &error);
  } else if (starts("GIF87a") || starts("GIF89a")) {
    decoded = ReadGif(bytes, &read, &error);
  } else if (starts("II*") || starts("MM")) {
    decoded = ReadTiff(bytes, &read, &error);
  } else {
    *answer = ErrorAnswer("not an image that icnsmake reads");
    return;
  }
  if (!decoded) {
    *answer = error.empty()
                  ? TooLargeAnswer(read.image.width, read.image.height)
                  : ErrorAnswer(error);
    return;
  }
  if (read.source_width == 0) {
    read.source_width = read.image.width;
    read.source_height = read.image.height;
  }
  int factor = ReductionFactor(std::max(read.image.width, read.image.height),
                               read.shrunk);
  if (factor > 1) read.image = BoxReduced(read.image, factor);
  if (!read.profile.empty()) {
    unsigned char* pixels = read.image.pixels.data();
    ConvertToSrgb(read.profile, 4, pixels, read.image.pixels.size() / 4,
                  pixels);
  }
  Reorient(read.orientation, &read.image);
  answer->kind = MessageKind::kImage;
  answer->image = std::move(read.image);
  answer->set_own_size(read.source_width, read.source_height);
}

void Answer(const DecoderMessage& request, DecoderMessage* answer) {
  if (request.kind == MessageKind::kOpen) return Open(request, answer);
  *answer = ErrorAnswer("a request this decoder doesn't take");
}

}  // namespace

DecoderService RasterDecoderService() { return {Prepare, Answer}; }
