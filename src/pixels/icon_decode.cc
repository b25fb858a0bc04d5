// Decoding run-length, ARGB and classic icon data into RGBA pixels.
#include "icon_decode.h"

#include <cstring>

namespace {

// The classic Mac 16-colour palette, as RGB.
constexpr unsigned char kPalette4[16][3] = {
    {0xff, 0xff, 0xff}, {0xfc, 0xf3, 0x05}, {0xff, 0x64, 0x02},
    {0xdd, 0x08, 0x06}, {0xf2, 0x08, 0x84}, {0x46, 0x00, 0xa5},
    {0x00, 0x00, 0xd4}, {0x02, 0xab, 0xea}, {0x1f, 0xb7, 0x14},
    {0x00, 0x64, 0x11}, {0x56, 0x2c, 0x05}, {0x90, 0x71, 0x3a},
    {0xc0, 0xc0, 0xc0}, {0x80, 0x80, 0x80}, {0x40, 0x40, 0x40},
    {0x00, 0x00, 0x00},
};

// Entry index of the classic Mac 256-colour palette, as RGB: a 6x6x6 cube
// from white down without black, then ramps of ten reds, greens, blues and
// greys without the cube's levels, then black.
void Palette8(int index, unsigned char* rgb) {
  static const unsigned char kCube[] = {0xff, 0xcc, 0x99, 0x66, 0x33, 0x00};
  static const unsigned char kRamp[] = {0xee, 0xdd, 0xbb, 0xaa, 0x88,
                                        0x77, 0x55, 0x44, 0x22, 0x11};
  rgb[0] = rgb[1] = rgb[2] = 0;
  if (index < 215) {
    rgb[0] = kCube[index / 36];
    rgb[1] = kCube[index / 6 % 6];
    rgb[2] = kCube[index % 6];
  } else if (index < 255) {
    int ramp = (index - 215) / 10;  // Red, green, blue, grey.
    unsigned char level = kRamp[(index - 215) % 10];
    if (ramp == 3) {
      rgb[0] = rgb[1] = rgb[2] = level;
    } else {
      rgb[ramp] = level;
    }
  }
}

size_t PixelCount(int pixels) {
  return static_cast<size_t>(pixels) * static_cast<size_t>(pixels);
}

bool Bit(const unsigned char* bits, size_t index) {
  return (bits[index / 8] >> (7 - index % 8)) & 1;
}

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

// Decodes the channels named by offsets (into each 4-byte pixel) in turn
// from data[*at..size), leaving *at past them.
bool DecodeChannels(const unsigned char* data, size_t size, size_t* at,
                    int pixels, const int* offsets, int channels,
                    unsigned char* rgba) {
  for (int c = 0; c < channels; ++c) {
    unsigned char* out = rgba != nullptr ? rgba + offsets[c] : nullptr;
    if (!DecodeChannel(data, size, at, PixelCount(pixels), out, 4)) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool DecodeRunLengthRgb(const unsigned char* data, size_t size, int pixels,
                        unsigned char* rgba, size_t* used) {
  static const int kRgb[] = {0, 1, 2};
  size_t count = PixelCount(pixels);
  size_t at = 0;
  bool decodes = DecodeChannels(data, size, &at, pixels, kRgb, 3, nullptr);
  if ((!decodes || at != size) && size == 4 * count) {
    if (rgba != nullptr) {
      for (size_t i = 0; i < count; ++i) {
        std::memcpy(rgba + 4 * i, data + 4 * i + 1, 3);
      }
    }
    if (used != nullptr) *used = size;
    return true;
  }
  if (!decodes) return false;
  if (used != nullptr) *used = at;
  at = 0;
  return rgba == nullptr ||
         DecodeChannels(data, size, &at, pixels, kRgb, 3, rgba);
}

bool DecodeArgb(const unsigned char* data, size_t size, int pixels,
                unsigned char* rgba, size_t* used) {
  if (size < 4 || std::memcmp(data, "ARGB", 4) != 0) return false;
  static const int kArgb[] = {3, 0, 1, 2};
  size_t at = 4;
  if (!DecodeChannels(data, size, &at, pixels, kArgb, 4, rgba)) return false;
  if (used != nullptr) *used = at;
  return true;
}

bool DecodeOneBit(const unsigned char* data, size_t size, int pixels,
                  unsigned char* rgba) {
  size_t count = PixelCount(pixels);
  if (size != 2 * count / 8) return false;
  for (size_t i = 0; i < count; ++i) {
    unsigned char level = Bit(data, i) ? 0 : 0xff;
    rgba[4 * i] = rgba[4 * i + 1] = rgba[4 * i + 2] = level;
  }
  return ApplyOneBitMask(data, size, pixels, rgba);
}

bool DecodeIndexed(const unsigned char* data, size_t size, int pixels, int bits,
                   unsigned char* rgba) {
  size_t count = PixelCount(pixels);
  if (size != count * static_cast<size_t>(bits) / 8) return false;
  for (size_t i = 0; i < count; ++i) {
    unsigned char* pixel = rgba + 4 * i;
    if (bits == 4) {
      int index = i % 2 == 0 ? data[i / 2] >> 4 : data[i / 2] & 0x0f;
      std::memcpy(pixel, kPalette4[index], 3);
    } else {
      Palette8(data[i], pixel);
    }
    pixel[3] = 0xff;
  }
  return true;
}

bool ApplyOneBitMask(const unsigned char* data, size_t size, int pixels,
                     unsigned char* rgba) {
  size_t count = PixelCount(pixels);
  if (size != 2 * count / 8) return false;
  const unsigned char* mask = data + count / 8;
  for (size_t i = 0; i < count; ++i) rgba[4 * i + 3] = Bit(mask, i) ? 0xff : 0;
  return true;
}

bool ApplyMask(const unsigned char* mask, size_t size, int pixels,
               unsigned char* rgba) {
  size_t count = PixelCount(pixels);
  if (size != count) return false;
  for (size_t i = 0; i < count; ++i) rgba[4 * i + 3] = mask[i];
  return true;
}
