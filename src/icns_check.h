#ifndef ICNSPACK_ICNS_CHECK_H_
#define ICNSPACK_ICNS_CHECK_H_

#include <string>
#include <vector>

#include "icns_reader.h"
#include "icon_types.h"

// What an element of type holds, in the ways it may be stored.
enum class ElementKind {
  kImage,         // A standard type: PNG or JPEG 2000.
  kArgb,          // ic04, ic05: "ARGB" and run-length channels.
  kRunLengthRgb,  // is32, il32, ih32, it32: run-length RGB.
  kMask,          // s8mk, l8mk, h8mk, t8mk: 8 bits a pixel.
  kOther,
};

// The kind of the elements of type and the width and height in pixels of
// their image; 0 pixels for kOther.
ElementKind KindOf(IconType type, int* pixels);

// Whether data starts with the PNG signature.
bool IsPng(const unsigned char* data, size_t size);

// The width and height from a PNG's first kDataHeadSize bytes (its
// signature and header chunk); false where that header is damaged.
bool PngSize(const unsigned char* data, size_t size, uint32_t* width,
             uint32_t* height);

// "WxH", for messages.
std::string PixelSize(uint32_t width, uint32_t height);

// How many bytes of an element's data DescribeData wants to see.
constexpr size_t kDataHeadSize = 33;

// What data is, as far as its first bytes (head, up to kDataHeadSize of
// them) tell: "PNG 16x16", "JPEG 2000", "8-bit mask" and so on.
std::string DescribeData(IconType type, const unsigned char* head, size_t size);

// Adds a line for each problem of the sound container in fd whose framing
// is given: elements that repeat a type, a table of contents that disagrees
// with the elements, and image data that isn't what its type says. False
// with errno set where a read fails.
bool CheckElements(int fd, const IcnsFraming& framing,
                   std::vector<std::string>* problems);

#endif  // ICNSPACK_ICNS_CHECK_H_
