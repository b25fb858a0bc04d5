// Any image through the ARGB encoder and back through the decoder that
// icnsunpack -p uses: every byte comes back, and the data is the image's
// but for its one byte of padding.
//
// Input: one byte picks the size (16 or 32 pixels), then the pixels, as
// RGBA, repeated to fill the image.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "check.h"
#include "icon_decode.h"
#include "icon_encode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  int pixels = data[0] % 2 == 0 ? 16 : 32;
  ++data;
  --size;
  std::vector<unsigned char> rgba(4 * static_cast<size_t>(pixels) * pixels);
  for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = data[i % size];
  std::string argb = EncodeArgb(rgba.data(), pixels);
  std::vector<unsigned char> decoded(rgba.size() + 1, 0x5a);
  size_t used = 0;
  Check(DecodeArgb(reinterpret_cast<const unsigned char*>(argb.data()),
                   argb.size(), pixels, decoded.data(), &used));
  Check(used + 1 == argb.size() && argb.back() == '\0');
  Check(decoded.back() == 0x5a);
  decoded.pop_back();
  Check(decoded == rgba);
  return 0;
}
