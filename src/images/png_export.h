// icnsunpack -p's choice: for each PNG file an iconset can hold, the
// element that gives it, copied or decoded and written as PNG.
#ifndef ICNSPACK_PNG_EXPORT_H_
#define ICNSPACK_PNG_EXPORT_H_

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "icns_reader.h"
#include "icon_names.h"
#include "icon_table.h"
#include "png_decode.h"
#include "rgba_image.h"

// What one of those files gets.
struct PngExport {
  const IcnsElement* copy = nullptr;  // An element of PNG data, as it is;
  std::string png;  // else a PNG made from a decoded element; else nothing.
};

// Picks the element for the file name of PngExportNames: the first present
// of those that may give it, in the order they are tried, that holds an
// image of its size. Adds a warning for each one passed over because it
// doesn't decode or is of another size. False with errno set where a read
// fails.
bool ExportPng(int fd, const IcnsFraming& framing, const std::string& name,
               PngExport* result, std::vector<std::string>* warnings);

// Decodes the data of an element of row's type, size bytes at offset in
// fd, into *image as that slot's image: PNG of at most max_pixels a side
// (what doesn't stop it going to warn, its colour profile through convert
// where that isn't null), JPEG 2000, or ARGB where the type holds it; or
// says in *problem why it can't. False with errno set where a read fails.
bool DecodeSlotImage(int fd, uint64_t offset, uint64_t size,
                     const IconTypeRow& row, int max_pixels,
                     const std::function<void(const std::string&)>& warn,
                     const ProfileConversion& convert, RgbaImage* image,
                     std::string* problem);

#endif  // ICNSPACK_PNG_EXPORT_H_
