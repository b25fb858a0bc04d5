// Any bytes through the PNG decoding of icnsmake's decoder program: libpng
// read strictly, colour profiles through littleCMS. What it decodes has the
// size it says, within the bound; anything else is an error, never a crash.

#include <cstdint>
#include <string>

#include "check.h"
#include "colour_profile.h"
#include "png_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string png(reinterpret_cast<const char*>(data), size);
  RgbaImage image;
  std::string error;
  // Small images only, so that each run stays fast.
  constexpr int kMaxPixels = 256;
  if (DecodePng(
          png, kMaxPixels, [](const std::string&) {}, ConvertToSrgb, &image,
          &error)) {
    Check(image.width >= 1 && image.width <= kMaxPixels);
    Check(image.height >= 1 && image.height <= kMaxPixels);
    Check(image.pixels.size() ==
          4 * static_cast<size_t>(image.width) * image.height);
  } else {
    Check(!error.empty());
  }
  return 0;
}
