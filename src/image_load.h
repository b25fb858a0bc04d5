#ifndef ICNSPACK_IMAGE_LOAD_H_
#define ICNSPACK_IMAGE_LOAD_H_

#include <string>

#include "resample.h"

// Readies libvips with only its trusted loaders, so that ImageMagick, PDF
// and slide loaders never see a file, and none of its plug-in modules;
// false after printing why.
bool StartImageLibrary(const char* program);

// Ends what StartImageLibrary started.
void StopImageLibrary();

// Whether the file path holds an SVG drawing, as libvips would load it, and
// then its size at 72 dots an inch; false with why in *error where the file
// is no image libvips reads.
bool ProbeImage(const std::string& path, bool* svg, int* width, int* height,
                std::string* error);

// Loads the image file path, or the image in bytes where path is "", as
// 8-bit sRGB RGBA, straight alpha: converted from its embedded colour
// profile where it has one, and from 16 bits, a palette, grey or no alpha.
// An image larger than max_pixels square is refused before it is decoded.
// False with why in *error.
bool LoadImage(const std::string& path, const std::string& bytes,
               int max_pixels, RgbaImage* image, std::string* error);

// Renders the SVG drawing path, square and width wide as ProbeImage gave
// it, at size x size from its vectors; false with why in *error.
bool RenderSvg(const std::string& path, int width, int size, RgbaImage* image,
               std::string* error);

#endif  // ICNSPACK_IMAGE_LOAD_H_
