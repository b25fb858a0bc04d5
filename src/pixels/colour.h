// A colour as the command line gives it.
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

#endif  // ICNSPACK_COLOUR_H_
