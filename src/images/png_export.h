// icnsunpack -p's choice: for each PNG file an iconset can hold, the
// element that gives it, copied as it is or decoded.
#ifndef ICNSPACK_PNG_EXPORT_H_
#define ICNSPACK_PNG_EXPORT_H_

#include <string>
#include <vector>

#include "icns_reader.h"
#include "rgba_image.h"

// What one of those files gets.
struct PngExport {
  const IcnsElement* copy = nullptr;  // An element of PNG data, as it is;
  RgbaImage image;  // else the image a decoded element gives; else nothing.
};

// Picks the element for the file name of PngExportNames: the first present
// of those that may give it, in the order they are tried, that holds an
// image of its size. Adds a warning for each one passed over because it
// doesn't decode or is of another size. False with errno set where a read
// fails.
bool ExportPng(int fd, const IcnsFraming& framing, const std::string& name,
               PngExport* result, std::vector<std::string>* warnings);

#endif  // ICNSPACK_PNG_EXPORT_H_
