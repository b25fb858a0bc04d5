// PNG files decoded whole, strictly, with libpng, and their colour profiles
// applied with littleCMS: how icnsmake's decoder reads every PNG it is given.
#ifndef ICNSPACK_PNG_DECODE_H_
#define ICNSPACK_PNG_DECODE_H_

#include <functional>
#include <string>

#include "rgba_image.h"

// Decodes png, a whole PNG file, into 8-bit sRGB RGBA, straight alpha:
// converted from its embedded colour profile where it has one, and from 16
// bits, a palette, grey, a transparent colour or no alpha. It is read to its
// last chunk: a CRC error, data cut short, or too little or too much image
// data is an error, and so is an image larger than max_pixels square, which
// is refused before anything is decoded. What doesn't stop it goes to warn.
// False with why in *error.
bool DecodePng(const std::string& png, int max_pixels,
               const std::function<void(const std::string&)>& warn,
               RgbaImage* image, std::string* error);

#endif  // ICNSPACK_PNG_DECODE_H_
