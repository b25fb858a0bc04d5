#include "icon_decode.h"

#include <cstring>

namespace {

// Decodes one channel of count bytes from data[*at..size) into out, every
// stride bytes, or only counts where out is null; false where the data ends
// first or a run crosses the channel's end.
bool DecodeChannel(const unsigned char* data, size_t size, size_t* at,
                   size_t count, unsigned char* out, size_t stride) {
  size_t done = 0;
  while (done < count) {
    if (*at >= size) return false;
    unsigned char control = data[(*at)++];
    bool repeat = control >= 0x80;
    // A literal run of control + 1 bytes, or one byte control - 125 times.
    size_t run = repeat ? control - 125u : control + 1u;
    if (run > count - done) return false;
    size_t needs = repeat ? 1 : run;
    if (needs > size - *at) return false;
    if (out != nullptr) {
      for (size_t i = 0; i < run; ++i) {
        out[(done + i) * stride] = data[*at + (repeat ? 0 : i)];
      }
    }
    *at += needs;
    done += run;
  }
  return true;
}

// Decodes the channels named by offsets (into each 4-byte pixel) in turn.
bool DecodeChannels(const unsigned char* data, size_t size, size_t at,
                    int pixels, const int* offsets, int channels,
                    unsigned char* rgba) {
  size_t count = static_cast<size_t>(pixels) * static_cast<size_t>(pixels);
  for (int c = 0; c < channels; ++c) {
    unsigned char* out = rgba != nullptr ? rgba + offsets[c] : nullptr;
    if (!DecodeChannel(data, size, &at, count, out, 4)) return false;
  }
  return true;
}

}  // namespace

bool DecodeRunLengthRgb(const unsigned char* data, size_t size, int pixels,
                        unsigned char* rgba) {
  size_t count = static_cast<size_t>(pixels) * static_cast<size_t>(pixels);
  if (size == 4 * count) {
    if (rgba != nullptr) {
      for (size_t i = 0; i < count; ++i) {
        std::memcpy(rgba + 4 * i, data + 4 * i + 1, 3);
      }
    }
    return true;
  }
  static const int kRgb[] = {0, 1, 2};
  return DecodeChannels(data, size, 0, pixels, kRgb, 3, rgba);
}

bool DecodeArgb(const unsigned char* data, size_t size, int pixels,
                unsigned char* rgba) {
  if (size < 4 || std::memcmp(data, "ARGB", 4) != 0) return false;
  static const int kArgb[] = {3, 0, 1, 2};
  return DecodeChannels(data, size, 4, pixels, kArgb, 4, rgba);
}
