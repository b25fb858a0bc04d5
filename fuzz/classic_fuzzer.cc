// Any bytes as the data of a classic 1-, 4- or 8-bit icon: decoding fills
// exactly the image where the length is right, and refuses otherwise.
//
// Input: one byte picks the size (16, 32 or 48 pixels) and the depth, then
// the data.

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "check.h"
#include "icon_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static const int kPixels[] = {16, 32, 48};
  static const int kBits[] = {1, 4, 8};
  int pixels = kPixels[data[0] % 3];
  int bits = kBits[data[0] / 3 % 3];
  ++data;
  --size;
  size_t count = static_cast<size_t>(pixels) * pixels;
  std::vector<unsigned char> rgba(4 * count + 1, 0x5a);
  bool decoded = bits == 1
                     ? DecodeOneBit(data, size, pixels, rgba.data())
                     : DecodeIndexed(data, size, pixels, bits, rgba.data());
  size_t wanted = bits == 1 ? count / 4 : count * bits / 8;
  Check(decoded == (size == wanted));
  ApplyOneBitMask(data, size, pixels, rgba.data());
  Check(rgba[4 * count] == 0x5a);
  return 0;
}
