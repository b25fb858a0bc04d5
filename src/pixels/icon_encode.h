// Encoding pixels the way the 16 and 32 pixel ARGB elements hold them.
#ifndef ICNSPACK_ICON_ENCODE_H_
#define ICNSPACK_ICON_ENCODE_H_

#include <cstddef>
#include <string>

// Appends count bytes of data, every stride bytes, to out as one run-length
// channel, as the decoders read it: a control byte below 0x80 copies that
// many plus one literal bytes, one of 0x80 or above repeats the next byte
// control - 125 times (3 to 130).
void EncodeRunLength(const unsigned char* data, size_t count, size_t stride,
                     std::string* out);

// The data of an ARGB element of a pixels x pixels image of 8-bit RGBA,
// straight alpha, rows top first: "ARGB", the run-length A, R, G and B
// channels, and one zero byte, since current systems drop the last run of
// such data where it ends the element.
std::string EncodeArgb(const unsigned char* rgba, int pixels);

#endif  // ICNSPACK_ICON_ENCODE_H_
