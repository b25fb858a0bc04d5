// What icnsunpack needs of the image libraries (libpng, libdeflate,
// OpenJPEG) for -p and for the advice of -t, behind one table: in icnsunpack
// a module of its own, loaded the first time it is wanted, so that
// unpacking, listing and testing start without those libraries; everywhere
// else linked in.
#ifndef ICNSPACK_IMAGE_CODECS_H_
#define ICNSPACK_IMAGE_CODECS_H_

#include <string>
#include <vector>

#include "icns_reader.h"
#include "png_export.h"

// The codecs' table. Nothing that one side allocates and the other frees
// crosses it but strings, which both free alike.
struct ImageCodecs {
  // As ExportPng (png_export.h).
  bool (*export_png)(int fd, const IcnsFraming& framing,
                     const std::string& name, PngExport* result,
                     std::vector<std::string>* warnings);
  // Whether this build can write PNG files.
  bool (*can_write_png)();
  // Sets *full_bleed to whether the largest modern image of the sound
  // container fd (the first element of its largest type that holds PNG,
  // JPEG 2000 or ARGB data) is full-bleed art, its four corners opaque,
  // and *element to that element. One that doesn't decode is not: its own
  // check reports it. False with errno set where a read fails.
  bool (*largest_image_is_full_bleed)(int fd, const IcnsFraming& framing,
                                      const IcnsElement** element,
                                      bool* full_bleed);
};

// The codecs, loaded once; null with why in *error where they can't be.
const ImageCodecs* LoadImageCodecs(std::string* error);

// The table the codecs' module gives its loader.
extern "C" const ImageCodecs* IcnspackImageCodecs();

#endif  // ICNSPACK_IMAGE_CODECS_H_
