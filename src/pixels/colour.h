// A colour as the command line gives it, and sRGB's transfer curve.
#ifndef ICNSPACK_COLOUR_H_
#define ICNSPACK_COLOUR_H_

#include <cstdint>
#include <string>

// A colour, 8 bits a channel, straight alpha.
struct Colour {
  uint8_t red, green, blue, alpha;
};

// Reads "#RRGGBB", "#RRGGBBAA" or "none" (transparent); false for anything
// else.
bool ParseColour(const std::string& text, Colour* colour);

// An sRGB component, 0 to 1, in linear light; and one in linear light,
// clamped to 0 to 1, encoded as sRGB. Display P3 shares the curve.
double SrgbToLinear(double value);
double LinearToSrgb(double value);

#endif  // ICNSPACK_COLOUR_H_
