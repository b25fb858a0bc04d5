// The one path from an element's data to its pixels, whatever its format:
// what icnsunpack -p exports, what -t's advice and icnsmake look at, all
// decoded in the PNG decoder program.
#ifndef ICNSPACK_ELEMENT_IMAGE_H_
#define ICNSPACK_ELEMENT_IMAGE_H_

#include <functional>
#include <string>

#include "icns_reader.h"
#include "icon_table.h"
#include "png_decode.h"
#include "rgba_image.h"

// Decodes element, of row's type, of the container framing in fd into
// *image, by the format FormatOf tells: PNG whole (at most max_pixels a
// side, its colour profile through convert where that isn't null, what
// doesn't stop it going to warn), JPEG 2000 (at most max_pixels), ARGB, or
// run-length RGB and classic icons, with the mask of their size from
// framing as alpha where there is one. A PNG or JPEG 2000 image is of its
// own size, which the caller checks; the rest are row's. *problem says why
// it gives no image. False with errno set where a read fails.
bool DecodeElement(int fd, const IcnsFraming& framing,
                   const IcnsElement& element, const IconTypeRow& row,
                   int max_pixels,
                   const std::function<void(const std::string&)>& warn,
                   const ProfileConversion& convert, RgbaImage* image,
                   std::string* problem);

#endif  // ICNSPACK_ELEMENT_IMAGE_H_
