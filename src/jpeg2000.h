#ifndef ICNSPACK_JPEG2000_H_
#define ICNSPACK_JPEG2000_H_

#include <cstdint>
#include <string>
#include <vector>

// Whether this build can decode JPEG 2000 (it has OpenJPEG).
bool CanDecodeJpeg2000();

// Whether data starts as JPEG 2000 does: a JP2 file or a raw codestream.
bool IsJpeg2000(const unsigned char* data, size_t size);

// Decodes the JPEG 2000 data of size bytes at offset in the file fd, read
// as it is needed, into 8-bit RGBA; an image is refused before it is
// decoded where it is larger than 1024 x 1024. False with why in *error.
bool DecodeJpeg2000(int fd, uint64_t offset, uint64_t size, int* width,
                    int* height, std::vector<unsigned char>* rgba,
                    std::string* error);

#endif  // ICNSPACK_JPEG2000_H_
