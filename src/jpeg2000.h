#ifndef ICNSPACK_JPEG2000_H_
#define ICNSPACK_JPEG2000_H_

#include <cstdint>
#include <string>
#include <vector>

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
