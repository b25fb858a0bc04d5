// Any bytes as the data of a run-length RGB or ARGB element and its 8-bit
// mask: decoding either succeeds, filling exactly the image, or refuses;
// checking alone agrees with decoding; the image always makes a PNG.
//
// Input: one byte picks the size (16, 32, 48 or 128 pixels), then the data;
// the mask is the data again.

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "check.h"
#include "icon_decode.h"
#include "png_write.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static const int kPixels[] = {16, 32, 48, 128};
  int pixels = kPixels[data[0] % 4];
  ++data;
  --size;
  size_t bytes = 4 * static_cast<size_t>(pixels) * pixels;
  std::vector<unsigned char> rgba(bytes + 1, 0x5a);
  bool rgb = DecodeRunLengthRgb(data, size, pixels, rgba.data());
  Check(rgb == DecodeRunLengthRgb(data, size, pixels, nullptr));
  bool argb = DecodeArgb(data, size, pixels, rgba.data());
  Check(argb == DecodeArgb(data, size, pixels, nullptr));
  ApplyMask(data, size, pixels, rgba.data());
  Check(rgba[bytes] == 0x5a);  // Nothing past the image.
  if ((rgb || argb) && CanWritePng()) {
    Check(!EncodePng(rgba.data(), pixels, pixels).empty());
  }
  return 0;
}
