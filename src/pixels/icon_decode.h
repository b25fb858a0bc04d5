// The older and smaller ways icons hold their pixels, decoded: run-length
// RGB and ARGB, masks, and the classic 1-, 4- and 8-bit icons. Not PNG or
// JPEG 2000, which libraries decode.
#ifndef ICNSPACK_ICON_DECODE_H_
#define ICNSPACK_ICON_DECODE_H_

#include <cstddef>

// The most data a run-length image of pixels x pixels can use: one control
// byte per data byte at worst, for each of four channels, after a 4-byte
// lead. Data beyond it can't be part of the image, so no more need be read.
constexpr size_t MaxRunLengthData(int pixels) {
  return 4 + 8 * static_cast<size_t>(pixels) * static_cast<size_t>(pixels);
}

// Decodes the data of a run-length RGB element (is32, il32, ih32; it32's
// after its 4-byte lead) of pixels x pixels into rgba, 4 bytes a pixel with
// alpha left alone, or only checks it where rgba is null. Data that decodes
// exactly, to its last byte, is run-length; otherwise data of exactly 4
// bytes a pixel is uncompressed ARGB. False where it doesn't decode to
// exactly that many pixels; bytes after the last channel are allowed, and
// *used, where given, is how many bytes the image took.
bool DecodeRunLengthRgb(const unsigned char* data, size_t size, int pixels,
                        unsigned char* rgba, size_t* used = nullptr);

// Decodes the data of an ARGB element (ic04, ic05): "ARGB", then run-length
// A, R, G and B channels; otherwise as DecodeRunLengthRgb.
bool DecodeArgb(const unsigned char* data, size_t size, int pixels,
                unsigned char* rgba, size_t* used = nullptr);

// Decodes a classic 1-bit icon (ics#, ICN#, ich#): pixels x pixels bits of
// image, most significant bit first, 1 black; then as many of mask, 1
// opaque. False where data isn't exactly that long.
bool DecodeOneBit(const unsigned char* data, size_t size, int pixels,
                  unsigned char* rgba);

// Decodes a classic 4-bit or 8-bit icon (ics4, icl4, ich4; ics8, icl8, ich8)
// through the fixed classic Mac palettes, opaque; false where data isn't
// exactly pixels x pixels x bits / 8 bytes long.
bool DecodeIndexed(const unsigned char* data, size_t size, int pixels, int bits,
                   unsigned char* rgba);

// Sets the alpha of rgba from the mask half of a 1-bit icon's data; false
// where data isn't exactly the length of a 1-bit icon and its mask.
bool ApplyOneBitMask(const unsigned char* data, size_t size, int pixels,
                     unsigned char* rgba);

// Sets the alpha of rgba from an 8-bit mask (s8mk, l8mk, h8mk, t8mk), 0
// transparent; false where it isn't exactly one byte a pixel.
bool ApplyMask(const unsigned char* mask, size_t size, int pixels,
               unsigned char* rgba);

#endif  // ICNSPACK_ICON_DECODE_H_
