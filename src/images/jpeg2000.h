// JPEG 2000 icons: the headers a decoder must not be given unchecked, and
// decoding through OpenJPEG where the build has it.
#ifndef ICNSPACK_JPEG2000_H_
#define ICNSPACK_JPEG2000_H_

#include <cstdint>
#include <string>
#include <vector>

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

// Whether this build can decode JPEG 2000 (it has OpenJPEG).
bool CanDecodeJpeg2000();

// Decodes the JPEG 2000 data of size bytes at offset in the file fd, read
// as it is needed, into 8-bit RGBA. Its headers are checked before the
// decoder sees them, as CheckJpeg2000Header does, so that an image larger
// than max_pixels square, or one that would take far more memory than its
// pixels, is refused before anything is allocated. False with why in
// *error.
bool DecodeJpeg2000(int fd, uint64_t offset, uint64_t size, uint32_t max_pixels,
                    int* width, int* height, std::vector<unsigned char>* rgba,
                    std::string* error);

#endif  // ICNSPACK_JPEG2000_H_
