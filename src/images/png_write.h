// Writing PNG files: the encoder of icnsmake and of icnsunpack -p.
#ifndef ICNSPACK_PNG_WRITE_H_
#define ICNSPACK_PNG_WRITE_H_

#include <string>

// Whether this build can write PNG files (it has libdeflate).
bool CanWritePng();

// The PNG file of a width x height image of 8-bit RGBA pixels, straight
// alpha, rows top first: no chunk but the image's own, so the same pixels
// give the same bytes; "" where it can't be made.
std::string EncodePng(const unsigned char* rgba, int width, int height);

#endif  // ICNSPACK_PNG_WRITE_H_
