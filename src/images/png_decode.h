// PNG files decoded whole, strictly, with libpng: how icnsmake's decoder
// reads every PNG it is given, and icnsunpack -t the largest image of a
// file. Not the colour profile's conversion, which is colour_profile's.
#ifndef ICNSPACK_PNG_DECODE_H_
#define ICNSPACK_PNG_DECODE_H_

#include <functional>
#include <string>

#include "rgba_image.h"

// Converts count pixels of channels bytes each (4: RGBA; 2: grey and
// alpha), in the colour space of an embedded profile, to sRGB RGBA in rgba.
using ProfileConversion = std::function<void(
    const std::string& profile, int channels, const unsigned char* pixels,
    size_t count, unsigned char* rgba)>;

// Decodes png, a whole PNG file, into 8-bit RGBA, straight alpha: from 16
// bits, a palette, grey, a transparent colour or no alpha, and through
// convert from its embedded colour profile, where it has one and convert
// isn't null. It is read to its last chunk: a CRC error, data cut short,
// or too little or too much image data is an error, and so is an image
// larger than max_pixels square, which is refused before anything is
// decoded; but where reduce, a master up to kMaxMasterPixels is reduced as
// reduction.h says as its rows are read (box sums in premultiplied
// alpha), never held whole. What doesn't stop it goes to warn. False with
// why in *error.
bool DecodePng(const std::string& png, int max_pixels,
               const std::function<void(const std::string&)>& warn,
               const ProfileConversion& convert, RgbaImage* image,
               std::string* error, bool reduce = false);

#endif  // ICNSPACK_PNG_DECODE_H_
