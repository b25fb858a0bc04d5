#ifndef ICNSPACK_IMAGE_SNIFF_H_
#define ICNSPACK_IMAGE_SNIFF_H_

#include <cstddef>
#include <cstdint>
#include <string>

// How many bytes of data the functions below want to see: a PNG signature
// and its header chunk.
constexpr size_t kSniffSize = 33;

// Whether data starts with the PNG signature.
bool IsPng(const unsigned char* data, size_t size);

// The width and height from a PNG's first kSniffSize bytes; false where
// that header is damaged.
bool PngSize(const unsigned char* data, size_t size, uint32_t* width,
             uint32_t* height);

// Whether png, a whole PNG file, may stand in an icon as it is: 8-bit RGBA,
// not interlaced, and no chunk but those of its pixels and the sRGB one (no
// colour profile, gamma, text or time).
bool PngCopiesAsIs(const std::string& png);

// Whether data starts as JPEG 2000 does: a JP2 file or a raw codestream.
bool IsJpeg2000(const unsigned char* data, size_t size);

// Whether data is an SVG drawing as far as its start tells: its root
// element, after any byte order mark, XML declaration, comments, processing
// instructions and document type, is "svg" (with or without a prefix).
bool LooksLikeSvg(const unsigned char* data, size_t size);

// Whether data starts as gzip data does (an SVGZ drawing, say).
bool IsGzip(const unsigned char* data, size_t size);

// What data looks like from its first bytes ("PNG", "JPEG", "GIF",
// "property list" and so on), or null where nothing is recognised.
const char* SniffFormat(const unsigned char* data, size_t size);

// The CRC-32 of data, as PNG chunks and zlib use it.
uint32_t Crc32(const unsigned char* data, size_t size);

// "WxH", for messages.
std::string PixelSize(uint64_t width, uint64_t height);

// A JPEG 2000 image as its headers describe it.
struct Jpeg2000Header {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t components = 0;
  uint64_t tiles = 0;
};

// Reads the headers of the JPEG 2000 data of size bytes at offset in fd (a
// JP2 file's header boxes, then its codestream's size marker) and says why
// a decoder must not be given it: "" for an image of at most max_pixels
// square, of 1 to 4 components, whose tile grid costs less memory than the
// image itself; otherwise the reason, such as "image of 65535x65535 is
// larger than 1024x1024". The decoder allocates by these fields before it
// looks at anything else, so they are checked first.
std::string CheckJpeg2000Header(int fd, uint64_t offset, uint64_t size,
                                uint32_t max_pixels, Jpeg2000Header* header);

#endif  // ICNSPACK_IMAGE_SNIFF_H_
